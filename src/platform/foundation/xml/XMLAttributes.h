#pragma once
// The attributes of one start tag, in document order, looked up by name as the parser reports them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumentra::fnd {

class XMLAttributes {
public:
    using Item = std::pair<std::string, std::string>;

    void append(std::string name, std::string value) { m_items.emplace_back(std::move(name), std::move(value)); }

    // The value of the first attribute with this name, or null when there is none.
    const std::string* find(std::string_view name) const
    {
        for (const auto& item : m_items)
            if (item.first == name) return &item.second;
        return nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The value, or the empty string when absent.
    std::string get(std::string_view name) const
    {
        const std::string* value = find(name);
        return value ? *value : std::string();
    }

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<Item> m_items;
};

} // namespace lumentra::fnd
