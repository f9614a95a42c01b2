// Turning one contents entry into a chapter of pages: the parsed file (shared files parsed once), the entry's
// slice of it, and the pages filled with frames around the pictures.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/ChapterReadAhead.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"

namespace lumentra {

namespace {

// A page closes once no more than this much height is left.
constexpr double kMinimumFreeHeight = 10;
// Text is not set in a column narrower than this beside a float.
constexpr double kMinimumTextWidth = 100;
// Lets the one line of a page on which not even one line fits run below the page instead of never being set.
constexpr double kOversizedLineAllowance = 1e7;

struct Column {
    double width = 0;
    double height = 0;
    bool active() const { return height > 0; }
    void drop() { width = height = 0; }
};

} // namespace

namespace {

// The first picture of `images` (a parsed file's, in text order) at or after the position; of an entry that
// shares its file (`shared`), the position is relative to the entry's `range` in the file, and a picture at or
// past the range's end is none.
std::shared_ptr<epubImage> firstImageOf(
    const epubXMLParser::Images& images, long position, bool shared, txt::Range range)
{
    const size_t inFile = size_t(std::max(0L, shared ? position + range.location : position));
    auto found = std::lower_bound(images.begin(), images.end(), inFile,
        [](const std::shared_ptr<epubImage>& image, size_t p) { return image->textPosition() < p; });
    if (found == images.end() || (shared && long((*found)->textPosition()) >= range.end())) return nullptr;
    return *found;
}

} // namespace

// What the page filler needs of the entry's slice of its file, taken from the parse so that the parse (its
// tree and texts) can go before the pages are filled. Positions handed out are chapter-relative.
struct epubPager::ChapterSource {
    txt::Range range; // in the file
    bool shared = false; // the entry shares its file with other entries
    epubXMLParser::Images images; // the file's, in text order

    // The first picture at or after the chapter-relative position, with its chapter-relative position.
    std::shared_ptr<epubImage> firstImageFrom(long position, long& imagePosition) const
    {
        std::shared_ptr<epubImage> image = firstImageOf(images, position, shared, range);
        if (image) imagePosition = long(image->textPosition()) - range.location;
        return image;
    }
};

namespace {

struct PageFill {
    double y = 0;
    Column left, right;
    DIZIdaPage::Frames frames;
    DIZIdaPage::Images images;
    long count = 0;

    double band() const
    {
        if (left.height >= 1 && right.height >= 1) return std::min(left.height, right.height);
        if (left.height >= 1) return left.height;
        return right.height;
    }
    bool floatActive() const { return left.active() || right.active(); }
    void lower(double h)
    {
        left.height -= h;
        right.height -= h;
        dropEnded();
    }
    void dropEnded()
    {
        if (left.height <= 0) left.drop();
        if (right.height <= 0) right.drop();
    }
};

class PageFiller {
public:
    PageFiller(const QVFramesetterRef& framesetter, const epubPager::ChapterSource& source, long textLength,
        gfx::Size pageSize, double scale)
        : m_framesetter(framesetter)
        , m_source(source)
        , m_length(textLength)
        , m_page(pageSize)
        , m_scale(scale)
    {
    }

    // Fills one page from `p` on and moves `p` past it.
    PageFill fill(long& p) const
    {
        PageFill page;
        page.y = m_page.height;
        while (page.y > kMinimumFreeHeight && p < m_length) {
            long imagePosition = 0;
            std::shared_ptr<epubImage> image = m_source.firstImageFrom(p, imagePosition);
            if (!image || imagePosition > p) {
                if (!setText(page, p, image ? imagePosition : m_length, image != nullptr)) break;
            } else if (!placePicture(page, p, *image)) {
                break;
            }
        }
        if (page.count == 0 && page.images.empty() && p < m_length) setOversizedLine(page, p);
        return page;
    }

private:
    // One frame of text up to `end` in the current band. False when the page is full.
    bool setText(PageFill& page, long& p, long end, bool pictureAhead) const
    {
        const double textWidth = m_page.width - page.left.width - page.right.width;
        const double band = page.band();
        const double h = band > 0 ? band : page.y;
        if (textWidth < kMinimumTextWidth) {
            page.y -= h;
            page.lower(h);
            return true;
        }
        const double extra = band > 0 && band < page.y ? page.y - band : 0;
        gfx::PathRef path = gfx::Path::createWithRect({ page.left.width, page.y - h, textWidth, h });
        QVFrameRef frame
            = QVFramesetterCreateFrameExt(m_framesetter, { p, end - p }, path, nullptr, extra, QVOverrun::Forbidden);
        const long characters = frame ? QVFrameGetStringRange(frame).length : 0;
        if (characters > 0) {
            const bool floats = page.floatActive();
            page.frames.push_back(frame);
            p += characters;
            page.count += characters;
            const double used = QVFrameGetPath(frame)->boundingBox().height();
            page.lower(used);
            if (pictureAhead || floats)
                page.y -= used;
            else
                page.y = 0;
            return true;
        }
        if (!page.floatActive()) return false;
        // The text flows over the column that ends first from now on.
        if (!page.left.active() || page.right.height <= page.left.height)
            page.right.drop();
        else
            page.left.drop();
        return true;
    }

    // Places the picture at p, or moves below the floats in its way. False when it starts the next page.
    bool placePicture(PageFill& page, long& p, const epubImage& image) const
    {
        const bool fullPage = page.y == m_page.height;
        const double m = fullPage ? 0 : image.marginTop() * m_scale;
        const double w = image.size().width + (image.marginLeft() + image.marginRight()) * m_scale;
        const double needed = image.size().height + m;
        double clearance = 0;
        if (page.floatActive()) {
            auto beside = [&](const Column& own, const Column& other) {
                double c = own.width > 0 ? own.height : 0;
                if (other.width > 0 && w + other.width > m_page.width) c = std::max(c, other.height);
                return c;
            };
            if (image.floating() == 1)
                clearance = beside(page.left, page.right);
            else if (image.floating() == 2)
                clearance = beside(page.right, page.left);
            else if (image.floating() == 0)
                clearance = page.band();
        }
        if (needed > page.y - clearance && !fullPage) return false;
        if (clearance > 0) {
            page.y -= clearance;
            page.lower(clearance);
            return true;
        }

        // The page keeps its own copy: a shared file's parse serves several chapters and layouts, and the
        // copy's position is chapter-relative like every other position of the page.
        auto placed = std::make_shared<epubImage>(image);
        placed->setTextPosition(size_t(p));
        double b = image.marginBottom() * m_scale;
        if (needed + b > page.y) b = std::max(0.0, page.y - needed);
        const double k = image.size().height + m + b;
        const double top = m_page.height - page.y;
        switch (image.floating()) {
        case 1:
            placed->setDrawPosition(float(page.left.height + top + m));
            page.left.height += k;
            page.left.width = std::max(page.left.width, w);
            break;
        case 2:
            placed->setDrawPosition(float(page.right.height + top + m));
            page.right.height += k;
            page.right.width = std::max(page.right.width, w);
            break;
        case 0:
            page.left.drop();
            page.right.drop();
            placed->setDrawPosition(float(top + m));
            page.y -= k;
            break;
        default:
            placed->setDrawPosition(float(top + m));
            break;
        }
        if ((image.floating() == 1 || image.floating() == 2) && w > m_page.width - kMinimumTextWidth) {
            // Margins stay in points, as the drawing side reads them.
            const float centred = float((m_page.width - image.size().width) / 2 / m_scale);
            placed->setMarginLeft(centred);
            placed->setMarginRight(centred);
        }
        page.images.push_back(std::move(placed));
        ++p;
        ++page.count;
        return true;
    }

    // A page on which not even one line fits still takes that line, running below the page, so that the
    // chapter always moves on; a line that cannot be made at all is skipped by one character.
    void setOversizedLine(PageFill& page, long& p) const
    {
        long imagePosition = 0;
        std::shared_ptr<epubImage> image = m_source.firstImageFrom(p, imagePosition);
        const long end = image && imagePosition > p ? imagePosition : m_length;
        gfx::PathRef path = gfx::Path::createWithRect({ 0, 0, m_page.width, std::max(1.0, m_page.height) });
        QVFrameRef frame = QVFramesetterCreateFrameExt(
            m_framesetter, { p, end - p }, path, nullptr, kOversizedLineAllowance, QVOverrun::Forbidden);
        const long characters = frame ? QVFrameGetStringRange(frame).length : 0;
        if (characters > 0) {
            page.frames.push_back(frame);
            p += characters;
            page.count += characters;
        } else {
            ++p;
            ++page.count;
        }
        page.y = 0;
    }

    const QVFramesetterRef& m_framesetter;
    const epubPager::ChapterSource& m_source;
    const long m_length;
    const gfx::Size m_page;
    const double m_scale;
};

} // namespace

std::optional<std::shared_ptr<epubXMLParser>> epubPager::parseReadAhead(const std::string& path)
{
    std::shared_ptr<ChapterReadAhead> reader;
    {
        std::lock_guard lock(m_readAheadLock);
        reader = m_readAhead;
    }
    if (!reader) return std::nullopt;
    return reader->take(path);
}

void epubPager::readAheadAfter(ChapterReadAhead& reader, size_t position) const
{
    for (size_t next = position + 1; next < m_contents.size(); ++next) {
        if (chapterAt(next)) continue;
        const epubContentsElement& entry = *m_contents[next];
        if (entry.fileName() && !entry.sharesFileWithOtherChapters()) reader.readAhead(*entry.fileName());
        return;
    }
}

std::shared_ptr<epubXMLParser> epubPager::parseFile(const std::string& path)
{
    std::optional<std::shared_ptr<epubXMLParser>> parser = parseReadAhead(path);
    if (!parser) parser = epubXMLParser::create(path, m_pageSize, m_baseFontSize, ChapterStyling::shared());
    return acceptParse(path, std::move(*parser));
}

std::shared_ptr<epubXMLParser> epubPager::acceptParse(const std::string& path, std::shared_ptr<epubXMLParser> parser)
{
    if (parser && !parser->failed()) return parser;
    std::string name = path;
    if (std::shared_ptr<EMBook> book = m_book.lock(); book && fnd::isPathInside(path, book->bookFolder()))
        name = path.substr(std::min(path.size(), book->bookFolder().size() + 1));
    noteCriticalError(fnd::format("the chapter file %s cannot be laid out: %s", name.c_str(),
        parser ? parser->failure().c_str() : "it cannot be read"));
    return nullptr;
}

std::shared_ptr<epubXMLParser> epubPager::xmlParserForChapter(const epubContentsElement& entry)
{
    if (!entry.fileName()) return nullptr;
    const std::string& path = *entry.fileName();
    std::shared_ptr<epubXMLParser> parser;
    if (!entry.sharesFileWithOtherChapters()) {
        parser = parseFile(path);
    } else {
        std::unique_lock lock(m_fileLoadLock);
        auto found = m_xmlParsers.find(path);
        if (found != m_xmlParsers.end()) {
            m_fileLoaded.wait(lock, [&] {
                auto it = m_xmlParsers.find(path);
                return aborted() || it == m_xmlParsers.end() || it->second.parser;
            });
            auto it = m_xmlParsers.find(path);
            // Gone: the other thread's parse failed (it has reported that) or the cache was emptied.
            return it == m_xmlParsers.end() ? nullptr : it->second.parser;
        }
        m_xmlParsers.emplace(path, ParsedFile {});
        lock.unlock();
        // The placeholder goes on every way out, so that no waiter is left behind.
        try {
            parser = parseFile(path);
        } catch (...) {
            lock.lock();
            m_xmlParsers.erase(path);
            m_fileLoaded.notify_all();
            throw;
        }
        lock.lock();
        if (parser)
            m_xmlParsers[path].parser = parser;
        else
            m_xmlParsers.clear();
        m_fileLoaded.notify_all();
    }
    if (!parser) abortWithCriticalError(this);
    return parser;
}

txt::Range epubPager::rangeInFileOfChapter(const epubContentsElement& entry, const epubXMLParser& parser) const
{
    const long length = parser.text() ? long(parser.text()->size()) : 0;
    if (!entry.sharesFileWithOtherChapters()) return { 0, length };
    auto positionOfAnchor = [&](const std::optional<std::string>& anchor, long otherwise) {
        if (!anchor) return otherwise;
        auto found = parser.anchors().find(*anchor);
        if (found == parser.anchors().end())
            throw InvalidBookException::withKey(
                InvalidBookKey::TocAnchorMissing, { *anchor, entry.fileName().value_or("") });
        return std::min(long(found->second), length);
    };
    const long start = positionOfAnchor(entry.startAnchor(), 0);
    const long finish = positionOfAnchor(entry.finishAnchor(), length);
    return { start, std::max(0L, finish - start) };
}

std::shared_ptr<const txt::AttributedString> epubPager::attributedStringForChapter(
    const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const
{
    std::shared_ptr<const txt::AttributedString> text = parser.attributedText();
    if (!text || !entry.sharesFileWithOtherChapters()) return text;
    return std::make_shared<const txt::AttributedString>(text->substring(range));
}

std::vector<txt::Range> epubPager::footnotesRangesForChapter(
    const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const
{
    // The parser keeps its links by location already.
    std::vector<txt::Range> ranges;
    for (const auto& [mark, link] : parser.footnotes()) {
        const long location = long(mark.location);
        if (!entry.sharesFileWithOtherChapters())
            ranges.push_back({ location, long(mark.length) });
        else if (location > range.location && location < range.end() - 1)
            ranges.push_back({ location - range.location, long(mark.length) });
    }
    return ranges;
}

std::shared_ptr<epubImage> epubPager::firstImageFromPosition(
    long position, const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const
{
    return firstImageOf(parser.images(), position, entry.sharesFileWithOtherChapters(), range);
}

DIZIdaChapter::Anchors epubPager::anchorsForChapter(
    const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const
{
    if (!entry.sharesFileWithOtherChapters()) return parser.anchors();
    DIZIdaChapter::Anchors anchors;
    for (const auto& [id, position] : parser.anchors()) {
        const long p = long(position);
        if (p >= range.location && p < range.end()) anchors.emplace(id, size_t(p - range.location));
    }
    return anchors;
}

namespace {

std::shared_ptr<epubNotesManager> notesOf(const std::shared_ptr<EMBook>& book)
{
    if (book)
        if (std::shared_ptr<CommonBookCache> cache = book->bookCache()) return cache->notes();
    return nullptr;
}

} // namespace

DIZIdaChapterRef epubPager::makeChapter(const EntryRef& entry, DIZIdaChapter::Pages pages,
    std::shared_ptr<const txt::AttributedString> text, DIZIdaChapter::Anchors anchors)
{
    auto chapter = DIZIdaChapter::initWithChapterNumber(
        entry->readOrder(), entry->title().value_or(""), std::move(pages), std::move(text));
    chapter->setInfo(entry);
    chapter->setAnchors(std::move(anchors));
    if (std::shared_ptr<epubNotesManager> notes = notesOf(book()))
        for (const DIZIdaPageRef& page : chapter->pages()) notes->markPage(*page);
    return chapter;
}

DIZIdaChapterRef epubPager::errorChapter(const EntryRef& entry)
{
    SettingsManager& settings = SettingsManager::manager();
    const std::string fontName = settings.fontName();
    fnd::logf(fnd::LogLevel::Debug, "CTFontCreateWithName - %s", fontName.c_str());
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create(fontName, settings.fontSize() * m_scale));
    attributes.set(txt::AttributeKey::ForegroundColor, gfx::Color::blackColor());
    auto text = std::make_shared<const txt::AttributedString>(
        fnd::toUtf16(fnd::localizedString("STRING_ERROR_CHAPTER_NO_TEXT")), attributes);
    QVFrameRef frame = QVFramesetterCreateFrame(QVFramesetterCreateWithAttributedString(text), { 0, 0 },
        gfx::Path::createWithRect({ 0, 0, m_pageSize.width, m_pageSize.height }), nullptr);
    DIZIdaChapter::Pages pages;
    pages.push_back(std::make_shared<DIZIdaPage>(frame ? DIZIdaPage::Frames { frame } : DIZIdaPage::Frames {}, 0));
    if (doublePageMode()) {
        pages.push_back(std::make_shared<DIZIdaPage>(DIZIdaPage::Frames {}, 0));
        pages.back()->setPageNumberInChapter(1);
    }
    return makeChapter(entry, std::move(pages), std::move(text), {});
}

namespace {

// Footnote marks in text order, chapter-relative, with the link the parser has for each.
using FootnoteLinks = std::vector<std::pair<txt::Range, std::optional<std::string>>>;

FootnoteLinks footnoteLinksOf(
    const epubPager& pager, const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range)
{
    FootnoteLinks footnotes;
    const long inFile = entry.sharesFileWithOtherChapters() ? range.location : 0;
    for (const txt::Range mark : pager.footnotesRangesForChapter(entry, parser, range)) {
        auto found = parser.footnotes().find({ size_t(mark.location + inFile), size_t(mark.length) });
        footnotes.emplace_back(
            mark, found == parser.footnotes().end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    return footnotes;
}

// Page `number` of a chapter, filled from `first` on, with the footnote marks on it from `footnote` on.
DIZIdaPageRef pageOf(
    PageFill fill, long first, bool dropFrames, const FootnoteLinks& footnotes, size_t& footnote, int number)
{
    auto page = std::make_shared<DIZIdaPage>(std::move(fill.frames), fill.count);
    if (dropFrames) page->purgeFrames();
    for (auto& image : fill.images) page->addImage(std::move(image));
    // A mark that runs over the page's end stops the taking for the rest of the chapter, as stored
    // positions of earlier readers expect.
    DIZIdaPage::Footnotes onPage;
    for (; footnote < footnotes.size(); ++footnote) {
        const txt::Range range = footnotes[footnote].first;
        if (range.location - first < 0 || range.location - first + range.length > fill.count) break;
        if (const std::optional<std::string>& link = footnotes[footnote].second) onPage.emplace(range, *link);
    }
    if (!onPage.empty()) page->setFootnotes(std::move(onPage));
    page->setPageNumberInChapter(number);
    return page;
}

// A long chapter asked for at a place this near its start is shown from its opening paragraphs, which reach
// this far past the place: its first pages come without waiting for the whole to be shaped and broken into lines.
constexpr long kOpeningReach = 12000;
constexpr long kOpeningAhead = 6000;

} // namespace

DIZIdaChapterRef epubPager::openingPagesOfChapter(const EntryRef& entry, long symbolsOffset)
{
    if (!entry || symbolsOffset < 0 || symbolsOffset >= kOpeningReach) return nullptr;
    if (SettingsManager::manager().hyphenationIsEnabled()) epubHyphenator::loadInBackground();
    std::shared_ptr<epubXMLParser> parser = xmlParserForChapter(*entry);
    if (!parser || !parser->attributedText() || parser->attributedText()->length() == 0) return nullptr;
    const txt::Range range = rangeInFileOfChapter(*entry, *parser);
    std::shared_ptr<const txt::AttributedString> text = attributedStringForChapter(*entry, *parser, range);
    if (!text || text->length() <= 2 * (symbolsOffset + kOpeningAhead)) return nullptr;
    // The opening ends with a paragraph: lines are broken within their paragraph, so those of the opening are
    // the whole text's.
    const size_t end = text->string().find(u'\n', size_t(symbolsOffset + kOpeningAhead));
    if (end == std::u16string::npos || long(end) + 1 >= text->length()) return nullptr;
    const long length = long(end) + 1;
    auto opening = std::make_shared<const txt::AttributedString>(text->substring({ 0, length }));
    // Pictures past the opening are not looked at: the source is bounded as a shared file's slice is.
    const ChapterSource source { { range.location, length }, true, parser->images() };
    DIZIdaChapter::Anchors anchors = anchorsForChapter(*entry, *parser, range);
    const FootnoteLinks footnotes = footnoteLinksOf(*this, *entry, *parser, range);
    parser.reset();

    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(opening);
    PageFiller filler(framesetter, source, length, m_pageSize, m_scale);
    DIZIdaChapter::Pages pages;
    size_t footnote = 0;
    // The page holding the place, the one after it (shown beside it, or next), and in double-page mode the
    // whole spread after that.
    std::optional<size_t> holding;
    const size_t after = doublePageMode() ? 4 : 2;
    for (long p = 0; !holding || pages.size() < *holding + after;) {
        const long first = p;
        pages.push_back(pageOf(filler.fill(p), first, false, footnotes, footnote, int(pages.size())));
        // A page that reaches the opening's end may be cut short by it.
        if (p >= length) return nullptr;
        if (!holding && p > symbolsOffset) holding = pages.size() - 1;
    }
    return makeChapter(entry, std::move(pages), std::move(text), std::move(anchors));
}

DIZIdaChapterRef epubPager::parseChapter(const EntryRef& entry, const FramesKeeping& keepFrames)
{
    if (!entry) return nullptr;
    // The first chapter laid out with hyphenation has the patterns loaded while its file is parsed.
    if (SettingsManager::manager().hyphenationIsEnabled()) epubHyphenator::loadInBackground();
    std::shared_ptr<epubXMLParser> parser = xmlParserForChapter(*entry);
    if (!parser || !parser->attributedText() || parser->attributedText()->length() == 0) return errorChapter(entry);
    const txt::Range range = rangeInFileOfChapter(*entry, *parser);
    std::shared_ptr<const txt::AttributedString> text = attributedStringForChapter(*entry, *parser, range);
    if (!text || text->length() == 0) return errorChapter(entry);

    // Everything the pages take of the parse, so that it goes before they are filled: its tree and texts
    // are a chapter's worth of memory beside the layout's (a shared file's parse stays in the cache).
    const ChapterSource source { range, entry->sharesFileWithOtherChapters(), parser->images() };
    DIZIdaChapter::Anchors anchors = anchorsForChapter(*entry, *parser, range);
    const FootnoteLinks footnotes = footnoteLinksOf(*this, *entry, *parser, range);
    parser.reset();

    // A chapter that gives its frames up at once drops each page's as soon as the page is filled, unless the
    // book's marks of the entry are matched against the pages' frames first.
    bool dropFrames = keepFrames && !keepFrames(text->length());
    if (dropFrames)
        if (std::shared_ptr<epubNotesManager> notes = notesOf(book()))
            if (std::optional<epubNotesManager::Marks> marks = notes->marksForChapter(*entry); marks && !marks->empty())
                dropFrames = false;

    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(text);
    PageFiller filler(framesetter, source, text->length(), m_pageSize, m_scale);
    DIZIdaChapter::Pages pages;
    size_t footnote = 0;
    for (long p = 0; p < text->length();) {
        const long first = p;
        pages.push_back(pageOf(filler.fill(p), first, dropFrames, footnotes, footnote, int(pages.size())));
    }
    if (doublePageMode() && pages.size() % 2 == 1) {
        pages.push_back(std::make_shared<DIZIdaPage>(DIZIdaPage::Frames {}, 0));
        pages.back()->setPageNumberInChapter(int(pages.size()) - 1);
    }
    return makeChapter(entry, std::move(pages), std::move(text), std::move(anchors));
}

DIZIdaChapterRef epubPager::addChapterToListWithDescription(const EntryRef& entry, const FramesKeeping& keepFrames)
{
    if (!entry) return nullptr;
    const std::optional<size_t> position = positionOf(*entry);
    if (!position) return nullptr;
    DIZIdaChapterRef fresh = parseChapter(m_contents[*position], keepFrames);
    if (!fresh) return nullptr;
    const std::optional<size_t> before = positionOfReadOrder(entry->readOrder() - 1);
    const std::optional<size_t> after = positionOfReadOrder(entry->readOrder() + 1);

    std::lock_guard lock(m_pageReplacementLock);
    DIZIdaChapterRef& filed = m_chapters[*position];
    if (!filed) {
        filed = fresh;
        ++m_chaptersFiled;
        if (before && m_chapters[*before]) {
            m_chapters[*before]->setNextChapter(filed);
            filed->setPreviousChapter(m_chapters[*before]);
        }
        if (after && m_chapters[*after]) {
            m_chapters[*after]->setPreviousChapter(filed);
            filed->setNextChapter(m_chapters[*after]);
        }
    } else if (!filed->framesLoaded()) {
        filed->loadFramesFrom(*fresh);
    }
    return filed;
}

double epubPager::getLastLeadingInTKFrame(const QVFrameRef&)
{
    return 0;
}

double epubPager::getLastLineHeightInTKFrame(const QVFrameRef& frame)
{
    const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
    if (!lines || lines->empty()) return 0;
    const txt::TypographicBounds bounds = lines->back()->typographicBounds();
    return bounds.ascent + bounds.descent + bounds.leading;
}

} // namespace lumentra
