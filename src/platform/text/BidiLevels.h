#pragma once
// The embedding levels of a text by the Unicode bidirectional algorithm (ICU's ubidi), one per UTF-16 unit.
// Each paragraph takes its direction from its first strong character. Only paragraphs that hold a right-to-left
// character (or an explicit right-to-left mark, embedding or isolate) are analysed; the others stay at level 0,
// so left-to-right text costs one scan. Platform-internal: include it only from .cpp files of the text module.
#include <cstdint>
#include <string>
#include <vector>

#include "text/Range.h"

namespace lumentra::txt {

class BidiLevels {
public:
    BidiLevels() = default;
    explicit BidiLevels(const std::u16string& text);

    // True when the whole text is left to right: every level is 0.
    bool empty() const { return m_levels.empty(); }
    // One level per unit of the text; null when empty().
    const uint8_t* levels() const { return m_levels.empty() ? nullptr : m_levels.data(); }
    uint8_t level(long index) const { return m_levels.empty() ? 0 : m_levels[static_cast<size_t>(index)]; }
    // The level of the paragraph that holds `index`: 1 for a right-to-left paragraph, else 0.
    uint8_t paragraphLevel(long index) const;

    // The levels of a line of the text (`range`), with the line's own resets (rule L1): separators, and white
    // space before a separator or at the line's end, take the paragraph's level.
    void lineLevels(const std::u16string& text, Range range, std::vector<uint8_t>& out) const;

    // Whether a UTF-16 unit can make a paragraph right to left.
    static bool startsRightToLeft(char16_t c)
    {
        if (c < 0x0590) return false;
        return c <= 0x08FF || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F || c == 0x202B
            || c == 0x202E || c == 0x2067 || c == 0x2068 || c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B;
    }

private:
    struct Paragraph {
        long start;
        long end;
        uint8_t level;
    };
    std::vector<uint8_t> m_levels;
    // The analysed paragraphs, in text order.
    std::vector<Paragraph> m_paragraphs;
};

} // namespace lumentra::txt
