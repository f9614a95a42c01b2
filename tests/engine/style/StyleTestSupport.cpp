/*
 * Prepares the process-wide state that styling reads and turns a styled chapter into text that can
 * be compared. The fixture gives each test a new app home and then selects the phone; a test may
 * call useDevice again before it styles for another device. After that a chapter goes from
 * styledChapter to styleDump, which only reads it. The device, the app home and the shared style
 * cache belong to the whole process, so a device change must not happen while another thread is
 * styling.
 */
#include "StyleTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "engine/chapter/epubImage.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubPPIConvertor.h"
#include "foundation/AppHome.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {

namespace fs = std::filesystem;

void useDevice(const StyleDevice& device)
{
    // The order matters: the profile is set first, so that the unit conversion is prepared for the
    // new device and not for the previous one.
    fnd::setDeviceProfile({ device.idiom, device.scale });
    epubPPIConvertor::prepare();
    epubCSSManager::sharedManager().clean();
}

void StyleTest::SetUp()
{
    m_home = std::make_unique<TempDir>();
    fnd::AppHome::setRoot(m_home->path());
    useDevice(kPhone);
}

void StyleTest::TearDown()
{
    // What was cached under this test's home and device must not reach the next test in the same
    // process.
    epubCSSManager::sharedManager().clean();
}

std::unique_ptr<epubXMLParser> styledChapter(const std::string& path, gfx::Size page, float baseFontSize)
{
    return epubXMLParser::create(path, page, baseFontSize, ChapterStyling::shared());
}

std::string unzipBook(const std::string& epubPath, const TempDir& into)
{
    // The folder takes the file name without its last extension: moby-dick-epub2.epub goes into
    // moby-dick-epub2.
    const std::string folder = into.file(fs::path(epubPath).stem().string());
    // With -o unzip overwrites without asking, so it cannot stop at a prompt. A failure is
    // recorded but does not end the test, and the folder is returned all the same.
    EXPECT_EQ(run("unzip -q -o " + shellQuote(epubPath) + " -d " + shellQuote(folder)), 0) << epubPath;
    return folder;
}

std::vector<std::string> chapterFiles(const std::string& bookFolder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(bookFolder)) {
        const std::string ext = entry.path().extension().string();
        // The folder must come without a trailing slash, since one character after it is cut off:
        // for /tmp/b, /tmp/b/OEBPS/a.xhtml becomes OEBPS/a.xhtml. Extensions are compared
        // case-sensitively.
        if (ext == ".xhtml" || ext == ".html" || ext == ".htm")
            files.push_back(entry.path().string().substr(bookFolder.size() + 1));
    }
    // Directory iteration has no fixed order; sorting lets a caller that takes the first few files
    // get the same ones each time.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

std::string number(double value)
{
    // Six significant digits keep rounding noise out of the dump: 1.0/3 is written as 0.333333 and
    // 16.0 as 16.
    return fnd::format("%.6g", value);
}

std::string quoted(std::u16string_view text)
{
    std::string out = "\"";
    for (char16_t c : text) {
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0xFFFD || c == 0xA0 || c == 0xAD)
                out += fnd::format("\\u%04X", static_cast<unsigned>(c));
            else
                out += fnd::toUtf8(std::u16string(1, c));
        }
    }
    return out + "\"";
}

} // namespace

std::string styleDump(const epubXMLParser& chapter)
{
    std::string out = "{\n  \"runs\": [";
    // Becomes a comma after the first item, so no comma trails the last one and an empty list is
    // still valid JSON.
    const char* separator = "\n";
    if (const auto& text = chapter.attributedText()) {
        for (const auto& [range, attributes] : text->runs()) {
            out += separator;
            separator = ",\n";
            out += fnd::format("    {\"location\": %ld, \"length\": %ld, \"text\": ", range.location, range.length);
            // Location and length count UTF-16 units, so the run is cut from the UTF-16 string
            // before it is converted.
            out += quoted(std::u16string_view(text->string()).substr(range.location, range.length));
            // Here and below, a key is written only when the run has the attribute, so a lost
            // attribute shows as a missing key and not as a default value.
            if (const txt::FontRef font = attributes->font())
                out += ", \"font\": \"" + font->name() + "\", \"size\": " + number(font->size());
            if (const auto color = attributes->foregroundColor()) {
                out += ", \"color\": [" + number(color->red) + ", " + number(color->green) + ", " + number(color->blue)
                    + ", " + number(color->alpha) + "]";
            }
            if (const auto superscript = attributes->superscript())
                out += fnd::format(", \"superscript\": %d", *superscript);
            if (const txt::ParagraphStyleRef style = attributes->paragraphStyle()) {
                using S = txt::ParagraphStyleSpecifier;
                out += ", \"paragraph\": {\"alignment\": " + number(style->value(S::Alignment))
                    + ", \"firstLineHeadIndent\": " + number(style->value(S::FirstLineHeadIndent))
                    + ", \"headIndent\": " + number(style->value(S::HeadIndent))
                    + ", \"tailIndent\": " + number(style->value(S::TailIndent))
                    + ", \"paragraphSpacing\": " + number(style->value(S::ParagraphSpacing))
                    + ", \"paragraphSpacingBefore\": " + number(style->value(S::ParagraphSpacingBefore)) + "}";
            }
            out += "}";
        }
    }
    out += "\n  ],\n  \"images\": [";
    separator = "\n";
    for (const auto& image : chapter.images()) {
        out += separator;
        separator = ",\n";
        // Only the file name is kept, so the dump does not depend on the folder the book was
        // unpacked in.
        out += fnd::format("    {\"src\": \"%s\", \"position\": %zu", fnd::lastPathComponent(image->src()).c_str(),
            image->textPosition());
        out += ", \"size\": [" + number(image->size().width) + ", " + number(image->size().height) + "]";
        out += fnd::format(", \"floating\": %d", image->floating());
        // The order is top, right, bottom, left.
        out += ", \"margins\": [" + number(image->marginTop()) + ", " + number(image->marginRight()) + ", "
            + number(image->marginBottom()) + ", " + number(image->marginLeft()) + "]}";
    }
    out += "\n  ]\n}\n";
    return out;
}

} // namespace lumentra::test
