// render BOOK --chapter N --page-size WxH --out DIR [--hyphenation on|off] [--alignment left|justified]
// [--home DIR]: one chapter styled and cut into W×H frames, each from the last one's end, drawn as PNG pages
// (black on white, the text area outlined, a 20-pixel margin) with a JSON summary of the pages.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOut.h"
#include "OpenedBook.h"
#include "Options.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/epub/epubBookCache.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "text/AttributedString.h"
#include "text/Line.h"

namespace lumentra::tool {

namespace {

constexpr int kMargin = 20;
const gfx::Color kOutlineColor = gfx::Color::withWhite(0.6);

// The -1 and the empty strings mean not given, and parseRenderOptions lets none of them through
// for the required arguments. Hyphenation and alignment keep the defaults of QVLayoutSettings
// unless a flag sets them.
struct RenderOptions {
    std::string book;
    int chapter = -1;
    double width = 0;
    double height = 0;
    std::string out;
    QVLayoutSettings layout;
    std::optional<std::string> home;
};

// Works like the parser of paginate, but chapter, page size and output folder are required as well
// as the book. An empty result means that the complaint is already on standard error.
std::optional<RenderOptions> parseRenderOptions(const Arguments& arguments)
{
    RenderOptions options;
    bool haveSize = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (a == "--chapter" && hasValue) {
            try {
                options.chapter = std::stoi(arguments[++i]);
            } catch (const std::exception&) {
                ok = false;
            }
        } else if (a == "--page-size" && hasValue) {
            // One result serves twice: ok rejects this argument, haveSize records that the
            // required flag was given.
            ok = haveSize = parsePageSize(arguments[++i], options.width, options.height);
        } else if (a == "--out" && hasValue) {
            options.out = arguments[++i];
        } else if (a == "--hyphenation" && hasValue) {
            const std::string& v = arguments[++i];
            ok = v == "on" || v == "off";
            // Any word but off maps to On, which has no effect for a wrong word because ok is
            // already false and the options are dropped.
            options.layout.hyphenation = v == "off" ? QVHyphenation::Off : QVHyphenation::On;
        } else if (a == "--alignment" && hasValue) {
            const std::string& v = arguments[++i];
            ok = v == "left" || v == "justified";
            options.layout.alignment = v == "left" ? QVAlignment::Left : QVAlignment::Justified;
        } else if (a == "--home" && hasValue) {
            options.home = arguments[++i];
        } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
            options.book = a;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lumentra-tool: render: unexpected or bad argument %s\n", a.c_str());
            return std::nullopt;
        }
    }
    if (options.book.empty() || options.chapter < 0 || !haveSize || options.out.empty()) {
        std::fprintf(stderr,
            "usage: lumentra-tool render BOOK --chapter N --page-size WxH --out DIR [--hyphenation on|off] "
            "[--alignment left|justified] [--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

// The chapter's text as the cascade styled it, with the picture placeholders left without ink: pictures are not
// drawn on these pages.
std::shared_ptr<const txt::AttributedString> textWithoutPictures(const epubXMLParser& parser)
{
    // Refers to the parser's own string, which stays unchanged: the colour goes onto a copy below,
    // made only when there is a placeholder.
    const std::u16string& s = parser.attributedText()->string();
    if (s.find(u'\uFFFD') == std::u16string::npos) return parser.attributedText();
    auto text = std::make_shared<txt::AttributedString>(*parser.attributedText());
    // Each U+FFFD is one UTF-16 unit, hence the range length 1. Only the colour is set, so text
    // positions stay as parsed.
    for (size_t i = s.find(u'\uFFFD'); i != std::u16string::npos; i = s.find(u'\uFFFD', i + 1))
        text->addAttribute(txt::AttributeKey::ForegroundColor, gfx::Color::clearColor(), { long(i), 1 });
    return text;
}

// Frames cut one after another from the start of the text; a range whose first line is taller than the page
// is retried with a page's height of extra room. Null when even that gives no frame.
std::optional<std::vector<QVFrameRef>> layOut(const QVFramesetterRef& framesetter, long length, const RenderOptions& o)
{
    std::vector<QVFrameRef> frames;
    gfx::PathRef page = gfx::Path::createWithRect({ 0, 0, o.width, o.height });
    // Starts each frame where the one before ended: if the first takes units 0 to 1199, the next
    // begins at 1200. An empty text gives an empty list, not null.
    for (long location = 0; location < length;) {
        QVFrameRef frame = QVFramesetterCreateFrame(framesetter, { location, 0 }, page, nullptr);
        // The extra room is o.height, so a page 400 high allows a first line of up to 800, the
        // limit behind renderChapter's message about two pages.
        if (!frame)
            frame = QVFramesetterCreateFrameExt(
                framesetter, { location, 0 }, page, nullptr, o.height, QVOverrun::Forbidden);
        if (!frame) return std::nullopt;
        frames.push_back(frame);
        location = QVFrameGetStringRange(frame).end();
    }
    return frames;
}

// A hyphen line shares the baseline of the text line after it.
size_t textLineCount(const QVFrameRef& frame)
{
    const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
    std::vector<gfx::Point> origins(lines.size());
    QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
    size_t count = 0;
    // A line counts unless the next one has the same y; the last always counts. With y values 700,
    // 680, 680, 660 the sum is 1 + 0 + 1 + 1 = 3.
    for (size_t i = 0; i < lines.size(); ++i) count += i + 1 == lines.size() || origins[i].y != origins[i + 1].y;
    return count;
}

bool drawPage(const QVFrameRef& frame, const RenderOptions& o, const std::string& file)
{
    // Fractions are rounded up so that the page is not clipped: a width of 300.5 gives 301 + 40 =
    // 341 pixels.
    int width = int(std::ceil(o.width)) + 2 * kMargin, height = int(std::ceil(o.height)) + 2 * kMargin;
    std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(width, height);
    if (!context) return false;
    context->setFillColor(gfx::Color::whiteColor());
    context->fillRect({ 0, 0, double(width), double(height) });
    // The outline lies just outside the text area, so that the area's own pixels are the text's only.
    context->setStrokeColor(kOutlineColor);
    context->setLineWidth(1);
    // A line one pixel wide around 19.5 covers 19 to 20, just short of the text area that starts
    // at 20; the added 1 does the same on the far side.
    context->strokeRect({ kMargin - 0.5, kMargin - 0.5, o.width + 1, o.height + 1 });
    // Comes after the outline, which is placed in image coordinates. The frame's path starts at
    // 0,0 and lands at 20,20 this way.
    context->translateCTM(kMargin, kMargin);
    QVFrameDraw(frame, *context);
    return context->writePNG(file);
}

// Expects files[i] to be the image of frames[i]; renderChapter fills files in frame order. The
// total of lines is the sum of the pages' counts.
void printSummary(const RenderOptions& o, const epubContentsElement& entry, const std::vector<QVFrameRef>& frames,
    const std::vector<std::string>& files, double layoutMs)
{
    size_t lines = 0;
    for (const QVFrameRef& frame : frames) lines += textLineCount(frame);
    JsonOut out;
    out.beginObject();
    out.key("chapter");
    out.integer(o.chapter);
    out.key("title");
    if (entry.title())
        out.string(*entry.title());
    else
        out.null();
    out.key("lines");
    out.integer(int64_t(lines));
    out.key("layoutMs");
    out.number(layoutMs);
    out.key("pages");
    out.beginArray();
    for (size_t i = 0; i < frames.size(); ++i) {
        txt::Range range = QVFrameGetStringRange(frames[i]);
        out.beginObject();
        out.key("file");
        out.string(files[i]);
        out.key("location");
        out.integer(range.location);
        out.key("length");
        out.integer(range.length);
        out.key("lines");
        out.integer(int64_t(textLineCount(frames[i])));
        out.endObject();
    }
    out.endArray();
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
}

// Goes from contents entry to chapter file, styled text, frames, images and summary. Each failure
// prints its reason and gives 1, and the JSON is printed only when every page has been written.
int renderChapter(const RenderOptions& o, const BookOpening& opening)
{
    const std::shared_ptr<epubContentsElement> entry = contentsEntry(opening.cache().contents(), o.chapter, "render");
    if (!entry) return 1;
    if (!entry->fileName()) {
        std::fprintf(stderr, "lumentra-tool: render: contents entry %d names no file inside the book\n", o.chapter);
        return 1;
    }
    // Pages are cut at scale 1 on a phone, as the pager would cut them for that device.
    fnd::setDeviceProfile(fnd::DeviceProfile::phone());
    epubPPIConvertor::prepare();
    // The size comes from the home's reading settings, since render has no flag for it.
    const double fontSize = SettingsManager::manager().fontSize();
    std::unique_ptr<epubXMLParser> parser = epubXMLParser::create(*entry->fileName(), { o.width, o.height },
        float(fontSize), ChapterStyling::shared(), opening.cache().bookPath());
    // Tested before textWithoutPictures, which dereferences the text without a check.
    if (!parser || !parser->attributedText()) {
        std::fprintf(stderr, "lumentra-tool: render: cannot read the chapter file %s: %s\n", entry->fileName()->c_str(),
            parser && !parser->failure().empty() ? parser->failure().c_str() : "it gives no text");
        return 1;
    }
    std::shared_ptr<const txt::AttributedString> text = textWithoutPictures(*parser);

    // Times the making of the framesetter and the cutting of frames, not the parsing before or the
    // drawing after.
    auto start = std::chrono::steady_clock::now();
    std::optional<std::vector<QVFrameRef>> frames
        = layOut(QVFramesetterCreateWithAttributedString(text, o.layout), text->length(), o);
    double layoutMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!frames) {
        std::fprintf(stderr, "lumentra-tool: render: a line of the chapter is taller than two pages\n");
        return 1;
    }

    std::error_code ec;
    // The error code keeps a file system error from throwing and is not looked at; a folder that
    // could not be made shows when drawPage fails to write.
    std::filesystem::create_directories(o.out, ec);
    std::vector<std::string> files;
    for (size_t i = 0; i < frames->size(); ++i) {
        // Numbered from 1 and padded to three digits: page-001.png, and page-1000.png after
        // page-999.png.
        files.push_back(fnd::appendingPathComponent(o.out, fnd::format("page-%03zu.png", i + 1)));
        // Stops at the first page that fails; those written before stay in the folder.
        if (!drawPage((*frames)[i], o, files.back())) {
            std::fprintf(stderr, "lumentra-tool: render: cannot write %s\n", files.back().c_str());
            return 1;
        }
    }
    printSummary(o, *entry, *frames, files, layoutMs);
    return 0;
}

} // namespace

int render(const Arguments& arguments)
{
    std::optional<RenderOptions> options = parseRenderOptions(arguments);
    if (!options) return kUsageStatus;
    // Takes EPUB only, unlike paginate, and passes no settle, so the chapter is laid out with the
    // settings already in the home.
    return withOpenedBook("render", options->home, options->book, BookOpening::Formats::EPUBOnly,
        [&](BookOpening& opening) { return renderChapter(*options, opening); });
}

} // namespace lumentra::tool
