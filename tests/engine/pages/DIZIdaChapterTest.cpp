// Chapters and pages: numbering, finding the page of a position, purging and restoring frames, filing marks.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubImage.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/marks/epubMark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/epubSearchResult.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "graphics/Color.h"
#include "graphics/Path.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"

namespace lumentra {
namespace {

// Fixture with one styled text of 51 characters in two paragraphs (0 to 28 and 29 to 50, line ends
// included), a framesetter over it, and helpers that lay out pages and gather them into a chapter.
// SetUp builds the text and framesetter before a test body runs, so the ranges a test passes to
// pageOver must lie within these 51 characters.
class ChapterPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::Bundle::setMainBundlePath(test::bundleDir());
        txt::Attributes attributes;
        attributes.set(txt::AttributeKey::Font, txt::Font::create("Verdana", 12));
        m_text = std::make_shared<const txt::AttributedString>(
            fnd::toUtf16("One short paragraph of text.\nAnother one after it.\n"), attributes);
        m_framesetter = QVFramesetterCreateWithAttributedString(m_text, {});
    }

    // A page over `length` characters from `location`, one frame.
    DIZIdaPageRef pageOver(long location, long length)
    {
        // The box is far larger than a few words need, so the frame can take the whole range; the
        // check below reports a page that came out shorter than asked.
        QVFrameRef frame = QVFramesetterCreateFrameExt(m_framesetter, { location, length },
            gfx::Path::createWithRect({ 0, 0, 1000, 1000 }), nullptr, 0, QVOverrun::Forbidden);
        EXPECT_EQ(QVFrameGetStringRange(frame).length, length);
        // The page gets its length as a number of its own, beside the frames, so it can still
        // answer for its size once the frames are purged.
        return std::make_shared<DIZIdaPage>(DIZIdaPage::Frames { frame }, length);
    }

    DIZIdaChapterRef chapterOf(std::vector<DIZIdaPageRef> pages)
    {
        // Pages carry 0-based numbers in list order, set before the chapter takes the list over.
        for (size_t k = 0; k < pages.size(); ++k) pages[k]->setPageNumberInChapter(int(k));
        return DIZIdaChapter::initWithChapterNumber(3, "Title", std::move(pages), m_text);
    }

    // Shared by the framesetter and by the chapters as their source text, so a chapter that lets
    // go of it on a purge does not take it from the other tests' helpers.
    std::shared_ptr<const txt::AttributedString> m_text;
    QVFramesetterRef m_framesetter;
};

TEST_F(ChapterPagesTest, PageOffsetNumbersThePagesInTheBook)
{
    DIZIdaChapterRef chapter = chapterOf({ pageOver(0, 10), pageOver(10, 10), pageOver(20, 9) });
    // The page number in the book is the offset plus the index plus one: with offset 10, page 0 of
    // the chapter is page 11 of the book.
    chapter->setPageOffset(10);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(chapter->pages()[size_t(k)]->pageNumberInChapter(), k);
        EXPECT_EQ(chapter->pages()[size_t(k)]->pageNumberInBook(), 11 + k);
        EXPECT_EQ(chapter->pages()[size_t(k)]->chapter(), chapter);
    }
}

TEST_F(ChapterPagesTest, PageForStringRangeCountsEachPagesOwnSize)
{
    // The sizes 10, 7 and 3 add up to page ends at 10, 17 and 20. The page found is the first
    // whose end is not below the location, so a location equal to an end still belongs to the
    // earlier page: 10 gives page 0, 11 gives page 1, and 21 lies past the last end and gives
    // null.
    DIZIdaChapterRef chapter = chapterOf({ pageOver(0, 10), pageOver(10, 7), pageOver(17, 3) });
    const struct {
        long location;
        int page; // -1: none
    } cases[] = { { 0, 0 }, { 10, 0 }, { 11, 1 }, { 17, 1 }, { 18, 2 }, { 20, 2 }, { 21, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        DIZIdaPageRef page = chapter->pageForStringRange(c.location);
        if (c.page < 0)
            EXPECT_EQ(page, nullptr);
        else
            EXPECT_EQ(page, chapter->pages()[size_t(c.page)]);
    }
}

TEST_F(ChapterPagesTest, TitleFoldsPairsOfSpacesInOnePass)
{
    // Two spaces become one, but the result is not scanned again: three spaces are a pair plus one
    // left over, so two remain between B and C.
    EXPECT_EQ(DIZIdaChapter::initWithChapterNumber(0, "A  B   C", {}, nullptr)->chapterTitle(), "A B  C");
}

TEST_F(ChapterPagesTest, PurgedPageAnswersItsRangeFromPicturesOrItsPredecessor)
{
    DIZIdaPageRef withPicture = pageOver(20, 9);
    // The picture sits at 19, one character before the page's frame begins at 20, so the page has
    // to start at the picture and not at its text.
    auto picture = std::make_shared<epubImage>("", 19);
    withPicture->addImage(picture);
    DIZIdaChapterRef chapter = chapterOf({ pageOver(0, 10), pageOver(10, 9), withPicture });
    EXPECT_TRUE(chapter->framesLoaded());
    EXPECT_EQ(chapter->pages()[1]->rangeInChapter(), txt::Range(10, 9));
    EXPECT_EQ(withPicture->rangeInChapter(), txt::Range(19, 9));

    // Without frames, page 1 starts where page 0 ends (0 + 10 = 10), while the last page still has
    // its picture to give 19. The ranges must be the same before and after the purge, or positions
    // would move when memory is released.
    chapter->purgeFrames();
    EXPECT_FALSE(chapter->framesLoaded());
    EXPECT_EQ(chapter->sourceText(), nullptr);
    EXPECT_EQ(chapter->pages()[0]->rangeInChapter(), txt::Range(0, 10));
    EXPECT_EQ(chapter->pages()[1]->rangeInChapter(), txt::Range(10, 9));
    EXPECT_EQ(withPicture->rangeInChapter(), txt::Range(19, 9));
    // A purged page answers a range query with an empty list, even for a range that covers all its
    // characters.
    EXPECT_TRUE(chapter->pages()[1]->framesForRange({ 0, 100 }).empty());
}

TEST_F(ChapterPagesTest, APageWithoutTextHoldsItsFramesUntilPurged)
{
    // An empty list of frames counts as loaded; it differs from the purged state, which the
    // chapter must be able to tell apart for pages without text.
    auto picturePage = std::make_shared<DIZIdaPage>(DIZIdaPage::Frames {}, 1);
    picturePage->addImage(std::make_shared<epubImage>("", 0));
    DIZIdaChapterRef chapter = chapterOf({ picturePage, std::make_shared<DIZIdaPage>(DIZIdaPage::Frames {}, 0) });
    EXPECT_TRUE(chapter->framesLoaded());
    chapter->purgeFrames();
    EXPECT_FALSE(chapter->framesLoaded());
    // The second page has neither frames nor picture nor size, so its start comes from its
    // predecessor: the picture at 0 plus a size of 1 gives 1.
    EXPECT_EQ(chapter->pages()[1]->rangeInChapter(), txt::Range(1, 0));
}

TEST_F(ChapterPagesTest, PurgeKeepsTheFramesOfANonPurgableChapterAndOfEveryDrawer)
{
    DIZIdaChapterRef chapter = chapterOf({ pageOver(0, 10), pageOver(10, 9) });
    // Holding this reference stands for a drawer at work: the purge drops the page's hold on the
    // frames, while the frames live on as long as somebody else holds them.
    DIZIdaPage::FramesRef drawn = chapter->pages()[0]->frames();
    // While the flag is off, purgeFrames() leaves the chapter as it is; the same call takes effect
    // once the flag is on again.
    chapter->setPurgable(false);
    chapter->purgeFrames();
    EXPECT_TRUE(chapter->framesLoaded());
    chapter->setPurgable(true);
    chapter->purgeFrames();
    EXPECT_FALSE(chapter->framesLoaded());
    // A sheet that took the frames before the purge still draws them.
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(QVFrameGetStringRange(drawn->front()), txt::Range(0, 10));
}

TEST_F(ChapterPagesTest, LoadFramesFromTakesOnlyALoadedTwin)
{
    DIZIdaChapterRef chapter = chapterOf({ pageOver(0, 10), pageOver(10, 9) });
    DIZIdaChapterRef purgedTwin = chapterOf({ pageOver(0, 10), pageOver(10, 9) });
    DIZIdaChapterRef twin = chapterOf({ pageOver(0, 10), pageOver(10, 9) });
    chapter->purgeFrames();
    purgedTwin->purgeFrames();
    // Neither the chapter itself nor a purged twin has frames to give, so both calls must leave
    // the chapter purged rather than mark it as loaded.
    chapter->loadFramesFrom(*chapter);
    chapter->loadFramesFrom(*purgedTwin);
    EXPECT_FALSE(chapter->framesLoaded());
    chapter->loadFramesFrom(*twin);
    EXPECT_TRUE(chapter->framesLoaded());
    // The frames are shared with the twin, not laid out again, and the source text comes along
    // with them.
    EXPECT_EQ(chapter->pages()[1]->frames(), twin->pages()[1]->frames());
    EXPECT_EQ(chapter->sourceText(), twin->sourceText());
}

TEST_F(ChapterPagesTest, FramesForRangeTakesFramesThatShareACharacter)
{
    // Frame a covers characters 0 to 9 and frame b covers 10 to 14, so the border between them
    // lies at 10.
    QVFrameRef a = QVFramesetterCreateFrameExt(
        m_framesetter, { 0, 10 }, gfx::Path::createWithRect({ 0, 0, 999, 999 }), nullptr, 0, QVOverrun::Forbidden);
    QVFrameRef b = QVFramesetterCreateFrameExt(
        m_framesetter, { 10, 5 }, gfx::Path::createWithRect({ 0, 0, 999, 999 }), nullptr, 0, QVOverrun::Forbidden);
    DIZIdaPage page({ a, b }, 15);
    EXPECT_EQ(page.framesForRange({ 9, 1 }), DIZIdaPage::Frames { a });
    // Two characters from 9 are 9 and 10, one in each frame. An empty range shares no character
    // with a frame, even at the start of b, and 15 is already past the end of b.
    EXPECT_EQ(page.framesForRange({ 9, 2 }), (DIZIdaPage::Frames { a, b }));
    EXPECT_TRUE(page.framesForRange({ 10, 0 }).empty());
    EXPECT_TRUE(page.framesForRange({ 15, 3 }).empty());
}

TEST_F(ChapterPagesTest, SetMarksFilesBookmarksAndNotesApart)
{
    auto entry = std::make_shared<epubContentsElement>();
    entry->setReadOrder(3);
    // Marks are built against this map from read order to contents entry; its key 3 is the
    // "chapter" value in the records below.
    epubMark::ChaptersByReadOrder chapters { { 3, entry } };
    auto record = [](int type, int location) {
        fnd::Value r = fnd::Value::dictionary();
        r.set("chapter", fnd::Value::integer(3));
        r.set("type", fnd::Value::integer(type));
        r.set("location", fnd::Value::integer(location));
        r.set("lenght", fnd::Value::integer(2));
        r.set("date", fnd::Value::real(0));
        return r;
    };
    epubMarkRef bookmark = epubMark::initMarkWithDictionary(record(1, 1), chapters);
    epubMarkRef note = epubMark::initMarkWithDictionary(record(2, 2), chapters);
    ASSERT_TRUE(bookmark && note);
    DIZIdaPageRef page = pageOver(0, 10);
    // Type 1 ends up among the bookmarks and type 2 among the notes, whatever their order in the
    // list, and the null entry is skipped.
    epubNotesManager::markPage(*page, { note, bookmark, nullptr });
    EXPECT_EQ(page->bookmarks(), DIZIdaPage::Marks { bookmark });
    EXPECT_EQ(page->notes(), DIZIdaPage::Marks { note });
    // Marking replaces what the page held before, so an empty list clears both kinds.
    epubNotesManager::markPage(*page, {});
    EXPECT_TRUE(page->bookmarks().empty() && page->notes().empty());
}

TEST_F(ChapterPagesTest, AChapterThatGoesUnlinksItsNeighbours)
{
    DIZIdaChapterRef first = chapterOf({ pageOver(0, 10) });
    DIZIdaChapterRef middle = chapterOf({ pageOver(0, 10) });
    DIZIdaChapterRef last = chapterOf({ pageOver(0, 10) });
    // The links to neighbours do not keep a chapter alive: resetting `middle` below destroys it
    // although `first` and `last` still point to it.
    first->setNextChapter(middle);
    middle->setPreviousChapter(first);
    middle->setNextChapter(last);
    last->setPreviousChapter(middle);
    DIZIdaPageRef kept = middle->pages()[0];
    middle.reset();
    EXPECT_EQ(first->nextChapter(), nullptr);
    EXPECT_EQ(last->previousChapter(), nullptr);
    // A sheet may hold a page of a chapter that went; the page answers without one.
    EXPECT_EQ(kept->chapter(), nullptr);
    // The kept page still has its frames, so it can give its range without a chapter to ask.
    EXPECT_EQ(kept->rangeInChapter(), txt::Range(0, 10));
}

// A chapter of one paragraph "w00 w01 … w29" (four characters a word with its space, no space after the last),
// with a line end in place of the space after each word listed in `breaks`.
DIZIdaChapterRef wordsChapter(const std::vector<int>& breaks = {})
{
    std::u16string text;
    for (int k = 0; k < 30; ++k) {
        // Word k starts at 4k and the separator after it stands at 4k + 3, which makes 119
        // characters in all. A break listed as 1 therefore puts the line end at 7, just before
        // w02.
        if (k > 0) text += std::find(breaks.begin(), breaks.end(), k - 1) != breaks.end() ? u'\n' : u' ';
        text += fnd::toUtf16(fnd::format("w%02d", k));
    }
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create("Verdana", 12));
    auto chapter = DIZIdaChapter::initWithChapterNumber(
        7, "Words", {}, std::make_shared<const txt::AttributedString>(text, attributes));
    // The search results hand this entry on as their chapter description, which the tests compare
    // with info().
    chapter->setInfo(epubContentsElement::element());
    return chapter;
}

// The words from `first` to `last` joined by spaces.
std::string words(int first, int last)
{
    std::string out;
    for (int k = first; k <= last; ++k) out += fnd::format(k == first ? "w%02d" : " w%02d", k);
    return out;
}

TEST(SearchResultExcerpt, ContextIsCutAtWordEndsAndMarkedWhereItFallsInsideAParagraph)
{
    // The context reaches 50 characters to either side of the hit and then on to the end of the
    // word it cuts. For position 60 the left edge 10 falls in w02 (8 to 10) and the right edge 63
    // + 50 = 113 in w28 (112 to 114), so both words are kept whole. An edge at a line end or at
    // the end of the text gets no "...".
    struct Case {
        const char* name;
        std::vector<int> breaks;
        size_t position;
        std::string excerpt;
    } cases[] = {
        { "near the start", {}, 20, words(0, 18) + "..." },
        { "inside the paragraph", {}, 60, "..." + words(2, 28) + "..." },
        { "cut after a line end", { 1 }, 60, words(2, 28) + "..." },
        { "cut before a line end", { 28 }, 60, "..." + words(2, 28) },
        { "near the end", {}, 100, "..." + words(12, 29) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DIZIdaChapterRef chapter = wordsChapter(c.breaks);
        // The same search string serves all cases, even where another word stands at the position:
        // its length of 3 sets the range, and the excerpt shows the chapter's own text, not the
        // string that was searched for.
        const auto result = epubSearchResult::initWithChapter(*chapter, c.position, u"W15");
        EXPECT_EQ(result->chapterDescription(), chapter->info());
        EXPECT_EQ(result->rangeInChapter(), txt::Range(long(c.position), 3));
        const txt::AttributedString& excerpt = *result->formatedString();
        ASSERT_EQ(fnd::toUtf8(excerpt.string()), c.excerpt);

        // The hit, and only the hit, is underlined in black; "..." looks like the text beside it.
        const std::string hit = fnd::format("w%02zu", c.position / 4);
        const long at = long(excerpt.string().find(fnd::toUtf16(hit)));
        // Filled with the whole run that shares the attributes found at the hit, so a wider or
        // narrower underline shows up as another range.
        txt::Range underlined;
        ASSERT_EQ(excerpt.attributesAtIndex(at, &underlined)->underlineStyle(), 1);
        EXPECT_EQ(underlined, txt::Range(at, 3));
        EXPECT_EQ(excerpt.attributesAtIndex(at)->underlineColor(), gfx::Color::blackColor());
        EXPECT_TRUE(excerpt.attributesAtIndex(0)->font());
        EXPECT_TRUE(excerpt.attributesAtIndex(excerpt.length() - 1)->font());
    }
}

TEST(SearchResultExcerpt, AWordEndIsSoughtAtMostFiftyCharactersBeyondTheContext)
{
    // Three hundred letters without a space: the context of 50 grows by at most 50 on each side.
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create("Verdana", 12));
    auto chapter = DIZIdaChapter::initWithChapterNumber(
        1, "Run", {}, std::make_shared<const txt::AttributedString>(std::u16string(300, u'x'), attributes));
    chapter->setInfo(epubContentsElement::element());
    const auto result = epubSearchResult::initWithChapter(*chapter, 150, u"XXX");
    const txt::AttributedString& excerpt = *result->formatedString();
    // Without a space to stop at, the search for a word end runs to its limit. The hit follows
    // three dots and 100 letters, hence index 103, and 101 letters come after it: 100 + 3 + 101 =
    // 204.
    EXPECT_EQ(fnd::toUtf8(excerpt.string()), "..." + std::string(204, 'x') + "...");
    txt::Range underlined;
    ASSERT_EQ(excerpt.attributesAtIndex(103, &underlined)->underlineStyle(), 1);
    EXPECT_EQ(underlined, txt::Range(103, 3));
}

TEST(ChapterSearch, FindsEveryCaseOfTheStringFromThePositionUpToTheLimit)
{
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create("Verdana", 12));
    auto chapter = DIZIdaChapter::initWithChapterNumber(1, "Whales", {},
        std::make_shared<const txt::AttributedString>(u"Whale. The WHALE and the whale.\nwhale", attributes));
    chapter->setInfo(epubContentsElement::element());
    // Collects the start of each hit, searching from `from` and taking at most `limit` hits, and
    // checks on the way that a hit keeps the search string as given, not in the case found in the
    // text.
    auto positions = [&](long from, int limit) {
        std::vector<long> out;
        for (const auto& hit : chapter->locationsOfString(u"whale", 0, from, limit)) {
            EXPECT_EQ(hit->rangeInChapter().length, 5);
            EXPECT_EQ(hit->searchString(), u"whale");
            EXPECT_EQ(hit->chapterDescription(), chapter->info());
            out.push_back(hit->rangeInChapter().location);
        }
        return out;
    };
    EXPECT_EQ(positions(0, 10), (std::vector<long> { 0, 11, 25, 32 }));
    // Starting at 1 cuts into the first word, so the match at 0 is lost; likewise 33 lies inside
    // the last word, which starts at 32.
    EXPECT_EQ(positions(1, 10), (std::vector<long> { 11, 25, 32 }));
    EXPECT_EQ(positions(0, 2), (std::vector<long> { 0, 11 }));
    EXPECT_TRUE(positions(33, 10).empty());
    EXPECT_TRUE(positions(0, 0).empty());
    chapter->purgeFrames();
    EXPECT_TRUE(positions(0, 10).empty()) << "a purged chapter has no text to search";
}

} // namespace
} // namespace lumentra
