/*
 * Builds the inputs of the layout tests and reads their results back. styledText wraps plain text
 * in one font and one paragraph style; the framesetter a test makes from it goes to
 * frameWholeText, which cuts frames until the text is used up. textLines and hyphenLineCount then
 * tell a frame's text lines from its hyphens by comparing baselines. novelChapters supplies real
 * text from a corpus book, switching the process-wide app home while it reads and keeping the
 * result for later calls.
 */
#include "LayoutTestSupport.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/epub/epubBookCache.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "support/TestSupport.h"
#include "text/Font.h"
#include "text/FontTable.h"
#include "text/Line.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {

namespace {

// The hyphenator reads its patterns from the main bundle once: point it at the built bundle first.
class LayoutEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::Bundle::setMainBundlePath(bundleDir());
    }
};
// Registered during static initialization, before the tests run, and owned by googletest from then
// on, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment
    = ::testing::AddGlobalTestEnvironment(new LayoutEnvironment);

} // namespace

txt::FontRef monoFont(double size)
{
    // Built once, on the first call. The folder is static and the table is never deleted, so both
    // outlast the lambda and later calls share them, whatever size they ask for.
    static const txt::FontTable* table = [] {
        static TempDir dir;
        writeFile(dir.file("FontTable.plist"),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>fallback</key><dict><key>family</key><string>DejaVu Sans Mono</string></dict>
<key>faces</key><dict><key>DejaVuSansMono</key><dict><key>family</key><string>DejaVu Sans Mono</string></dict></dict>
</dict></plist>
)");
        return new txt::FontTable(dir.file("FontTable.plist"));
    }();
    return table->createFont("DejaVuSansMono", size);
}

std::shared_ptr<const txt::AttributedString> styledText(
    std::u16string text, const txt::FontRef& font, const ParagraphSettings& p)
{
    using S = txt::ParagraphStyleSpecifier;
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, font);
    attributes.set(txt::AttributeKey::ParagraphStyle,
        txt::ParagraphStyle::create({ { S::Alignment, double(txt::TextAlignment::Justified) },
            { S::FirstLineHeadIndent, p.firstLineHeadIndent }, { S::ParagraphSpacing, p.spacingAfter },
            { S::ParagraphSpacingBefore, p.spacingBefore }, { S::HeadIndent, p.headIndent },
            { S::TailIndent, p.tailIndent }, { S::LineSpacing, p.lineSpacing } }));
    return std::make_shared<const txt::AttributedString>(std::move(text), attributes);
}

std::vector<QVFrameRef> frameWholeText(
    const QVFramesetterRef& framesetter, long textLength, double width, double height)
{
    std::vector<QVFrameRef> frames;
    gfx::PathRef page = gfx::Path::createWithRect({ 0, 0, width, height });
    long location = 0;
    // Advances only by the end of the frame just made, so each frame has to take in some text.
    // With 900 characters and a first frame ending at 500, the second starts at 500; a length of 0
    // gives no frames.
    while (location < textLength) {
        QVFrameRef frame = QVFramesetterCreateFrame(framesetter, { location, 0 }, page, nullptr);
        if (!frame)
            frame = QVFramesetterCreateFrameExt(
                framesetter, { location, 0 }, page, nullptr, height, QVOverrun::Forbidden);
        if (!frame) break;
        frames.push_back(frame);
        location = QVFrameGetStringRange(frame).end();
    }
    return frames;
}

namespace {

bool isHyphenAt(const std::vector<txt::LineRef>& lines, const std::vector<gfx::Point>& origins, size_t i)
{
    // The y values are compared exactly: a line at y 100 followed by another at y 100 is a hyphen.
    // The last line has no successor, so it never counts as one.
    return i + 1 < lines.size() && origins[i].y == origins[i + 1].y;
}

std::vector<gfx::Point> originsOf(const QVFrameRef& frame)
{
    const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
    // A frame without a line list gives an empty vector, and the range asked for below is then
    // empty too.
    std::vector<gfx::Point> origins(lines ? lines->size() : 0);
    QVFrameGetLineOrigins(frame, { 0, long(origins.size()) }, origins.data());
    return origins;
}

} // namespace

std::vector<txt::LineRef> textLines(const QVFrameRef& frame)
{
    std::vector<txt::LineRef> out;
    const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
    if (!lines) return out;
    std::vector<gfx::Point> origins = originsOf(frame);
    for (size_t i = 0; i < lines->size(); ++i)
        if (!isHyphenAt(*lines, origins, i)) out.push_back((*lines)[i]);
    return out;
}

size_t hyphenLineCount(const QVFrameRef& frame)
{
    const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
    return lines ? lines->size() - textLines(frame).size() : 0;
}

std::vector<ChapterText> novelChapters(const std::string& epubName)
{
    static std::mutex mutex;
    static std::map<std::string, std::vector<ChapterText>> cache;
    // Held for the whole load, not just the lookup: the app home is shared by the process, and a
    // second load would move it midway.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(epubName); it != cache.end()) return it->second;

    std::string previousHome = fnd::AppHome::root();
    TempDir home;
    fnd::AppHome::setRoot(home.path());
    // Needs the root set above, so that the copy lands in the temporary home; the book is then
    // opened by its bare name.
    std::filesystem::copy_file(corpusDir() + "/epub/" + epubName, fnd::AppHome::cachesPath() + "/" + epubName);
    epubBookCache book(EMBook::initWithFilePath(epubName));
    book.load();

    std::vector<ChapterText> chapters;
    std::set<std::string> seen;
    for (const auto& entry : book.contents()) {
        // Contents entries may share a file, and only the first one counts: a, b, a gives two
        // chapters. A file is marked as seen before it is parsed, so one without text isn't tried
        // again.
        if (!entry->fileName() || !seen.insert(*entry->fileName()).second) continue;
        auto parser = epubXMLParser::createUnstyled(*entry->fileName(), { 280, 395 }, 16);
        if (!parser || !parser->text()) continue;
        chapters.push_back({ fnd::lastPathComponent(*entry->fileName()), *parser->text() });
    }
    // Put back before the temporary home goes out of scope, so that later code doesn't run with
    // its root there.
    fnd::AppHome::setRoot(previousHome);
    cache[epubName] = chapters;
    return chapters;
}

} // namespace lumentra::test
