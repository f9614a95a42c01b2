/*
 * Turns a plain text file into a small FB2 document before the FB2 preparation runs. The text is
 * decoded, split into lines, escaped and written back over the book file; only then does the base
 * class take over.
 */
#include "engine/fb2/txtBookCache.h"

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/fb2/FB2Names.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "foundation/TextFile.h"

namespace lumentra {

namespace {

// What every wrapped text begins with.
constexpr std::string_view kWrapping = "<?xml version=\"1.0\" encoding=\"utf-8\"?><body>";

// XML 1.0 carries no other control character, and no U+FFFE or U+FFFF.
bool isXmlCharacter(char16_t c)
{
    // The text is split at line ends before this test, so a tab is the one character below 0x20
    // that is kept. Both halves of a surrogate pair pass.
    if (c < 0x20) return c == u'\t';
    return c != 0xFFFE && c != 0xFFFF;
}

void appendEscapedLine(std::u16string& out, std::u16string_view line)
{
    for (char16_t c : line) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        default:
            if (isXmlCharacter(c)) out += c;
        }
    }
}

bool isBlankLine(std::u16string_view line)
{
    return fnd::trimWhitespace(line).empty();
}

} // namespace

txtBookCache::txtBookCache(std::shared_ptr<EMBook> book)
    : fb2BookCache(std::move(book))
{
}

// Blank lines give no paragraph: "a\r\n\r\nb" becomes the two paragraphs "a" and "b". An empty
// text still gives a section, with no paragraph in it.
std::string txtBookCache::wrappedText(std::u16string_view text)
{
    // An empty description: the book keeps its file name as its title.
    std::u16string body = u"<description></description><section>";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        // The last line may have no line end; the step past the end of the text then stops the
        // loop.
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view line = text.substr(start, end - start);
        if (!isBlankLine(line)) {
            body += u"<p>";
            appendEscapedLine(body, line);
            body += u"</p>";
        }
        // "\r\n" is one line end.
        start = end + (text.substr(end, 2) == u"\r\n" ? 2 : 1);
    }
    body += u"</section></body>";
    return std::string(kWrapping) + fnd::toUtf8(body);
}

void txtBookCache::prepareFile()
{
    const std::string path = currentBook()->filePath();
    const std::optional<std::u16string> text = fnd::stringWithContentsOfFile(path);
    if (!text) throw InvalidBookException::withReason(fb2::kOpenFailureReason);
    // A file wrapped by an earlier load begins with exactly these characters. Wrapping it again
    // would escape its markup and turn the tags into visible text.
    if (!fnd::hasPrefix(*text, fnd::toUtf16(kWrapping))) {
        if (!fnd::writeFileAtomically(path, wrappedText(*text)))
            throw InvalidBookException::withReason(fb2::kOpenFailureReason);
    }
    fb2BookCache::prepareFile();
}

} // namespace lumentra
