/*
 * Keeps delegates' answers in one map under a mutex, keyed by delegate type and entity name.
 */
#include "engine/xml/QVXMLEntityCache.h"

namespace lumentra {

QVXMLEntityCache& QVXMLEntityCache::shared()
{
    static QVXMLEntityCache* cache = new QVXMLEntityCache();
    return *cache;
}

std::optional<std::string> QVXMLEntityCache::answer(std::type_index delegateKind, const std::string& name) const
{
    std::lock_guard guard(m_lock);
    auto found = m_answers.find({ delegateKind, name });
    if (found == m_answers.end()) return std::nullopt;
    return found->second;
}

void QVXMLEntityCache::remember(std::type_index delegateKind, const std::string& name, const std::string& text)
{
    std::lock_guard guard(m_lock);
    // A full map still answers for the names it holds.
    if (m_answers.size() >= capacity) return;
    // When two threads ask about the same name, the first stored answer stays.
    m_answers.emplace(std::make_pair(delegateKind, name), text);
}

} // namespace lumentra
