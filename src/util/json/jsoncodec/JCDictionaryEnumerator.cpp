/*
 * Steps through a dictionary's keys by keeping a copy of the last key handed out and searching for
 * the next greater one.
 */
#include "util/json/jsoncodec/JCDictionaryEnumerator.h"

namespace lumentra {

std::optional<std::string> JCDictionaryEnumerator::nextObject()
{
    if (m_finished) return std::nullopt;
    const fnd::Dictionary& members = m_dictionary.asDictionary();
    auto it = m_lastKey ? members.upper_bound(*m_lastKey) : members.begin();
    if (it == members.end()) {
        // From here on the walk stays ended, even if greater keys are added later.
        m_finished = true;
        return std::nullopt;
    }
    m_lastKey = it->first;
    return m_lastKey;
}

std::vector<std::string> JCDictionaryEnumerator::allObjects()
{
    std::vector<std::string> keys;
    while (std::optional<std::string> key = nextObject()) keys.push_back(std::move(*key));
    return keys;
}

} // namespace lumentra
