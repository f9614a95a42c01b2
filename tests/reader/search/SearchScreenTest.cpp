// The search screen over a stand-in reading screen, on a phone and a tablet: the rows of each page and the
// records they show, the paging rows and the captions for 0, 99, 100, 101 and 201 hits, one continuation when
// the reader pages beyond what is known, and a tapped hit handed to the reading screen.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "reader/search/epubSearchController.h"
#include "reader/search/epubSearchViewCell.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "ui/core/Animation.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/TableView.h"
#include "ui/textinput/TextField.h"

namespace lumentra {
namespace {

// The reading screen's side, recorded.
class FakeHost : public SearchHost {
public:
    // The screen is handed this same list and not a copy, so the tests can compare its rows with
    // the entries here by identity.
    std::shared_ptr<SearchResultList> list = std::make_shared<SearchResultList>();
    // The screen is made with this host, so a strong pointer back could keep the two alive through
    // each other.
    std::weak_ptr<epubSearchController> controller;
    // Calls are kept in order with their arguments, so a test can check the sequence as well as
    // the presence of a call.
    std::vector<std::string> calls;
    epubSearchResultRef switchedTo;

    // A new list replaces the old one instead of clearing it, so a screen that still holds the old
    // list does not see it change.
    void newSearch() override
    {
        calls.push_back("newSearch");
        list = std::make_shared<SearchResultList>();
    }
    // Nothing is searched and no hits follow. A test delivers them itself through searchCompleted,
    // and so decides when a search lands.
    void searchString(const std::u16string& string) override { calls.push_back("search " + fnd::toUtf8(string)); }
    bool searchStringFromSymbol(
        const std::u16string&, size_t offset, const std::shared_ptr<epubContentsElement>&) override
    {
        // Only the offset is recorded. The answer true tells the screen that the continuation has
        // started, though its hits come only if a test sends them.
        calls.push_back(fnd::format("continue %zu", offset));
        return true;
    }
    void searchCompleted(const SearchResultList* results) override
    {
        calls.push_back("completed");
        // Hits are appended, so a continuation extends the list of the first run. Null adds
        // nothing, which stands for a search that found nothing.
        if (results) list->insert(list->end(), results->begin(), results->end());
        // The list is handed over again even when it did not grow, since this call is what makes
        // the screen refresh its rows and caption.
        if (auto shown = controller.lock()) shown->setSearchResults(list);
    }
    void switchTo(const epubSearchResultRef& result) override { switchedTo = result; }
    void hideSearchPopover() override { calls.push_back("hide"); }
    // Without a pager the rows have no page to show, and a search begun here leaves the screen
    // with the caption for waiting.
    std::shared_ptr<epubPager> searchPager() const override { return nullptr; }
    gfx::Color searchBackgroundColor() const override { return gfx::Color::whiteColor(); }
    gfx::Color searchTextColor() const override { return gfx::Color::blackColor(); }
};

// The parameter first sets the number in the first line, so a second batch can carry on where the
// last one stopped and each hit has a text of its own.
SearchResultList makeHits(size_t count, size_t first = 0)
{
    auto entry = epubContentsElement::element();
    entry->setTitle("Глава");
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create("CharterC", 14));
    SearchResultList hits;
    for (size_t k = first; k < first + count; ++k) {
        const auto text = std::make_shared<const txt::AttributedString>(
            fnd::toUtf16(fnd::format("Строка %zu: здесь кот сидит на окне.", k)), attributes);
        // The place of the hit depends on the digits of k: the word starts at 16 for one digit, 17
        // for two and 18 for three. The hits numbered 100 and 200 therefore end at 18 + 3 = 21,
        // the offset that the continuation checks expect.
        hits.push_back(epubSearchResult::initWithEntry(entry, text.get(), text->string().find(u"кот"), u"кот"));
    }
    return hits;
}

class SearchScreenTest : public test::RendererTest {
protected:
    void SetUp() override
    {
        test::RendererTest::SetUp();
        fnd::Bundle::main().setLanguage("en");
        // With animations off, a tap or a scroll has its final effect at once, and rows are found
        // where the table says they are.
        ui::Animation::setAnimationsEnabled(false);
    }
    // Animations and language are settings of the whole process, so both are put back before the
    // base fixture is taken down.
    void TearDown() override
    {
        ui::Animation::setAnimationsEnabled(true);
        fnd::Bundle::main().setLanguage("");
        test::RendererTest::TearDown();
    }

    struct Shown {
        std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
        std::shared_ptr<epubSearchController> screen;
        std::shared_ptr<ui::NavigationController> navigation;
    };
    // The host learns of its screen only after the screen exists, because the screen's constructor
    // already needs the host. The caller must keep the returned value: the host's own pointer to
    // the screen is weak.
    Shown show(ui::TestDriver& driver)
    {
        Shown shown;
        shown.screen = std::make_shared<epubSearchController>(shown.host);
        shown.screen->setSize({ 480, 480 });
        shown.host->controller = shown.screen;
        shown.navigation = std::make_shared<ui::NavigationController>(shown.screen);
        driver.window().setRootViewController(shown.navigation);
        driver.runPending();
        return shown;
    }
    // Taps row `row` of the table through the window, scrolled into view first.
    static void tapRow(ui::TestDriver& driver, epubSearchController& screen, int row)
    {
        ui::TableView& table = screen.tableView();
        const gfx::Rect rect = table.rectForRowAtIndexPath({ 0, row });
        table.scrollRectToVisible(rect, false);
        driver.runPending();
        const gfx::Rect inWindow = table.convertRectToView(rect, nullptr);
        driver.tap({ inWindow.midX(), inWindow.midY() });
    }
    // A first of 0 means a caption without a range, which the screen uses when all hits fit on one
    // page.
    static std::string results(long first = 0, long last = 0)
    {
        const std::string word = fnd::localizedString("STRING_SEARCH_RESULTS");
        return first ? fnd::format("%s (%ld - %ld)", word.c_str(), first, last) : word;
    }
};

TEST_F(SearchScreenTest, PagesRowsAndCaptionsForEachCountOfHits)
{
    struct Page {
        // This count includes the paging rows: the middle page of 201 hits has 100 hits and a row
        // at either end, which makes 102.
        int rows;
        bool previous;
        bool next;
        std::string caption;
        // The record index of the first and the last hit row.
        int firstRecord;
        int lastRecord;
    };
    // The page the continuation will fill says so until it lands.
    const std::string progress = fnd::localizedString("STRING_SEARCH_IN_PROGRESS");
    // The edge lies between 100 and 101 hits. A hundred fit on one page with no paging row; one
    // more adds a next-page row, and the second page then has the previous-page row and a single
    // hit. That page is the last one known, so opening it asks for more.
    struct Case {
        size_t hits;
        std::vector<Page> pages;
        // A continuation is asked for on the last page shown.
        bool continues;
    } cases[] = {
        { 0, { { 0, false, false, fnd::localizedString("STRING_SEARCH_FAILED"), -1, -1 } }, false },
        { 99, { { 99, false, false, results(), 0, 98 } }, false },
        { 100, { { 100, false, false, results(), 0, 99 } }, false },
        { 101, { { 101, false, true, results(1, 100), 0, 99 }, { 2, true, false, progress, 100, 100 } }, true },
        { 201,
            { { 101, false, true, results(1, 100), 0, 99 }, { 102, true, true, results(101, 200), 100, 199 },
                { 2, true, false, progress, 200, 200 } },
            true },
    };
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(), ui::DeviceProfile::pad() }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                fnd::format("%s, %zu hits", profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone", c.hits));
            ui::TestDriver driver(profile);
            Shown shown = show(driver);
            epubSearchController& screen = *shown.screen;
            // The text in the bar decides the caption of an empty list: with text it says the
            // search failed, without text it shows the prompt.
            screen.searchBar().setText("кот");
            *shown.host->list = makeHits(c.hits);
            screen.setSearchResults(shown.host->list);
            driver.runPending();
            // The loop does not set the page itself. The tap on the next-page row at the end of
            // each round brings up the page that the following round checks.
            for (size_t p = 0; p < c.pages.size(); ++p) {
                SCOPED_TRACE(fnd::format("page %zu", p));
                const Page& page = c.pages[p];
                EXPECT_EQ(screen.displayedPage(), int(p));
                EXPECT_EQ(screen.tableView().numberOfRowsInSection(0), page.rows);
                EXPECT_EQ(screen.shouldShowPrevButton(), page.previous);
                EXPECT_EQ(screen.shouldShowNextButton(), page.next);
                EXPECT_EQ(screen.title(), page.caption);
                if (c.hits == 201 && p == 1) {
                    driver.runPending();
                    EXPECT_TRUE(driver.snapshot(test::artifact(
                        profile.idiom == ui::UserInterfaceIdiom::Pad ? "paging-rows-tablet" : "paging-rows-phone")));
                }
                if (page.firstRecord >= 0) {
                    // The paging rows are stepped over to reach the first and last hit. On the
                    // middle page of 201 hits these are rows 1 and 102 - 1 - 1 = 100, which show
                    // records 100 and 199.
                    const int firstRow = page.previous ? 1 : 0;
                    const int lastRow = page.rows - 1 - (page.next ? 1 : 0);
                    EXPECT_EQ(screen.recordForRow(firstRow), (*shown.host->list)[size_t(page.firstRecord)]);
                    EXPECT_EQ(screen.recordForRow(lastRow), (*shown.host->list)[size_t(page.lastRecord)]);
                }
                if (page.previous) {
                    EXPECT_FALSE(screen.recordForRow(0)) << "the previous-page row shows no hit";
                }
                if (page.next) {
                    EXPECT_FALSE(screen.recordForRow(page.rows - 1));
                    tapRow(driver, screen, page.rows - 1);
                }
            }
            // The count must be exactly one. With 201 hits the step from page 0 to page 1 needs
            // nothing new, so only the step to page 2 may ask; a request on both steps would make
            // two.
            const bool asked = std::count(shown.host->calls.begin(), shown.host->calls.end(),
                                   fnd::format("continue %d", c.hits > 0 ? 21 : 0))
                == 1;
            EXPECT_EQ(asked, c.continues) << fnd::join(shown.host->calls, ", ");
            if (c.continues) {
                EXPECT_EQ(screen.title(), fnd::localizedString("STRING_SEARCH_IN_PROGRESS"));
            }
            if (c.pages.size() > 1) {
                // Back to the first page: no previous-page row there.
                while (screen.displayedPage() > 0) tapRow(driver, screen, 0);
                // The continuation has still not landed, yet the first page shows its range again,
                // so the progress caption belongs to the unfilled page alone.
                EXPECT_FALSE(screen.shouldShowPrevButton());
                EXPECT_EQ(screen.title(), results(1, 100));
            }
        }
    }
}

TEST_F(SearchScreenTest, AContinuationsHitsEndTheInProgressCaption)
{
    ui::TestDriver driver;
    Shown shown = show(driver);
    epubSearchController& screen = *shown.screen;
    screen.searchBar().setText("кот");
    *shown.host->list = makeHits(101);
    screen.setSearchResults(shown.host->list);
    tapRow(driver, screen, 100);
    ASSERT_EQ(screen.title(), fnd::localizedString("STRING_SEARCH_IN_PROGRESS"));
    // Comparing the whole list of calls also shows that paging starts no new search.
    ASSERT_EQ(shown.host->calls, (std::vector<std::string> { "continue 21" }));

    // These are numbered 101 to 130, so they follow the 101 hits already listed and bring the
    // total to 131.
    const SearchResultList more = makeHits(30, 101);
    shown.host->searchCompleted(&more);
    driver.runPending();
    EXPECT_EQ(screen.title(), results(101, 131));
    // The page holds the previous-page row and 31 hits, from record 100 to record 130. That is
    // fewer than a full page, so no next-page row follows, and row 31 is the last hit.
    EXPECT_EQ(screen.tableView().numberOfRowsInSection(0), 32);
    EXPECT_EQ(screen.recordForRow(31), more.back());
}

TEST_F(SearchScreenTest, TheSearchButtonStartsAtPageZeroAndClearingTheTextShowsThePrompt)
{
    ui::TestDriver driver;
    Shown shown = show(driver);
    epubSearchController& screen = *shown.screen;
    screen.searchBar().setText("кот");
    *shown.host->list = makeHits(201);
    screen.setSearchResults(shown.host->list);
    tapRow(driver, screen, 100);
    ASSERT_EQ(screen.displayedPage(), 1);

    // A new search while a later page shows begins again on page 0.
    shown.host->calls.clear();
    // Typed keys go to the first responder, so the field has to take the focus before the line
    // break can submit the search.
    ASSERT_TRUE(screen.searchBar().textField().becomeFirstResponder());
    driver.typeText("\n");
    EXPECT_EQ(screen.displayedPage(), 0);
    // The old hits are dropped before the new search starts; the other way round, newSearch could
    // throw away what the search had found.
    EXPECT_EQ(shown.host->calls, (std::vector<std::string> { "newSearch", "search кот" }));
    EXPECT_EQ(screen.title(), fnd::localizedString("STRING_SEARCH_IS_WAITING_FOR_PARSE")) << "no pager yet";

    // An empty list with the text in the bar: nothing found.
    shown.host->searchCompleted(nullptr);
    // newSearch left an empty list and null adds nothing to it, so the caption here results from
    // an empty list together with a text that is still in the bar.
    EXPECT_EQ(screen.title(), fnd::localizedString("STRING_SEARCH_FAILED"));
    // Cleared text: the prompt.
    shown.host->calls.clear();
    for (int k = 0; k < 3; ++k) driver.pressBackspace();
    // Three key presses give a single pair of calls, so only the press that empties the bar drops
    // the hits. The screen completes the search itself, without asking the host to search.
    EXPECT_EQ(shown.host->calls, (std::vector<std::string> { "newSearch", "completed" }));
    EXPECT_EQ(screen.title(), fnd::localizedString("STRING_SEARCH_CAPTION"));
    EXPECT_EQ(screen.totalRowsCount(), 0);
}

TEST_F(SearchScreenTest, AShorterListOnALaterPageShowsNoRowsAndATappedHitGoesToTheReader)
{
    ui::TestDriver driver;
    Shown shown = show(driver);
    epubSearchController& screen = *shown.screen;
    screen.searchBar().setText("кот");
    *shown.host->list = makeHits(201);
    screen.setSearchResults(shown.host->list);
    tapRow(driver, screen, 100);
    // On the middle page row 0 leads back and rows 1 to 100 are hits, so row 101 is the one that
    // leads on.
    tapRow(driver, screen, 101);
    ASSERT_EQ(screen.displayedPage(), 2);
    // A list of 150 while page 2 shows (left behind by a list that is gone): no negative count of rows.
    shown.host->list = std::make_shared<SearchResultList>(makeHits(150));
    screen.setSearchResults(shown.host->list);
    // Page 2 starts at record 200, and 150 - 200 would give -50 hit rows. The count stops at none,
    // and the remaining row still lets the reader go back.
    EXPECT_EQ(screen.totalRowsCount(), 1) << "only the previous-page row";
    tapRow(driver, screen, 0);
    ASSERT_EQ(screen.displayedPage(), 1);

    tapRow(driver, screen, 3);
    // Row 3 comes after the previous-page row, so it shows record 100 + 3 - 1 = 102.
    EXPECT_EQ(shown.host->switchedTo, (*shown.host->list)[102]);
    EXPECT_EQ(shown.host->calls.back(), "hide");
    // The selection is cleared after the tap, so the row is not still marked when the screen is
    // shown again.
    EXPECT_FALSE(screen.tableView().indexPathForSelectedRow());
}

TEST_F(SearchScreenTest, ARowNarrowerThanTenPointsKeepsItsContent)
{
    ui::TestDriver driver;
    epubSearchViewCell cell("LightRow");
    const SearchResultList hits = makeHits(2);
    cell.setSearchResult(hits[0], 300);
    cell.repaint();
    ASSERT_TRUE(cell.cachedImage());
    const double height = cell.height();
    EXPECT_GT(height, 40);
    // A width of 9 makes the cell ignore the whole call: it keeps the earlier hit, its height and
    // its drawn image, and asks for no repaint.
    cell.setSearchResult(hits[1], 9);
    EXPECT_EQ(cell.searchResult(), hits[0]);
    EXPECT_FALSE(cell.needsRepaint());
    EXPECT_EQ(cell.height(), height);
}

// A hit in a heading is listed as a hit in the body text is: its excerpt at the list's text size, its row no taller.
TEST_F(SearchScreenTest, AHitInAHeadingIsListedAtTheListsTextSize)
{
    for (const bool pad : { false, true }) {
        for (const double scale : { 1.0, 2.0 }) {
            const std::string device = fnd::format("%s@%d", pad ? "tablet" : "phone", int(scale));
            SCOPED_TRACE(device);
            ui::TestDriver driver(pad ? ui::DeviceProfile::pad(scale) : ui::DeviceProfile::phone(scale));
            auto entry = epubContentsElement::element();
            entry->setTitle("Chapter");
            const std::u16string text = u"Chapter the first: in which the cat sits on the window sill and looks out.";
            SearchResultList hits;
            // The results are made from plain pointers to these strings, so the list keeps the
            // strings alive for as long as the hits are in use.
            std::vector<std::shared_ptr<const txt::AttributedString>> chapters;
            double heights[2] = {};
            // The first size stands for body text and the second, three times as large, for a
            // heading. Both grow with the scale, so the proportion is the same on every device.
            for (const double size : { 16.0 * scale, 48.0 * scale }) {
                txt::Attributes attributes;
                attributes.set(txt::AttributeKey::Font, txt::Font::create("CharterC", size));
                chapters.push_back(std::make_shared<const txt::AttributedString>(text, attributes));
                hits.push_back(
                    epubSearchResult::initWithEntry(entry, chapters.back().get(), text.find(u"cat"), u"cat"));
                epubSearchViewCell cell("Row");
                cell.setSearchResult(hits.back(), 300);
                cell.repaint();
                ASSERT_TRUE(cell.cachedImage());
                // The hit has already been added, so the index is 0 for the body's row and 1 for
                // the heading's.
                heights[hits.size() - 1] = cell.height();
            }
            EXPECT_EQ(heights[1], heights[0]) << "the heading's excerpt is drawn larger than the body's";

            // The same two hits are then shown together in the real list, for a picture in which
            // their text sizes can be compared by eye.
            Shown shown = show(driver);
            shown.screen->searchBar().setText("cat");
            *shown.host->list = hits;
            shown.screen->setSearchResults(shown.host->list);
            driver.runPending();
            ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/search-heading-hit-" + device + ".png"));
        }
    }
}

} // namespace
} // namespace lumentra
