/*
 * Turns the text of a colour value into a colour, first by looking it up in a map under a lock,
 * then by parsing it as hexadecimal. The map starts with the names and gains parsed values until
 * their count reaches the bound. Parsing runs between two separate lockings, so two threads may
 * parse the same text at once.
 */
#include "engine/css/CSSColorTable.h"

namespace lumentra {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<gfx::Color> hexColor(std::string_view value)
{
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    int components[3];
    for (size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(value[1 + 2 * i]);
        const int low = hexDigit(value[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        // "#ff8000" gives 255, 128 and 0, which become 1, about 0.502 and 0 below.
        components[i] = high * 16 + low;
    }
    return gfx::Color(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, 1);
}

} // namespace

CSSColorTable& CSSColorTable::shared()
{
    static CSSColorTable* table = new CSSColorTable;
    return *table;
}

CSSColorTable::CSSColorTable(size_t hexCapacity)
    : m_hexCapacity(hexCapacity)
    , m_colors {
        { "black", gfx::Color::blackColor() },
        { "white", gfx::Color::whiteColor() },
        { "gray", gfx::Color::grayColor() },
        { "red", gfx::Color::redColor() },
        { "green", gfx::Color::greenColor() },
        { "blue", gfx::Color::blueColor() },
        { "cyan", gfx::Color::cyanColor() },
        { "yellow", gfx::Color::yellowColor() },
        { "magenta", gfx::Color::magentaColor() },
        { "orange", gfx::Color::orangeColor() },
        { "purple", gfx::Color::purpleColor() },
        { "brown", gfx::Color::brownColor() },
    }
{
}

std::optional<gfx::Color> CSSColorTable::colorWithString(std::string_view value)
{
    const std::string key(value);
    {
        std::lock_guard guard(m_lock);
        const auto found = m_colors.find(key);
        if (found != m_colors.end()) return found->second;
    }
    const std::optional<gfx::Color> color = hexColor(value);
    if (!color) return std::nullopt;
    std::lock_guard guard(m_lock);
    // `emplace` reports false when another thread has stored the same text since the lookup, so
    // the count grows only for entries really added. The names are not counted against the
    // capacity.
    if (m_hexCount < m_hexCapacity && m_colors.emplace(key, *color).second) ++m_hexCount;
    return color;
}

std::map<std::string, gfx::Color> CSSColorTable::colors() const
{
    std::lock_guard guard(m_lock);
    return { m_colors.begin(), m_colors.end() };
}

} // namespace lumentra
