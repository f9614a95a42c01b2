#pragma once
// The parameters of a Facebook request or dialog, in the order they were set: texts, pictures and raw data. A
// picture or data value travels only in a POST body; texts travel in the address as well.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Image.h"

namespace lumentra {

using FBParamValue = std::variant<std::string, gfx::ImageRef, fnd::Data>;

class FBParams {
public:
    FBParams() = default;
    FBParams(std::initializer_list<std::pair<std::string, std::string>> texts)
    {
        for (const auto& [key, value] : texts) set(key, value);
    }

    // Replaces the value of a key that is there, in its place; else appends.
    void set(const std::string& key, FBParamValue value);
    void remove(const std::string& key);
    const FBParamValue* find(const std::string& key) const;
    // The text under `key`; none when absent or not a text.
    std::optional<std::string> text(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

    using Entries = std::vector<std::pair<std::string, FBParamValue>>;
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

private:
    Entries m_entries;
};

} // namespace lumentra
