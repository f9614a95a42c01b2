/*
 * Keeps the parameters as a flat list searched from the front, so the order of first setting
 * survives. A key occurs at most once, because set() is the one way in and overwrites an entry it
 * finds.
 */
#include "share/services/facebook/client/FBParams.h"

#include <algorithm>

namespace lumentra {

void FBParams::set(const std::string& key, FBParamValue value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
}

void FBParams::remove(const std::string& key)
{
    std::erase_if(m_entries, [&](const auto& entry) { return entry.first == key; });
}

// The pointer leads into the vector, so don't keep it across a later set() or remove().
const FBParamValue* FBParams::find(const std::string& key) const
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == key; });
    return found == m_entries.end() ? nullptr : &found->second;
}

std::optional<std::string> FBParams::text(const std::string& key) const
{
    const FBParamValue* value = find(key);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
}

} // namespace lumentra
