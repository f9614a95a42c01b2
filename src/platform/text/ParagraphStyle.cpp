/*
 * Stores a paragraph style as a flat list with at most one setting per specifier, and answers
 * lookups by walking it. The constructor does all the normalising, cutting one-byte values down
 * and merging repeats, and lookups and comparison rely on that. A specifier that isn't stored
 * reads back as its default, and equality is built on these read-back values rather than on the
 * lists themselves.
 */
#include "text/ParagraphStyle.h"

#include <algorithm>
#include <cmath>

namespace lumentra::txt {

namespace {

bool isByteSpecifier(ParagraphStyleSpecifier s)
{
    return s == ParagraphStyleSpecifier::Alignment || s == ParagraphStyleSpecifier::LineBreakMode;
}

double defaultValue(ParagraphStyleSpecifier s)
{
    return s == ParagraphStyleSpecifier::Alignment ? static_cast<double>(TextAlignment::Natural) : 0.0;
}

// Drops the fraction, then keeps the low eight bits: 260 becomes 4 and -1 becomes 255. Infinity
// and NaN are caught first, because converting them to an integer is undefined.
double asByte(double v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<double>(static_cast<unsigned char>(static_cast<long long>(v)));
}

constexpr ParagraphStyleSpecifier kAll[] = {
    ParagraphStyleSpecifier::Alignment,
    ParagraphStyleSpecifier::FirstLineHeadIndent,
    ParagraphStyleSpecifier::HeadIndent,
    ParagraphStyleSpecifier::TailIndent,
    ParagraphStyleSpecifier::LineBreakMode,
    ParagraphStyleSpecifier::LineSpacing,
    ParagraphStyleSpecifier::ParagraphSpacing,
    ParagraphStyleSpecifier::ParagraphSpacingBefore,
};

} // namespace

ParagraphStyle::ParagraphStyle(std::vector<ParagraphStyleSetting> settings)
{
    for (ParagraphStyleSetting s : settings) {
        if (isByteSpecifier(s.specifier)) s.value = asByte(s.value);
        auto same = [&](const ParagraphStyleSetting& o) { return o.specifier == s.specifier; };
        auto it = std::find_if(m_settings.begin(), m_settings.end(), same);
        // A repeat overwrites the value in place, so the setting keeps its first position:
        // HeadIndent 5, TailIndent 2, HeadIndent 9 is stored as HeadIndent 9, TailIndent 2.
        if (it != m_settings.end())
            it->value = s.value;
        else
            m_settings.push_back(s);
    }
}

ParagraphStyleRef ParagraphStyle::create(std::initializer_list<ParagraphStyleSetting> settings)
{
    return std::make_shared<const ParagraphStyle>(std::vector<ParagraphStyleSetting>(settings));
}

ParagraphStyleRef ParagraphStyle::create(std::vector<ParagraphStyleSetting> settings)
{
    return std::make_shared<const ParagraphStyle>(std::move(settings));
}

bool ParagraphStyle::contains(ParagraphStyleSpecifier specifier) const
{
    return std::any_of(
        m_settings.begin(), m_settings.end(), [&](const ParagraphStyleSetting& s) { return s.specifier == specifier; });
}

double ParagraphStyle::value(ParagraphStyleSpecifier specifier) const
{
    for (const ParagraphStyleSetting& s : m_settings)
        if (s.specifier == specifier) return s.value;
    return defaultValue(specifier);
}

// The order of settings doesn't matter, and an explicit default equals an absent setting: a style
// with HeadIndent 0 equals an empty one, though contains() tells them apart.
bool ParagraphStyle::operator==(const ParagraphStyle& other) const
{
    if (this == &other) return true;
    for (ParagraphStyleSpecifier s : kAll)
        if (value(s) != other.value(s)) return false;
    // Settings outside the known list compare by presence and value.
    for (const ParagraphStyleSetting& s : m_settings)
        if (other.value(s.specifier) != s.value) return false;
    for (const ParagraphStyleSetting& s : other.m_settings)
        if (value(s.specifier) != s.value) return false;
    return true;
}

} // namespace lumentra::txt
