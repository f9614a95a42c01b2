// The book's search over a laid-out pager: pages of hits with continuations over entries that share a file,
// places counted in each entry's own text, and chapters left as purgable as they were.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "foundation/TextSearch.h"
#include "reader/search/BookSearch.h"
#include "reader/search/CaseInsensitiveFinder.h"
#include "reader/search/epubSearchController.h"
#include "reader/search/epubSearchViewCell.h"
#include "text/AttributedString.h"
#include "text/Font.h"

namespace lumentra {
namespace {

// The quick finder finds what the platform's case-insensitive search finds, in every case of the table.
TEST(CaseInsensitiveFinder, FindsWhatThePlatformsSearchFinds)
{
    // No row writes its answer down, because the platform's finder supplies it. The rows pick
    // places where a quick finder could go its own way: overlapping hits in "aaaa", the Kelvin
    // sign U+212A that folds to k, the long s U+017F, letters made of surrogate pairs, a target
    // longer than the text, an empty target and a start of 7 in a text of 6. The third row starts
    // at 2, inside the first word, so the first whole word left to find is the one at 5.
    struct Case {
        std::u16string text;
        std::u16string target;
        size_t from;
        size_t limit;
    } cases[] = {
        { u"aaaa", u"AA", 0, 10 },
        { u"Кот, КОТ и кот. котКОТ", u"кОт", 0, 10 },
        { u"Кот, КОТ и кот. котКОТ", u"кот", 2, 2 },
        { u"\u212Aelvin, kelvin, KELVIN", u"kelvin", 0, 10 },
        { u"\u017Fun, sun, SUN", u"Sun", 0, 10 },
        { u"x\U0001D400y xy XY", u"xy", 0, 10 },
        { u"\U00010400\U00010428 \U00010428", u"\U00010400", 0, 10 },
        { u"ab", u"abc", 0, 10 },
        { u"abc", u"", 0, 10 },
        { u"abcabc", u"abc", 7, 10 },
        { u"STRASSE strasse", u"strasse", 0, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fnd::toUtf8(c.text) + " / " + fnd::toUtf8(c.target));
        // Both answers become lists of location and length, so one comparison catches a hit that
        // is missing, extra, out of order or of the wrong length.
        std::vector<std::pair<size_t, size_t>> quick, platform;
        for (const fnd::Range& r : CaseInsensitiveFinder(c.target).find(c.text, c.from, c.limit))
            quick.emplace_back(r.location, r.length);
        for (const fnd::Range& r : fnd::rangesOfStringCaseInsensitive(c.text, c.target, c.from, c.limit))
            platform.emplace_back(r.location, r.length);
        EXPECT_EQ(quick, platform);
    }
}

// Every test gets its own folder, book and pager, and its body starts with the layout complete.
class BookSearchTest : public test::RendererTest {
protected:
    // A failed ASSERT leaves this method at once and gtest then skips the test body, so the tests
    // can use m_pager without checking it again.
    void SetUp() override
    {
        test::RendererTest::SetUp();
        m_book = test::openBook(test::writeCatBook(m_folder.path()));
        ASSERT_TRUE(m_book.cache);
        m_pager = test::makePager(m_book, test::currentGeometry());
        ASSERT_TRUE(test::waitForLayout(*m_pager));
    }
    // The pager is finished while the base fixture is still set up, so this order has to stay the
    // reverse of SetUp.
    void TearDown() override
    {
        test::finishPager(m_pager);
        test::RendererTest::TearDown();
    }
    const epubPager::ContentsList& contents() const { return m_pager->contents(); }
    // The mixed case of the query is deliberate: every count in these tests depends on case being
    // ignored.
    BookSearch::Results search(const std::shared_ptr<epubContentsElement>& from, size_t offset, int limit)
    {
        return BookSearch::search(*m_pager, u"КоТ", from, offset, limit, 16);
    }

    // Members are destroyed in reverse order: the pager goes first, then the book, then the folder
    // that holds the book's file. Keep them declared this way round.
    test::TempDir m_folder;
    test::OpenBook m_book;
    epubPagerRef m_pager;
};

// The three entries hold 120, 80 and 50 hits. The first run of 101 stays inside the first entry,
// the second takes its last 19, all 80 of the second and 1 of the third, and the third run takes
// the remaining 49.
TEST_F(BookSearchTest, PagesOfHitsContinueAfterTheLastHitUntilNothingIsLeft)
{
    ASSERT_EQ(contents().size(), 3u);
    std::vector<size_t> runs;
    BookSearch::Results all;
    BookSearch::Results run = search(contents().front(), 0, BookSearch::kFirstRunLimit);
    // The run of 49 does not end the loop by being short. One more search is made from its last
    // hit, and the empty answer ends it.
    while (!run.empty()) {
        runs.push_back(run.size());
        all.insert(all.end(), run.begin(), run.end());
        // This reference points into run, so it must not be read once the next line has replaced
        // run. That line continues from the hit's end; from its start the same hit would be found
        // again and the loop would not finish.
        const epubSearchResultRef& last = run.back();
        run = search(last->chapterDescription(), size_t(last->rangeInChapter().end()), BookSearch::kContinuationLimit);
    }
    EXPECT_EQ(runs, (std::vector<size_t> { 101, 100, 49 }));

    // Every hit names its entry and its place in that entry's own text (a shared file's entry counts from its
    // start anchor), in book order.
    int perChapter[3] = { 0, 0, 0 };
    for (const epubSearchResultRef& hit : all) {
        const auto entry = std::find(contents().begin(), contents().end(), hit->chapterDescription());
        // The iterator is dereferenced and turned into an index into perChapter below, so a hit
        // with an unlisted entry has to stop the test here.
        ASSERT_NE(entry, contents().end());
        const size_t index = size_t(entry - contents().begin());
        ++perChapter[index];
        const DIZIdaChapter::TextRef text = m_pager->chapterForEntry(**entry)->sourceText();
        ASSERT_TRUE(text);
        // Reading three units back from the entry's own text proves the location itself. A place
        // counted from the start of a shared file would land on other characters.
        EXPECT_EQ(fnd::toLower(text->string().substr(size_t(hit->rangeInChapter().location), 3)), test::kCat);
        EXPECT_EQ(hit->searchString(), u"КоТ");
    }
    EXPECT_EQ(perChapter[0], test::kCatsInChapter[0]);
    EXPECT_EQ(perChapter[1], test::kCatsInChapter[1]);
    EXPECT_EQ(perChapter[2], test::kCatsInChapter[2]);
    // The third entry's first hit lies near its own start, not in the file's first part.
    const auto third = std::find_if(all.begin(), all.end(),
        [&](const epubSearchResultRef& hit) { return hit->chapterDescription() == contents()[2]; });
    ASSERT_NE(third, all.end());
    // A location counted from the file's start would also include everything before this entry's
    // anchor, and so exceed this small bound.
    EXPECT_LT((*third)->rangeInChapter().location, 40);
    // Seven units are the six letters of the heading and its line break, so the excerpt of a hit
    // this early begins with the chapter's first line.
    EXPECT_EQ(fnd::toUtf8((*third)->formatedString()->string().substr(0, 7)), "Третья\n");
}

TEST_F(BookSearchTest, LimitsOffsetsAndEntriesThatFindNothing)
{
    // The counts follow from 120, 80 and 50 hits per entry: starting at the second entry, or
    // beyond the end of the first one's text, leaves 80 + 50 = 130. A limit of 0 means no hits,
    // not an unlimited search.
    struct Case {
        const char* name;
        std::shared_ptr<epubContentsElement> from;
        size_t offset;
        int limit;
        size_t hits;
    } cases[] = {
        { "exactly the hits there are", contents().front(), 0, 250, 250 },
        { "a limit of one hundred", contents().front(), 0, 100, 100 },
        { "no limit", contents().front(), 0, 0, 0 },
        { "from the second entry", contents()[1], 0, 1000, 130 },
        { "past the end of the first entry's text goes on with the next", contents().front(), 1u << 30, 1000, 130 },
        { "an entry the pager does not list", epubContentsElement::element(), 0, 1000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.from, c.offset, c.limit).size(), c.hits);
    }
    // This calls the search directly because the fixture's helper has a fixed query. The entry and
    // the limit are valid, so the empty query alone accounts for the empty answer.
    EXPECT_TRUE(BookSearch::search(*m_pager, u"", contents().front(), 0, 10, 16).empty());
}

TEST_F(BookSearchTest, ChaptersKeepTheirPurgableFlagAndAPurgedTextIsReadAgain)
{
    const DIZIdaChapterRef first = m_pager->chapterForEntry(*contents()[0]);
    const DIZIdaChapterRef second = m_pager->chapterForEntry(*contents()[1]);
    const DIZIdaChapterRef third = m_pager->chapterForEntry(*contents()[2]);
    // The first and third chapters get opposite flags and the second keeps its own, so a search
    // that left every chapter with the same flag would fail one of the checks below.
    first->setPurgable(false);
    third->setPurgable(true);
    // The third chapter gives its frames and text up (the reader is elsewhere).
    m_pager->setChapterWithDescription(contents()[0], 0, false);
    third->purgeFrames();
    // Without this precondition the 250 hits would prove nothing, since the third chapter could
    // have been searched in text it still held.
    ASSERT_FALSE(third->sourceText());

    const BookSearch::Results hits = search(contents().front(), 0, 1000);
    EXPECT_EQ(hits.size(), 250u) << "the purged chapter was parsed again";
    EXPECT_FALSE(first->purgable()) << "a chapter the pager kept stays kept";
    EXPECT_TRUE(second->purgable());
    EXPECT_TRUE(third->purgable());
    ASSERT_TRUE(third->sourceText()) << "the parsed text stays in the chapter for the next search";
    EXPECT_EQ(search(contents()[2], 0, 1000).size(), 50u);
}

// The reading screen as a hit row sees it: only its pager matters here.
class PagerHost : public SearchHost {
public:
    // Each case replaces this pointer before it makes its row, and it may be null.
    std::shared_ptr<epubPager> pager;
    void newSearch() override { }
    void searchString(const std::u16string&) override { }
    bool searchStringFromSymbol(const std::u16string&, size_t, const std::shared_ptr<epubContentsElement>&) override
    {
        return false;
    }
    void searchCompleted(const SearchResultList*) override { }
    void switchTo(const epubSearchResultRef&) override { }
    void hideSearchPopover() override { }
    std::shared_ptr<epubPager> searchPager() const override { return pager; }
    gfx::Color searchBackgroundColor() const override { return gfx::Color::whiteColor(); }
    gfx::Color searchTextColor() const override { return gfx::Color::blackColor(); }
};

TEST_F(BookSearchTest, AHitRowShowsAPageOnlyWhereTheShownPagerHasOne)
{
    ui::TestDriver driver;
    const BookSearch::Results hits = search(contents()[2], 0, 1);
    ASSERT_EQ(hits.size(), 1u);
    const DIZIdaChapter::TextRef text = m_pager->chapterForEntry(*contents()[2])->sourceText();
    // The expected page comes from the chapter's own layout rather than a constant, so the check
    // holds for any geometry the support code chooses.
    const int page = m_pager->chapterForEntry(*contents()[2])
                         ->pageForStringRange(hits[0]->rangeInChapter().location)
                         ->pageNumberInBook();
    // A pager made after the search (a rotation, a font change) that has laid nothing out yet.
    epubPagerRef fresh = epubPager::initWithBook(
        m_book.book, m_book.cache->contents(), txt::Font::create("CharterC", 16), test::currentGeometry().pagerFrame);
    // An empty label means the row shows no page at all. The last case places its hit at 1048576,
    // far beyond the chapter's text, while the pager itself is laid out.
    struct Case {
        const char* name;
        epubPagerRef pager;
        epubSearchResultRef hit;
        std::string label;
    } cases[] = {
        { "laid out", m_pager, hits[0], fnd::localizedString("STRING_PAGE_NUMBER_PREFIX") + fnd::format(" %d", page) },
        { "a pager that has not laid the chapter out", fresh, hits[0], "" },
        { "no pager", nullptr, hits[0], "" },
        { "a place beyond the chapter's last page", m_pager,
            epubSearchResult::initWithEntry(contents()[2], text.get(), 1u << 20, u"кот"), "" },
    };
    auto host = std::make_shared<PagerHost>();
    epubSearchController screen(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->pager = c.pager;
        // A new cell for each case keeps a label or image drawn for the previous one from passing
        // as this one's.
        epubSearchViewCell cell("DarkRow");
        cell.setController(&screen);
        cell.setSearchResult(c.hit, 320);
        cell.repaint();
        // The row is drawn in every case; a missing page empties the label, not the row.
        EXPECT_TRUE(cell.cachedImage());
        EXPECT_EQ(cell.pageLabel(), c.label);
    }
}

} // namespace
} // namespace lumentra
