#pragma once
// A rule's declarations: property name to value, both as written, in order of first appearance. A later
// declaration of a property replaces the value and keeps the place.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumentra {

class StyleAttributes {
public:
    using Declaration = std::pair<std::string, std::string>;

    void set(std::string name, std::string value)
    {
        for (Declaration& declaration : m_declarations) {
            if (declaration.first == name) {
                declaration.second = std::move(value);
                return;
            }
        }
        m_declarations.emplace_back(std::move(name), std::move(value));
    }
    // The value, or null when the property is not declared.
    const std::string* find(std::string_view name) const
    {
        for (const Declaration& declaration : m_declarations) {
            if (declaration.first == name) return &declaration.second;
        }
        return nullptr;
    }

    size_t size() const { return m_declarations.size(); }
    bool empty() const { return m_declarations.empty(); }
    std::vector<Declaration>::const_iterator begin() const { return m_declarations.begin(); }
    std::vector<Declaration>::const_iterator end() const { return m_declarations.end(); }
    bool operator==(const StyleAttributes&) const = default;

private:
    std::vector<Declaration> m_declarations;
};

} // namespace lumentra
