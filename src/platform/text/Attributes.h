#pragma once
// The attributes of a run of text: a small fixed set of keys, each absent or holding a value of its own type.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "graphics/Color.h"
#include "text/Forward.h"

namespace lumentra::txt {

enum class AttributeKey : uint8_t {
    Font, // FontRef
    ForegroundColor, // gfx::Color; text without one draws black
    Superscript, // int32_t: 1 superscript, -1 subscript, 0 neither
    ParagraphStyle, // ParagraphStyleRef
    UnderlineStyle, // int32_t: 0 none, 1 single
    UnderlineColor, // gfx::Color; without one the underline takes the foreground colour
};
inline constexpr size_t kAttributeKeyCount = 6;

// Absent (monostate), a font, a colour, a 32-bit number or a paragraph style.
using AttributeValue = std::variant<std::monostate, FontRef, gfx::Color, int32_t, ParagraphStyleRef>;

class Attributes {
public:
    Attributes() = default;

    // Throws fnd::Exception (NSInvalidArgumentException) when the value's type is not the key's; a monostate
    // value removes the key.
    void set(AttributeKey key, AttributeValue value);
    void remove(AttributeKey key) { m_values[index(key)] = std::monostate(); }
    const AttributeValue& get(AttributeKey key) const { return m_values[index(key)]; }
    bool has(AttributeKey key) const { return !std::holds_alternative<std::monostate>(get(key)); }
    bool empty() const;
    // Every key that `other` holds replaces this one's; keys `other` lacks stay.
    void merge(const Attributes& other);

    // Typed readers: null or nullopt when absent.
    FontRef font() const;
    std::optional<gfx::Color> foregroundColor() const;
    std::optional<int32_t> superscript() const;
    ParagraphStyleRef paragraphStyle() const;
    std::optional<int32_t> underlineStyle() const;
    std::optional<gfx::Color> underlineColor() const;

    // Fonts are equal when they are the same name, size and face; paragraph styles by their values.
    bool operator==(const Attributes& other) const;

private:
    static size_t index(AttributeKey key) { return static_cast<size_t>(key); }
    std::array<AttributeValue, kAttributeKeyCount> m_values;
};

// Value equality of one attribute as runs compare them.
bool attributeValuesEqual(const AttributeValue& a, const AttributeValue& b);

} // namespace lumentra::txt
