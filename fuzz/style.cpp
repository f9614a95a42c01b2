// The style cascade over any chapter and style sheet: no crash, no leak, and styled text whose runs tile the text,
// each with a colour, with finite fonts, paragraph values and picture margins. An input is a style sheet, a NUL
// byte, and the chapter's bytes (which may hold an inline style block of their own).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubCSSManager.h"
#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

using namespace lumentra;

namespace {

void require(bool condition)
{
    if (!condition) abort();
}

bool finite(double value)
{
    return std::isfinite(value);
}

void checkStyled(const epubXMLParser& chapter)
{
    if (!chapter.text()) return;
    const auto& styled = chapter.attributedText();
    require(styled && styled->string() == *chapter.text());
    long next = 0;
    for (const auto& [range, attributes] : styled->runs()) {
        require(range.location == next && range.length > 0);
        next = range.end();
        require(attributes->foregroundColor().has_value());
        if (const txt::FontRef font = attributes->font()) require(font->size() >= 1 && font->size() <= 2000);
        if (const txt::ParagraphStyleRef style = attributes->paragraphStyle()) {
            for (const txt::ParagraphStyleSetting& setting : style->settings()) require(finite(setting.value));
        }
    }
    require(next == styled->length());
    for (const auto& image : chapter.images()) {
        require(finite(image->marginTop()) && finite(image->marginRight()) && finite(image->marginBottom())
            && finite(image->marginLeft()));
        require(image->floating() >= 0 && image->floating() <= 2);
    }
}

void writeBytes(const std::string& path, const char* data, size_t size)
{
    if (FILE* file = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, file);
        fclose(file);
    }
}

// One book folder (and app home) for the whole run; each input becomes its style sheet and chapter file.
const std::string& bookFolder()
{
    // Never destroyed, so that the exit handler that removes the folder can still name it.
    static const std::string* folder = new std::string([] {
        char name[] = "/tmp/fuzz_style.XXXXXX";
        std::string made = mkdtemp(name);
        mkdir((made + "/META-INF").c_str(), 0700);
        writeBytes(made + "/META-INF/container.xml", "", 0);
        mkdir((made + "/home").c_str(), 0700);
        fnd::AppHome::setRoot(made + "/home");
        return made;
    }());
    static const int removal = std::atexit([] { std::filesystem::remove_all(*folder); });
    (void)removal;
    return *folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    const std::string& folder = bookFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const std::string css = split == std::string::npos ? std::string() : bytes.substr(0, split);
    const std::string chapter = split == std::string::npos ? bytes : bytes.substr(split + 1);
    writeBytes(folder + "/style.css", css.data(), css.size());
    writeBytes(folder + "/chapter.xhtml", chapter.data(), chapter.size());
    // The sheet is read again for every input.
    epubCSSManager::sharedManager().clean();
    if (auto parsed
        = epubXMLParser::create(folder + "/chapter.xhtml", gfx::Size(600, 800), 16, ChapterStyling::shared()))
        checkStyled(*parsed);
    return 0;
}
