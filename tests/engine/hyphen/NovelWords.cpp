/*
 * Pulls the words out of an EPUB by running unzip, once to list the archive and once more for each
 * XHTML or HTML document. Each document is reduced to its character data, converted to UTF-16 and
 * split into words in a single pass over its letters. Lower-casing comes before the script test,
 * which knows small letters only. No state is kept between calls.
 */
#include "engine/hyphen/NovelWords.h"

#include <stdexcept>

#include "foundation/Text.h"
#include "support/TestSupport.h"

namespace lumentra::test {

namespace {

enum class Script { None, Latin, Cyrillic };

char16_t lowerLetter(char16_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    // А–Я sit 0x20 below а–я, as in ASCII, but Ё lies outside that block and needs its own line.
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
    if (c == 0x0401) return 0x0451;
    return c;
}

Script scriptOf(char16_t lower)
{
    if (lower >= 'a' && lower <= 'z') return Script::Latin;
    if ((lower >= 0x0430 && lower <= 0x044F) || lower == 0x0451) return Script::Cyrillic;
    return Script::None;
}

// The character data of an XHTML document as UTF-8, each tag and named reference replaced by a space.
std::string characterData(const std::string& xhtml)
{
    std::string out;
    out.reserve(xhtml.size());
    for (size_t i = 0; i < xhtml.size(); ++i) {
        char c = xhtml[i];
        if (c == '<') {
            // An unclosed tag or reference ends the scan, and the rest of the document is dropped.
            size_t end = xhtml.find('>', i);
            if (end == std::string::npos) break;
            i = end;
            out += ' ';
        } else if (c == '&') {
            size_t end = xhtml.find(';', i);
            if (end == std::string::npos) break;
            std::string name = xhtml.substr(i + 1, end - i - 1);
            i = end;
            // The length test keeps name[1] in range; a bare "&#;" becomes a space.
            if (name.size() > 1 && name[0] == '#') {
                bool hex = name[1] == 'x' || name[1] == 'X';
                char32_t cp = char32_t(std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
                std::u16string unit;
                // A code point above 0xFFFF does not fit one UTF-16 unit and becomes a space,
                // which ends a word just as the character would.
                if (cp < 0x10000) unit = std::u16string(1, char16_t(cp));
                out += fnd::toUtf8(unit.empty() ? u" " : unit);
            } else {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<std::u16string> novelWords(const std::string& epubPath)
{
    std::string listing;
    if (run("unzip -Z1 " + shellQuote(epubPath), &listing) != 0) throw std::runtime_error("cannot list " + epubPath);
    std::vector<std::u16string> words;
    for (const std::string& name : fnd::split(listing, "\n")) {
        if (!fnd::hasSuffix(name, ".xhtml") && !fnd::hasSuffix(name, ".html") && !fnd::hasSuffix(name, ".htm"))
            continue;
        std::string xhtml;
        if (run("unzip -p " + shellQuote(epubPath) + " " + shellQuote(name), &xhtml) != 0)
            throw std::runtime_error("cannot read " + name + " from " + epubPath);
        std::u16string text = fnd::toUtf16(characterData(xhtml));
        std::u16string word;
        Script script = Script::None;
        // The added space is a non-letter that pushes out a word standing at the very end of the
        // document.
        for (char16_t c : text + u' ') {
            char16_t lower = lowerLetter(c);
            Script s = scriptOf(lower);
            // "abвг" gives "ab" and then "вг". The word is cleared because a moved-from string has
            // no specified content.
            if (s != script && !word.empty()) words.push_back(std::move(word)), word.clear();
            script = s;
            if (s != Script::None) word += lower;
        }
    }
    return words;
}

} // namespace lumentra::test
