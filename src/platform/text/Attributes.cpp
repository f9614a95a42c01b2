/*
 * Holds one variant slot per attribute key, where monostate means absent. set is the gate that
 * matches a value's type to its key, so merge can copy slots without checking and the typed
 * readers need only ask whether the slot holds their type. Equality goes slot by slot through
 * attributeValuesEqual, which compares fonts and paragraph styles by content.
 */
#include "text/Attributes.h"

#include "foundation/Exception.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra::txt {

namespace {

// The value type each key holds, as the variant's index.
size_t expectedIndex(AttributeKey key)
{
    // The numbers follow the order of types in AttributeValue, so the two must change together. A
    // key without a case gets 0, the index of monostate, and set then refuses any value for it.
    switch (key) {
    case AttributeKey::Font:
        return 1;
    case AttributeKey::ForegroundColor:
    case AttributeKey::UnderlineColor:
        return 2;
    case AttributeKey::Superscript:
    case AttributeKey::UnderlineStyle:
        return 3;
    case AttributeKey::ParagraphStyle:
        return 4;
    }
    return 0;
}

template <typename T> std::optional<T> optionalOf(const AttributeValue& v)
{
    if (const T* p = std::get_if<T>(&v)) return *p;
    return std::nullopt;
}

} // namespace

// The variant's own comparison would compare the pointers held, so two fonts made separately with
// the same name, size and face would differ and split runs.
bool attributeValuesEqual(const AttributeValue& a, const AttributeValue& b)
{
    if (a.index() != b.index()) return false;
    if (const FontRef* fa = std::get_if<FontRef>(&a)) {
        const FontRef& fb = std::get<FontRef>(b);
        // Equal pointers include two nulls; a null and a non-null are unequal, and neither is
        // dereferenced.
        return fa->get() == fb.get() || (*fa && fb && **fa == *fb);
    }
    if (const ParagraphStyleRef* pa = std::get_if<ParagraphStyleRef>(&a)) {
        const ParagraphStyleRef& pb = std::get<ParagraphStyleRef>(b);
        return pa->get() == pb.get() || (*pa && pb && **pa == *pb);
    }
    return a == b;
}

void Attributes::set(AttributeKey key, AttributeValue value)
{
    // Comes before the type check, which would refuse monostate because its index matches no key.
    if (std::holds_alternative<std::monostate>(value)) {
        remove(key);
        return;
    }
    // Refusing null pointers leaves one form of absence, so a null from font() or paragraphStyle()
    // means the key is not set.
    bool nullPointer = (std::holds_alternative<FontRef>(value) && !std::get<FontRef>(value))
        || (std::holds_alternative<ParagraphStyleRef>(value) && !std::get<ParagraphStyleRef>(value));
    if (value.index() != expectedIndex(key) || nullPointer)
        throw fnd::Exception(fnd::NSInvalidArgumentException, "attribute value of the wrong type for its key");
    m_values[index(key)] = std::move(value);
}

bool Attributes::empty() const
{
    for (const AttributeValue& v : m_values)
        if (!std::holds_alternative<std::monostate>(v)) return false;
    return true;
}

void Attributes::merge(const Attributes& other)
{
    // Copies without a type check, as each value already passed set for the same key in the other
    // object.
    for (size_t i = 0; i < kAttributeKeyCount; ++i)
        if (!std::holds_alternative<std::monostate>(other.m_values[i])) m_values[i] = other.m_values[i];
}

FontRef Attributes::font() const
{
    const FontRef* f = std::get_if<FontRef>(&get(AttributeKey::Font));
    return f ? *f : nullptr;
}

std::optional<gfx::Color> Attributes::foregroundColor() const
{
    return optionalOf<gfx::Color>(get(AttributeKey::ForegroundColor));
}

std::optional<int32_t> Attributes::superscript() const
{
    // A stored 0 comes back as 0, not as nullopt.
    return optionalOf<int32_t>(get(AttributeKey::Superscript));
}

ParagraphStyleRef Attributes::paragraphStyle() const
{
    const ParagraphStyleRef* p = std::get_if<ParagraphStyleRef>(&get(AttributeKey::ParagraphStyle));
    return p ? *p : nullptr;
}

std::optional<int32_t> Attributes::underlineStyle() const
{
    return optionalOf<int32_t>(get(AttributeKey::UnderlineStyle));
}

std::optional<gfx::Color> Attributes::underlineColor() const
{
    return optionalOf<gfx::Color>(get(AttributeKey::UnderlineColor));
}

bool Attributes::operator==(const Attributes& other) const
{
    // An absent key differs from one set to a neutral value: superscript 0 and no superscript are
    // unequal, so such runs stay apart.
    for (size_t i = 0; i < kAttributeKeyCount; ++i)
        if (!attributeValuesEqual(m_values[i], other.m_values[i])) return false;
    return true;
}

} // namespace lumentra::txt
