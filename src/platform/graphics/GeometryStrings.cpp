/*
 * Writes sizes and rectangles as brace-and-comma text and parses such text back. Parsing is all or
 * nothing: a Reader steps through the tokens, and the first mismatch, or text left over after the
 * last brace, gives a default value.
 */
#include "graphics/GeometryStrings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/Text.h"

namespace lumentra::gfx {

namespace {

// Reads the grammar "{" number "," number "}" and its nesting, with white space anywhere between tokens.
class Reader {
public:
    // Only a view is kept, so the text has to outlive the reader.
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    bool expect(char c)
    {
        skipSpace();
        // On a mismatch the character stays unread; only the white space before it has been
        // passed.
        if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    std::optional<double> number()
    {
        skipSpace();
        // strtod needs a terminated string; numbers are short, so copy the run of number characters.
        size_t end = m_pos;
        // strchr also finds the terminating zero of its own list, so a zero character in the text
        // is ruled out first.
        while (end < m_text.size()
            && (std::isdigit(uint8_t(m_text[end])) || (m_text[end] && std::strchr("+-.eE", m_text[end]))))
            ++end;
        if (end == m_pos) return std::nullopt;
        const std::string token(m_text.substr(m_pos, end - m_pos));
        char* stop = nullptr;
        const double value = std::strtod(token.c_str(), &stop);
        // The whole run has to be one number: for 1-2 strtod stops after the 1, and the text is
        // refused.
        if (stop != token.c_str() + token.size()) return std::nullopt;
        m_pos = end;
        return value;
    }

    std::optional<std::pair<double, double>> pair()
    {
        if (!expect('{')) return std::nullopt;
        auto first = number();
        if (!first || !expect(',')) return std::nullopt;
        auto second = number();
        if (!second || !expect('}')) return std::nullopt;
        return std::make_pair(*first, *second);
    }

    bool atEnd()
    {
        skipSpace();
        return m_pos == m_text.size();
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(uint8_t(m_text[m_pos]))) ++m_pos;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

} // namespace

std::string stringFromSize(const Size& size)
{
    // %g keeps six significant digits, so 1234567 is written as 1.23457e+06 and reads back as
    // 1234570.
    return fnd::format("{%g, %g}", size.width, size.height);
}

std::string stringFromRect(const Rect& rect)
{
    return rect.description();
}

Size sizeFromString(std::string_view text)
{
    Reader reader(text);
    auto pair = reader.pair();
    if (!pair || !reader.atEnd()) return {};
    return { pair->first, pair->second };
}

Rect rectFromString(std::string_view text)
{
    // For {{1, 2}, {3, 4}} the outer brace is taken first, then pair reads the origin 1, 2 and,
    // after the comma, the size 3, 4.
    Reader reader(text);
    if (!reader.expect('{')) return {};
    auto origin = reader.pair();
    if (!origin || !reader.expect(',')) return {};
    auto size = reader.pair();
    if (!size || !reader.expect('}') || !reader.atEnd()) return {};
    return { origin->first, origin->second, size->first, size->second };
}

} // namespace lumentra::gfx
