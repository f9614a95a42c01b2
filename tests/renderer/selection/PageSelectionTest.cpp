// Selecting on a laid-out page of the sample book: words by long press and two fingers, chapter ranges, marker
// drags, and the page-end and purge cases.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pages/DIZIdaChapter.h"
#include "foundation/Range.h"
#include "foundation/Text.h"
#include "renderer/selection/PageSelection.h"
#include "renderer/support/RendererTestSupport.h"
#include "renderer/textgeometry/FrameRects.h"
#include "text/AttributedString.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// Stands in for the view that owns a selection. It hands out the page and geometry the fixture has
// set and records what the selection asks for in return. Each PageSelection in these tests holds
// on to the one m_host, so its counters and menus add up over a whole test.
class RecordingHost : public PageSelectionHost {
public:
    DIZIdaPageRef page;
    Geometry geometry;
    int displays = 0;
    // Goes up on a pause and down on an unpause, so 0 means the calls are balanced and 1 that a
    // drag still holds the recognizers.
    int paused = 0;
    int hides = 0;
    std::vector<gfx::Rect> textMenus;

    DIZIdaPageRef selectionPage() const override { return page; }
    Geometry selectionGeometry() const override { return geometry; }
    void selectionNeedsDisplay() override { ++displays; }
    void showTextMenu(const gfx::Rect& rect) override { textMenus.push_back(rect); }
    void showImageMenu(const std::shared_ptr<epubImage>&, const gfx::Rect&) override { }
    void hideMenu() override { ++hides; }
    void pauseGestureRecognizers() override { ++paused; }
    void unpauseGestureRecognizers() override { --paused; }
};

class PageSelectionTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_book = openBook(sampleBookPath());
        m_pager = makePager(m_book, currentGeometry());
        ASSERT_TRUE(m_pager);
        ASSERT_EQ(m_pager->nextPage(), 0); // the first page is the title; the second is running text
        m_host.page = m_pager->getCurrentPage();
        ASSERT_TRUE(m_host.page && m_host.page->frames() && !m_host.page->frames()->empty());
        const double s = 1;
        // The same geometry feeds the pager and the host. If the two differed, points worked out
        // from the laid-out frames would land on other characters.
        const gfx::Rect text = currentGeometry().pagerFrame;
        m_host.geometry.scale = s;
        m_host.geometry.leftMargin = 20 * s;
        m_host.geometry.topMargin = 35 * s;
        m_host.geometry.textSize = gfx::Size(text.width() * s, text.height() * s);
        // The text height plus 85: the 35 of topMargin and 50 more on the other side of the text.
        m_host.geometry.pageHeight = text.height() * s + 85 * s;
        // Ranges on the page count from the chapter's start, so the whole chapter's text is kept
        // and indexed by them directly.
        m_text = m_host.page->chapter()->sourceText()->string();
    }
    void TearDown() override
    {
        finishPager(m_pager);
        RendererTest::TearDown();
    }

    // The page point in the middle of the characters [location, location + length).
    gfx::Point pagePointOf(long location, long length)
    {
        for (const QVFrameRef& frame : *m_host.page->frames()) {
            if (CGRectPathRef path = frameRectsForRange(frame, location, length)) {
                // A range broken over lines has several rectangles; the first one belongs to its
                // first line.
                const gfx::Rect& r = path->rects().front();
                // Rectangles count y upwards and touches count it downwards, so the margin is
                // added and the sum taken from the page height. With a text height of 400 the page
                // is 485 high, and a line at 100 is touched at 485 - 100 - 35 = 350.
                return { r.midX() + m_host.geometry.leftMargin,
                    m_host.geometry.pageHeight - r.midY() - m_host.geometry.topMargin };
            }
        }
        // Marks the test as failed without stopping it; the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no rectangle for " << location;
        return {};
    }
    // The first word at or after `from` in the page's text that is longer than `minLength`.
    txt::Range wordAfter(long from, size_t minLength)
    {
        // The search stays within the page, since characters before or after it have no rectangle
        // to touch.
        const txt::Range page = m_host.page->rangeInChapter();
        long i = std::max(from, page.location);
        while (i < page.end()) {
            while (i < page.end() && !isalpha(int(m_text[size_t(i)]))) ++i;
            long j = i;
            while (j < page.end() && !fnd::isWhitespaceOrNewline(m_text[size_t(j)])) ++j;
            // A run up to the next white space counts only if it is all letters. With minLength 6,
            // "however," is passed over for its comma and "reading" is taken, so the expected
            // range needs no rule about punctuation.
            bool letters = true;
            for (long k = i; k < j; ++k) letters = letters && isalpha(int(m_text[size_t(k)]));
            if (letters && size_t(j - i) > minLength) return { i, j - i };
            i = j;
        }
        // No such word on the page. Callers that depend on finding one assert against this
        // location first.
        return { long(fnd::NSNotFound), 0 };
    }
    std::u16string selected(const PageSelection& selection) const
    {
        // Needs a standing selection: without one the location is NSNotFound, which lies past the
        // text's end, and substr would throw.
        const txt::Range r = selection.textSelectionRange();
        return m_text.substr(size_t(r.location), size_t(r.length));
    }

    RecordingHost m_host;
    OpenBook m_book;
    epubPagerRef m_pager;
    std::u16string m_text;
};

} // namespace

TEST_F(PageSelectionTest, ALongPressSelectsTheWordUnderTheFingerWithoutTrailingSpace)
{
    const txt::Range word = wordAfter(m_host.page->rangeInChapter().location + 40, 6);
    ASSERT_NE(word.location, long(fnd::NSNotFound));
    PageSelection selection(m_host);
    // Presses the middle character, so the selection has to grow both ways to reach the word's
    // ends: in a word of seven letters the finger is on the fourth.
    selection.longTapAtPoint(pagePointOf(word.location + word.length / 2, 1));
    ASSERT_TRUE(selection.isSelectionActive());
    EXPECT_EQ(selection.textSelectionRange(), word) << fnd::toUtf8(selected(selection));
    EXPECT_EQ(m_host.textMenus.size(), 1u);
    EXPECT_EQ(m_host.textMenus.front(), selection.menuOrigin());
    // One rectangle, as the word stands on a single line.
    EXPECT_EQ(selection.selectedRange()->count(), 1u);

    // A second long press while a selection stands changes nothing.
    selection.longTapAtPoint(pagePointOf(word.end() + 10, 1));
    EXPECT_EQ(selection.textSelectionRange(), word);
}

TEST_F(PageSelectionTest, TwoFingersOnTwoLinesSelectWholeWordsAndWholeLinesBetween)
{
    const txt::Range first = wordAfter(m_host.page->rangeInChapter().location + 10, 4);
    // Starting 150 characters past the first word puts the second far enough down for at least one
    // full line to lie between them.
    const txt::Range last = wordAfter(first.end() + 150, 4);
    PageSelection selection(m_host);
    selection.twoFingerTapAtPoint(
        { pagePointOf(first.location + 1, 1) }, { pagePointOf(last.location + last.length / 2, 1) });
    ASSERT_TRUE(selection.isSelectionActive());
    // The fingers touch the first word's second character and the last word's middle, yet the
    // range runs from the start of the one to the end of the other.
    EXPECT_EQ(selection.textSelectionRange(), txt::Range(first.location, last.end() - first.location));
    // At least the rest of the first line, a full line between and the beginning of the last.
    EXPECT_GE(selection.selectedRange()->count(), 3u);
}

// A range given in chapter characters is cut to the page and then needs two characters or more to
// select anything. With a page ending at 900, a range of 100 from 895 comes out as 895 with length
// 5. The row { 0, 1 } lies before the page because the fixture shows the second page.
TEST_F(PageSelectionTest, ChapterRanges)
{
    const txt::Range page = m_host.page->rangeInChapter();
    struct Case {
        const char* name;
        txt::Range range;
        bool selects;
        txt::Range expected;
    } const cases[] = {
        { "empty range at 0 (no underflow)", { 0, 0 }, false, {} },
        { "empty range mid-page", { page.location + 20, 0 }, false, {} },
        { "one character", { page.location + 20, 1 }, false, {} },
        { "two characters", { page.location + 20, 2 }, true, { page.location + 20, 2 } },
        { "running off the page's end is cut there", { page.end() - 5, 100 }, true, { page.end() - 5, 5 } },
        { "before the page", { 0, 1 }, false, {} },
        { "after the page", { page.end() + 10, 20 }, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new selection for each row, as one left standing by the row before could decide the
        // outcome.
        PageSelection selection(m_host);
        selection.selectTextWithRange(c.range);
        EXPECT_EQ(selection.isSelectionActive(), c.selects);
        if (c.selects)
            EXPECT_EQ(selection.textSelectionRange(), c.expected);
        else
            EXPECT_EQ(selection.textSelectionRange().location, long(fnd::NSNotFound));
    }
}

TEST_F(PageSelectionTest, DraggingTheEndMarkerTwoLinesDownExtendsTheSelection)
{
    const txt::Range word = wordAfter(m_host.page->rangeInChapter().location + 40, 5);
    PageSelection selection(m_host);
    selection.selectTextWithRange(word);
    ASSERT_TRUE(selection.isSelectionActive());
    const double s = m_host.geometry.scale;
    // The marker's rectangle is in text coordinates and touches are in page coordinates, so it is
    // converted before a finger is put on its middle.
    const gfx::Rect handle = selection.convertTextRectToPageRect(selection.rightMarkerRect());
    ASSERT_TRUE(selection.touchesBegan({ handle.midX(), handle.midY() }));
    // 2 stands for the end marker and 1 for the start marker.
    EXPECT_EQ(selection.marker(), 2);
    EXPECT_EQ(m_host.paused, 1);
    const gfx::Rect line = selection.menuOrigin();
    // Page y grows downwards, so adding two line heights goes two lines down. The 4 more keep the
    // point off the exact middle of the line.
    const gfx::Point target(handle.midX(), line.midY() + 2 * line.height() + 4 * s);
    selection.touchesMoved(target);
    EXPECT_TRUE(selection.isDraggingMarker());
    // Read before the finger lifts: the magnifier needs a rectangle with some height while the
    // marker is being dragged.
    EXPECT_GT(selection.magnifyingRect().height(), 0);
    selection.touchesEnded();
    EXPECT_EQ(m_host.paused, 0);
    EXPECT_FALSE(selection.isDraggingMarker());
    const txt::Range r = selection.textSelectionRange();
    EXPECT_EQ(r.location, word.location);
    EXPECT_GT(r.end(), word.end() + 40);
    // The rest of the word's line, the full line below it and the beginning of the line under the
    // finger.
    EXPECT_EQ(selection.selectedRange()->count(), 3u);
    // Selecting and dragging together show the menu once, not once for each step.
    EXPECT_EQ(m_host.textMenus.size(), 1u);
}

// The start marker is taken two lines below the word, past the end marker. The selection has to
// survive the crossing and give back its ends in reading order, so that the range never gets a
// negative length.
TEST_F(PageSelectionTest, DraggingTheStartPastTheEndLeavesTheMarkersInOrder)
{
    const txt::Range word = wordAfter(m_host.page->rangeInChapter().location + 40, 5);
    PageSelection selection(m_host);
    selection.selectTextWithRange(word);
    const gfx::Rect handle = selection.convertTextRectToPageRect(selection.leftMarkerRect());
    ASSERT_TRUE(selection.touchesBegan({ handle.midX(), handle.midY() }));
    EXPECT_EQ(selection.marker(), 1);
    const gfx::Rect line = selection.menuOrigin();
    selection.touchesMoved({ line.midX(), line.midY() + 2 * line.height() });
    selection.touchesEnded();
    ASSERT_TRUE(selection.isSelectionActive());
    EXPECT_GE(selection.textSelectionRange().location, word.location + 1);
    const gfx::Point left = selection.leftMarker();
    const gfx::Point right = selection.rightMarker();
    // Marker positions count y upwards, so the earlier marker is the higher one, or the one
    // further left when both are on the same line.
    EXPECT_TRUE(left.y > right.y || (left.y == right.y && left.x <= right.x)) << "the start comes first again";
}

// The handle can be caught from well outside its drawn shape: 40 and 49 pixels to the left of its
// middle still grab it, 60 do not. Each offset gets a new selection, because a successful touch
// leaves its marker held.
TEST_F(PageSelectionTest, GrabbingTheStartHandleReachesFiftyPixelsAside)
{
    const txt::Range word = wordAfter(m_host.page->rangeInChapter().location + 40, 5);
    struct Case {
        double dx;
        bool grabs;
    } const cases[] = { { -40, true }, { -49, true }, { -60, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        PageSelection selection(m_host);
        selection.selectTextWithRange(word);
        const gfx::Rect handle = selection.convertTextRectToPageRect(selection.leftMarkerRect());
        EXPECT_EQ(selection.touchesBegan({ handle.midX() + c.dx, handle.midY() }), c.grabs);
    }
}

TEST_F(PageSelectionTest, NothingIsSelectedOnAPageWhoseFramesArePurged)
{
    const txt::Range word = wordAfter(m_host.page->rangeInChapter().location + 40, 5);
    // Worked out while the frames still exist, as purging takes away the rectangles the point is
    // found from.
    const gfx::Point point = pagePointOf(word.location + 1, 1);
    m_host.page->purgeFrames();
    PageSelection selection(m_host);
    selection.longTapAtPoint(point);
    EXPECT_FALSE(selection.isSelectionActive());
    // Selecting by range needs no touch point but does need frames, so it is refused as well, and
    // neither way may show a menu.
    selection.selectTextWithRange(word);
    EXPECT_FALSE(selection.isSelectionActive());
    EXPECT_TRUE(m_host.textMenus.empty());
}

TEST_F(PageSelectionTest, TheLastWordOfThePageKeepsItsLastCharacter)
{
    // The page's last word, reached with a finger on it and the page's end: the range ends at the page's end
    // or at white space, never one short.
    const txt::Range page = m_host.page->rangeInChapter();
    // Steps back over trailing white space to one past the last visible character, then start
    // walks back to the white space before the word. Both stop at the page's start, so the index
    // of the character before never leaves the page.
    long end = page.end();
    while (end > page.location && fnd::isWhitespaceOrNewline(m_text[size_t(end - 1)])) --end;
    long start = end;
    while (start > page.location && !fnd::isWhitespaceOrNewline(m_text[size_t(start - 1)])) --start;
    ASSERT_GT(end - start, 1);
    PageSelection selection(m_host);
    // The second finger has no point, only the flag that puts it at the page's end. The first is
    // on the middle of the word, so the selection has to find the word's start by itself.
    selection.twoFingerTapAtPoint({ pagePointOf(start + (end - start) / 2, 1) }, { {}, true });
    ASSERT_TRUE(selection.isSelectionActive());
    const txt::Range r = selection.textSelectionRange();
    EXPECT_EQ(r.location, start);
    EXPECT_EQ(r.end(), end) << fnd::toUtf8(selected(selection));
}
