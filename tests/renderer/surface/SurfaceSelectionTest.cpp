// Selecting on the reading surface with real touches: a long press selects a word under the text menu, the end
// marker drags under the loupe, copy reaches the pasteboard; notes under their menu; the search hit's tint; and
// the edit menu's guards. Frames are written for both scales.
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubImage.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/epubSearchResult.h"
#include "foundation/AppHome.h"
#include "foundation/Date.h"
#include "foundation/Range.h"
#include "foundation/Text.h"
#include "renderer/magnifier/EMEAGLMagnifyingGlassTexture.h"
#include "renderer/magnifier/MagnifierGeometry.h"
#include "renderer/support/RendererTestSupport.h"
#include "renderer/textgeometry/FrameRects.h"
#include "text/AttributedString.h"
#include "ui/presentation/MenuController.h"
#include "ui/textinput/Pasteboard.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// Fixture that puts a book on a simulated screen and lets tests work it with touches. A test calls
// show first, which builds driver, book and surface and sets m_sheet and m_text; the other helpers
// read these. The path from text to touch runs from a character range in the chapter, through the
// rectangles of the page's frames, to a point in the window. Results are then read back from the
// menu, the pasteboard, the recorded delegate calls or the pixels of the frame.
class SurfaceSelectionTest : public RendererTest {
protected:
    // The surface at the sample book's second page (running text) on a phone of `scale`.
    void show(double scale, const std::string& book = sampleBookPath(), int pageInBook = 2,
        ui::DeviceProfile profile = ui::DeviceProfile(), double fontSize = 16)
    {
        // show runs many times in one test, so the old surface goes first: it was built on the
        // driver and must not outlive it. TearDown keeps the same order.
        m_surface.reset();
        m_driver.reset();
        // A phone profile is replaced by a plain phone of `scale`, so an orientation passed with a
        // phone is lost. A tablet profile is kept as given and `scale` is not applied to it; the
        // caller has to build it with the same scale.
        if (profile.idiom == ui::UserInterfaceIdiom::Phone) profile = ui::DeviceProfile::phone(scale);
        m_driver = std::make_unique<ui::TestDriver>(profile);
        m_book = openBook(book);
        ASSERT_TRUE(m_book.book);
        m_surface
            = std::make_unique<ShownSurface>(*m_driver, m_book, &m_delegate, ShownSurface::Wait::ForLoading, fontSize);
        ASSERT_TRUE(m_surface->ok());
        m_surface->goToPage(pageInBook);
        // In mode 1, two pages side by side, the helpers work on the left page unless given
        // another sheet. A test that turns pages sets m_sheet again itself.
        m_sheet = view().mode() == 1 ? view().leftPage() : view().middlePage();
        ASSERT_TRUE(m_sheet && m_sheet->activeIPadPage());
        // The text of the whole chapter, not of the page, so that locations from rangeInChapter
        // index it directly. It is set only here: after turning into another chapter,
        // wideWordAfter and chapterText would still read the old chapter's text.
        m_text = m_sheet->activeIPadPage()->chapter()->sourceText()->string();
    }
    void TearDown() override
    {
        m_surface.reset();
        m_driver.reset();
        RendererTest::TearDown();
    }
    EMEAGLBookView& view() { return m_surface->view(); }

    // The window point in the middle of the characters [location, location + length).
    gfx::Point windowPointOf(long location, long length = 1, EMEAGLPageView* sheet = nullptr)
    {
        // Characters without a rectangle fail the test here, but the caller still gets a default
        // point and runs on. Use shownPointOf where a missing rectangle is a normal answer.
        if (const std::optional<gfx::Point> point = shownPointOf(location, length, sheet)) return *point;
        ADD_FAILURE() << "no rectangle for " << location;
        return {};
    }
    // The same, none when the characters take no room on the page (white space at a line's end).
    std::optional<gfx::Point> shownPointOf(long location, long length = 1, EMEAGLPageView* sheet = nullptr)
    {
        if (!sheet) sheet = m_sheet;
        const DIZIdaPageRef page = sheet->activeIPadPage();
        // Frames that hold nothing of the range give null and are passed over; the first that has
        // rectangles decides. Only its first rectangle counts, so a range that wraps onto a second
        // line gives the middle of its part on the first line.
        for (const QVFrameRef& frame : *page->frames()) {
            if (CGRectPathRef path = frameRectsForRange(frame, location, length)) {
                const gfx::Rect onPage = sheet->selection().convertTextRectToPageRect(path->rects().front());
                const gfx::Rect inView = view().convertPageRect(onPage, sheet);
                // Page and view rectangles are in pixels, while convertPointToView and the
                // driver's touches take points. At scale 2 a middle at pixel 300 becomes point
                // 150.
                const double s = screenScale();
                return view().convertPointToView({ inView.midX() / s, inView.midY() / s }, nullptr);
            }
        }
        return std::nullopt;
    }
    static bool isLatinLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    // The range stops before the Arabic vowel marks, which begin at 0x064B. A word written with
    // such marks therefore ends at the first of them for wideWordAfter, finds no white space there
    // and is passed over.
    static bool isArabicLetter(char16_t c) { return c >= 0x0621 && c <= 0x064A; }
    static bool isHebrewLetter(char16_t c) { return c >= 0x05D0 && c <= 0x05EA; }
    // The first all-letter word of the page at or after `from` whose rectangle is wider than `minWidth` points.
    txt::Range wideWordAfter(
        long from, double minWidth, EMEAGLPageView* sheet = nullptr, bool (*isLetter)(char16_t) = isLatinLetter)
    {
        // The search works on m_text whichever sheet is given, so another sheet must show a page
        // of the same chapter as the one show opened.
        if (!sheet) sheet = m_sheet;
        const txt::Range page = sheet->activeIPadPage()->rangeInChapter();
        long i = std::max(from, page.location);
        // From the start of the next word.
        while (i > page.location && i < page.end() && isLetter(m_text[size_t(i - 1)])) ++i;
        // Each turn skips to the next letter, runs to the end of that word and either returns it
        // or goes on behind it. The scan moves only forward, so the word returned never starts
        // before `from`.
        while (i < page.end()) {
            while (i < page.end() && !isLetter(m_text[size_t(i)])) ++i;
            long j = i;
            while (j < page.end() && isLetter(m_text[size_t(j)])) ++j;
            // White space must follow directly, within the page: "house," is passed over because
            // of the comma, and so is a word that touches the page's end and might go on overleaf.
            // Words of three letters or fewer are too short.
            if (j < page.end() && fnd::isWhitespaceOrNewline(m_text[size_t(j)]) && j - i > 3) {
                // The width is taken between the middles of the first and last letters, so the
                // word really drawn is a little wider. The absolute value makes it work for
                // right-to-left words, whose last letter has the smaller x.
                const double width = std::abs(windowPointOf(j - 1, 1, sheet).x - windowPointOf(i, 1, sheet).x);
                // Equal heights rule out a word broken over two lines, which could pass the width
                // test with its ends far apart.
                if (width > minWidth && windowPointOf(i, 1, sheet).y == windowPointOf(j - 1, 1, sheet).y)
                    return { i, j - i };
            }
            i = j;
        }
        // No word is told by the location NSNotFound. Callers check it before using the range,
        // since the location is no index into m_text.
        return { long(fnd::NSNotFound), 0 };
    }
    // A word as wideWordAfter finds it whose middle lies in the middle third of the window's width, on a line that
    // goes on for `room` characters before and after it.
    txt::Range wordMidLine(double minWidth, bool (*isLetter)(char16_t), long room = 30)
    {
        const txt::Range page = m_sheet->activeIPadPage()->rangeInChapter();
        const double width = m_driver->window().bounds().width();
        // Starting `room` characters into the page keeps word.location - room on the page, because
        // wideWordAfter returns no word that begins before `from`.
        for (long from = page.location + room; from < page.end() - room;) {
            const txt::Range word = wideWordAfter(from, minWidth, nullptr, isLetter);
            // Once a word ends too close to the page's end, the later ones end closer still, so
            // the search stops instead of trying them.
            if (word.location == long(fnd::NSNotFound) || word.end() + room >= page.end()) break;
            const gfx::Point first = windowPointOf(word.location);
            const double middle = (first.x + windowPointOf(word.end() - 1).x) / 2;
            // These two characters may be white space at a line's end, which has no rectangle.
            // shownPointOf makes that a reason to try the next word; windowPointOf would fail the
            // test.
            const std::optional<gfx::Point> before = shownPointOf(word.location - room),
                                            after = shownPointOf(word.end() + room);
            if (middle > width / 3 && middle < 2 * width / 3 && before && before->y == first.y && after
                && after->y == first.y)
                return word;
            from = word.end();
        }
        return { long(fnd::NSNotFound), 0 };
    }
    // A marker's handle in window points.
    gfx::Rect handleInWindow(const gfx::Rect& textRect)
    {
        // Same way as in shownPointOf, from text to page to view to window, but the whole
        // rectangle is kept. Its size is divided by the scale along with its origin, as both are
        // pixels until then.
        const double scale = screenScale();
        const gfx::Rect inView
            = view().convertPageRect(m_sheet->selection().convertTextRectToPageRect(textRect), m_sheet);
        return view().convertRectToView(
            { inView.x() / scale, inView.y() / scale, inView.width() / scale, inView.height() / scale }, nullptr);
    }
    // Where the shown sheet puts the loupe: the sheet's margins and page, and the loupe texture's measures.
    MagnifierPlacement magnifierPlacement() const
    {
        // Together with the selection's magnifying rectangle this is the input of
        // MagnifierGeometry::make, which tells the loupe tests where the loupe stands, which part
        // of it shows the page and which part of the page it shows. The values are read at the
        // call, so call it in the state whose frame is to be checked.
        MagnifierPlacement placement;
        placement.leftMargin = m_sheet->layout().leftMargin;
        placement.topMargin = m_sheet->layout().topMargin;
        placement.pageOrigin = m_sheet->pageOrigin();
        placement.pageWidth = m_sheet->pageRect().width();
        placement.activeSide = m_sheet->activeSide();
        placement.contentSize = EMEAGLMagnifyingGlassTexture::contentSize();
        placement.contentOffset = EMEAGLMagnifyingGlassTexture::contentOffset();
        placement.preferedSize = EMEAGLMagnifyingGlassTexture::sharedTexture().preferedSize();
        return placement;
    }
    // A finger on the end marker moved two lines down and lifted there.
    void dragEndMarkerTwoLinesDown()
    {
        // The starting point and the line height are taken before the finger goes down, so the
        // path of the drag does not depend on how the selection changes under it. A selection must
        // already stand, since its right marker is the handle that is caught.
        const double scale = screenScale();
        const PageSelection& selection = m_sheet->selection();
        const gfx::Rect handle
            = view().convertPageRect(selection.convertTextRectToPageRect(selection.rightMarkerRect()), m_sheet);
        const gfx::Point from = view().convertPointToView({ handle.midX() / scale, handle.midY() / scale }, nullptr);
        // The height kept in menuOrigin serves as the height of one line. It is in pixels and the
        // touches are in points, hence the division.
        const double line = selection.menuOrigin().height() / scale;
        m_driver->touchDown(from);
        // Four equal moves that end 2 points beyond two full lines. With lines of 20 points the
        // way is 42, and the finger passes 10.5, 21, 31.5 and 42 points below its start.
        for (int step = 1; step <= 4; ++step) m_driver->touchMove({ from.x, from.y + (2 * line + 2) * step / 4 });
        m_driver->touchUp();
    }
    std::string chapterText(txt::Range r) const
    {
        // The range counts UTF-16 units of the chapter. Rule out a range that was not found first:
        // substr throws when the start lies beyond the end of the text.
        return fnd::toUtf8(m_text.substr(size_t(r.location), size_t(r.length)));
    }

    // Members are destroyed from the last to the first, so the surface goes before the delegate,
    // book and driver it was given. Keep m_surface declared after them.
    std::unique_ptr<ui::TestDriver> m_driver;
    RecordingDelegate m_delegate;
    OpenBook m_book;
    std::unique_ptr<ShownSurface> m_surface;
    // Borrowed from the view, not owned. It is stale as soon as m_surface is reset, until show
    // sets it again.
    EMEAGLPageView* m_sheet = nullptr;
    std::u16string m_text;
};

} // namespace

// Runs the whole path of a text selection in one go at both scales: press, menu, drag under the
// loupe, lift, copy. The steps build on one another, as the range the drag leaves is the one the
// copy is compared with.
TEST_F(SurfaceSelectionTest, LongPressSelectsAWordDragExtendsItAndCopyPutsItOnThePasteboard)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        show(scale);
        const txt::Range word = wideWordAfter(m_sheet->activeIPadPage()->rangeInChapter().location + 30, 30);
        ASSERT_NE(word.location, long(fnd::NSNotFound));

        // The finger goes on the middle character: for a word at 130 with 7 letters that is 133.
        // The selection must then be exactly the word, without the space after it.
        m_driver->longPress(windowPointOf(word.location + word.length / 2));
        EXPECT_EQ(view().menu().selectedRange(), word);
        EXPECT_EQ(fnd::toUtf8(view().selectedText()), chapterText(word));
        const auto menu = m_driver->visibleMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->titles, (std::vector<std::string> { "Copy", "Add Note", "Share", "Translate" }));
        EXPECT_TRUE(view().isFirstResponder());
        // Once faded in, the menu's dark bar stands over the word.
        m_driver->advance(0.3);
        EXPECT_TRUE(m_driver->snapshot(artifact("selection-menu-" + std::to_string(int(scale)) + "x.png")));
        EXPECT_LT(m_driver->pixelAt({ menu->frame.minX() + 4, menu->frame.midY() })[0], 60);
        // Window y grows downwards, so a bottom edge at or above the target's top edge means that
        // the menu covers no part of the word.
        EXPECT_LE(menu->frame.maxY(), menu->targetRect.minY());

        // The end marker dragged two lines down, the loupe shown while the finger is down.
        const PageSelection& selection = m_sheet->selection();
        // The drag is written out here instead of calling dragEndMarkerTwoLinesDown, because the
        // checks on the loupe and the hidden menu have to run between the last move and the lift.
        const gfx::Rect handle
            = view().convertPageRect(selection.convertTextRectToPageRect(selection.rightMarkerRect()), m_sheet);
        const gfx::Point from = view().convertPointToView({ handle.midX() / scale, handle.midY() / scale }, nullptr);
        const double line = selection.menuOrigin().height() / scale;
        const gfx::Point to(from.x, from.y + 2 * line + 2);
        m_driver->touchDown(from);
        for (int step = 1; step <= 4; ++step) m_driver->touchMove({ from.x, from.y + (to.y - from.y) * step / 4 });
        EXPECT_TRUE(m_sheet->isDraggingMarker());
        EXPECT_FALSE(m_driver->visibleMenu()) << "the menu hides while a marker is dragged";
        EXPECT_TRUE(m_driver->snapshot(artifact("selection-loupe-" + std::to_string(int(scale)) + "x.png")));
        m_driver->touchUp();
        const txt::Range extended = view().menu().selectedRange();
        EXPECT_EQ(extended.location, word.location);
        // Going down two lines adds about two lines of characters. The margin of 20 proves that
        // the end moved by more than a word or so without tying the test to the line breaks.
        EXPECT_GT(extended.end(), word.end() + 20);
        ASSERT_TRUE(m_driver->visibleMenu()) << "the menu comes back when the finger lifts";

        ASSERT_TRUE(m_driver->pressMenuItem("Copy"));
        EXPECT_EQ(m_driver->pasteboardString(), chapterText(extended));
        EXPECT_FALSE(m_sheet->isSelectionActive());
        EXPECT_FALSE(m_driver->visibleMenu());
    }
}

// The note is put straight on the page, with no store behind it. The test follows it from the tap
// to the menu for notes, then checks that Edit and Delete hand the same note to the delegate.
TEST_F(SurfaceSelectionTest, ANoteTapShowsItsMenuAndDeleteRemovesIt)
{
    show(1);
    const DIZIdaPageRef page = m_sheet->activeIPadPage();
    const txt::Range range(page->rangeInChapter().location + 50, 30);
    auto note = epubLocalNote::initWithChapter(
        *page->chapter(), range, fnd::Date(), std::string("a comment"), gfx::Color(1, 0.8, 0.2, 0.4));
    // Setting marks on the page does not go through the view, so a repaint is asked for by hand
    // before the tap.
    page->setMarks({}, { note });
    view().repaint();

    m_driver->tap(windowPointOf(range.location + 10));
    m_driver->advance(0.5);
    const auto menu = m_driver->visibleMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titles, (std::vector<std::string> { "Copy", "Edit", "Delete" }));
    // The menu's actions for notes work on this pending note, while the selected range is set to
    // the whole note, not to the word that was tapped.
    EXPECT_EQ(view().pendingNote(), note);
    EXPECT_EQ(view().menu().selectedRange(), range);

    ASSERT_TRUE(m_driver->pressMenuItem("Edit"));
    ASSERT_FALSE(m_delegate.calls.empty());
    EXPECT_EQ(m_delegate.calls.back().name, "customizeNote");
    EXPECT_EQ(m_delegate.calls.back().mark, note);
    EXPECT_EQ(m_delegate.calls.back().range, range);
    EXPECT_TRUE(m_sheet->isSelectionActive()) << "edit keeps the selection";

    // Called directly, as pressing Edit has used up the menu. It still has a note to act on
    // because Edit leaves the selection standing; Delete, in contrast, drops it.
    view().menu().removeNote();
    EXPECT_EQ(m_delegate.calls.back().name, "removeMark");
    EXPECT_EQ(m_delegate.calls.back().mark, note);
    EXPECT_FALSE(m_sheet->isSelectionActive());
}

TEST_F(SurfaceSelectionTest, ActionsWithNothingToActOnLeaveThingsAlone)
{
    show(1);
    m_driver->clearPasteboard();
    // A known string is put there so that both a stray write and a stray clearing by the copy
    // actions would show.
    ui::Pasteboard::generalPasteboard().setString("kept");
    view().menu().mycopy();
    EXPECT_EQ(m_driver->pasteboardString(), "kept") << "copy without a selection";
    // Counting calls, instead of looking at the last one, also works while the delegate has
    // recorded nothing yet.
    const size_t calls = m_delegate.calls.size();
    view().menu().removeNote();
    EXPECT_EQ(m_delegate.calls.size(), calls) << "delete without a note";
    view().menu().imageCopy();
    view().menu().imageSave();
    EXPECT_EQ(m_driver->pasteboardString(), "kept");
    EXPECT_TRUE(m_driver->savedPhotos().empty());
}

TEST_F(SurfaceSelectionTest, ShareAndTranslateCarryTheSelectedTextAndTheSelectionStays)
{
    show(1);
    const txt::Range range(m_sheet->activeIPadPage()->rangeInChapter().location + 20, 25);
    m_sheet->selectTextWithRange(range);
    // The text is selected by range and the action run by its name, so this test depends neither
    // on a gesture nor on a visible menu. The result tells whether the name led to an action, as
    // the last check shows with one that does not.
    ASSERT_TRUE(view().performMenuAction("textShare"));
    ASSERT_EQ(m_delegate.calls.back().name, "shareText");
    EXPECT_EQ(m_delegate.calls.back().text, chapterText(range));
    EXPECT_EQ(m_delegate.calls.back().book, m_book.book);
    ASSERT_TRUE(view().performMenuAction("translate"));
    EXPECT_EQ(m_delegate.calls.back().name, "translate");
    EXPECT_EQ(m_delegate.calls.back().text, chapterText(range));
    EXPECT_TRUE(m_sheet->isSelectionActive());
    EXPECT_FALSE(view().performMenuAction("lookupDict")) << "no item leads to the dictionary";
}

// Compares one spot of the page before and after the hit is set, then moves the hit to another
// chapter and expects the very same pixel as at the start.
TEST_F(SurfaceSelectionTest, TheSearchHitIsTintedYellowOnItsPageOnly)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        show(scale);
        const DIZIdaPageRef page = m_sheet->activeIPadPage();
        const txt::Range word = wideWordAfter(page->rangeInChapter().location + 30, 30);
        const gfx::Point probe = windowPointOf(word.location + 1);
        // Three points below the middle of the word's second letter. The same point is read three
        // times, so whatever ink lies there is the same in each reading and only the tint can make
        // a difference.
        const gfx::Point below(probe.x, probe.y + 3);
        const auto before = m_driver->pixelAt(below);
        auto hit = epubSearchResult::initWithChapter(
            *page->chapter(), size_t(word.location), m_text.substr(size_t(word.location), size_t(word.length)));
        view().setSearchResult(hit);
        m_driver->runPending();
        const auto after = m_driver->pixelAt(below);
        EXPECT_TRUE(m_driver->snapshot(artifact("search-hit-" + std::to_string(int(scale)) + "x.png")));
        // Yellow takes away blue and leaves red. On white paper blue has to fall from 255 to below
        // 235, while red may move by at most 12. The sum is computed as int, so it cannot wrap at
        // 255.
        EXPECT_LT(after[2] + 20, before[2]) << "blue falls under the yellow tint";
        EXPECT_NEAR(after[0], before[0], 12);

        // The same range in another chapter tints nothing here.
        auto elsewhere = std::make_shared<epubContentsElement>(*hit->chapterDescription());
        // A copy of the description gets the new read order, so the one the hit held until now
        // stays as it was. The location and the text of the hit do not change: only the chapter
        // can keep the tint away.
        elsewhere->setReadOrder(hit->chapterDescription()->readOrder() + 1);
        hit->setChapterDescription(elsewhere);
        // The hit is the same object as before, changed in place. Null goes in between, so the
        // second call is a change even to a view that compares pointers.
        view().setSearchResult(nullptr);
        view().setSearchResult(hit);
        m_driver->runPending();
        EXPECT_EQ(m_driver->pixelAt(below), before);
    }
}

// The same path as in the sample book, on real books with their own styles and line breaks. Here
// the drag needs no checks on the way, so the helper does it.
TEST_F(SurfaceSelectionTest, CorpusBooksLongPressAWideWordDragItsEndAndCopyIt)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const char* name : { "war-and-peace-1.epub", "moby-dick-epub2.epub" })
        for (double scale : { 1.0, 2.0 }) {
            SCOPED_TRACE(std::string(name) + " at scale " + std::to_string(scale));
            show(scale, corpusDir() + "/epub/" + name, 6);
            // The word is at least 30 points wide: the press probes 15 points on each side of the finger.
            const txt::Range word = wideWordAfter(m_sheet->activeIPadPage()->rangeInChapter().location, 32);
            ASSERT_NE(word.location, long(fnd::NSNotFound));
            m_driver->longPress(windowPointOf(word.location + word.length / 2));
            EXPECT_EQ(view().menu().selectedRange(), word) << fnd::toUtf8(view().selectedText());
            ASSERT_TRUE(m_driver->visibleMenu());
            EXPECT_EQ(m_driver->visibleMenu()->titles.size(), 4u);
            dragEndMarkerTwoLinesDown();
            const txt::Range extended = view().menu().selectedRange();
            EXPECT_EQ(extended.location, word.location);
            EXPECT_GT(extended.end(), word.end() + 20);
            const auto menu = m_driver->visibleMenu();
            ASSERT_TRUE(menu);
            // Pressed by the title the menu itself gives for its first item; the pasteboard check
            // that follows proves that this item is the copy.
            ASSERT_TRUE(m_driver->pressMenuItem(menu->titles.front()));
            EXPECT_EQ(m_driver->pasteboardString(), chapterText(extended));
            // After the copy no range is selected, which shows in its location being NSNotFound.
            EXPECT_FALSE(view().menu().selectedRange().location != long(fnd::NSNotFound));
        }
}

// Right-to-left text: a long press selects the Arabic word under the finger, and the tint covers its glyphs,
// wherever the line puts them; the characters after it on the line, to its left, stay clear.
TEST_F(SurfaceSelectionTest, AnArabicWordHeldIsTintedOverItsGlyphs)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        show(scale, corpusDir() + "/epub/regime-anticancer-arabic.epub", 4);
        const txt::Range word
            = wideWordAfter(m_sheet->activeIPadPage()->rangeInChapter().location + 40, 30, nullptr, isArabicLetter);
        ASSERT_NE(word.location, long(fnd::NSNotFound));
        const gfx::Point first = windowPointOf(word.location), last = windowPointOf(word.end() - 1);
        // The line shows the first letter furthest right. The scans below run from last.x to
        // first.x and would take no sample at all if the order were the other way.
        ASSERT_GT(first.x, last.x) << "the word runs right to left";
        // Paper and ink are grey, with blue equal to red, so neither counts. White gives 255 >
        // 275, which is false; a bluish 200, 220, 255 gives 255 > 220, which is true.
        const auto tinted = [](const std::array<uint8_t, 4>& c) { return c[2] > c[0] + 20; };
        const auto countTinted = [&](double x0, double x1, double y) {
            int count = 0, all = 0;
            // One sample for each pixel of the frame: the step is 1 point at scale 1 and half a
            // point at scale 2, so a stretch of 30 points gives about 31 or 61 samples.
            for (double x = x0; x <= x1; x += 1 / scale, ++all)
                if (tinted(m_driver->pixelAt({ x, y }))) ++count;
            return std::pair(count, all);
        };
        // Just inside the word's first and last letters, at the middle of the line.
        const double y = first.y;
        // Without this, a colour already on the page would pass for the tint after the press.
        ASSERT_EQ(countTinted(last.x, first.x, y).first, 0) << "nothing tinted before the press";

        m_driver->longPress(windowPointOf(word.location + word.length / 2));
        EXPECT_EQ(view().menu().selectedRange(), word) << fnd::toUtf8(view().selectedText());
        EXPECT_EQ(fnd::toUtf8(view().selectedText()), chapterText(word)) << "copy takes the word";
        m_driver->runPending();
        EXPECT_TRUE(m_driver->snapshot(artifact("selection-arabic-" + std::to_string(int(scale)) + "x")));
        const auto [inWord, across] = countTinted(last.x, first.x, y);
        // Integer arithmetic: of 61 samples at least 55 must be tinted. The tenth left over allows
        // for pixels where the ink hides the difference between blue and red.
        EXPECT_GT(inWord, across * 9 / 10) << inWord << " of " << across << " tinted";
        // The next word of the line lies to the left, past the space.
        const double gap = 12;
        // The strip runs from 48 to 12 points left of the middle of the last letter. The 12 points
        // leave room for the other half of that letter, which is tinted, and one stray pixel is
        // let through.
        EXPECT_LT(countTinted(last.x - 4 * gap, last.x - gap, y).first, 2) << "the tint stops at the word";
    }
}

// A held word's handles stand at its two ends as the line shows them, and a handle dragged outward grows the
// selection on its own side of the word, which stays selected: in a right-to-left line the right-hand handle is
// the start and the left-hand one the end. The tint shows it; frames before and after each drag are written.
TEST_F(SurfaceSelectionTest, AHandleDraggedOutwardGrowsTheSelectionOnItsSideAndKeepsTheWordHeld)
{
    // The written books lie in this directory, so it has to live until the last case has been
    // shown.
    TempDir books;
    struct Case {
        std::string name;
        std::string path;
        int page;
        bool (*isLetter)(char16_t);
        bool rightToLeft;
    };
    std::vector<Case> cases { { "english", writeRunningTextBook(books.path(), Script::Latin), 2, isLatinLetter, false },
        { "hebrew", writeRunningTextBook(books.path(), Script::Hebrew), 2, isHebrewLetter, true } };
    // The corpus book is an extra case here. Without the corpus the two written books still run,
    // and a line of output tells what was left out.
    if (!corpusDir().empty())
        cases.push_back({ "israelsailing", corpusDir() + "/epub/israelsailing.epub", 4, isHebrewLetter, true });
    else
        std::cout << "the book corpus is absent: israelsailing is not tried\n";
    const auto tinted = [](const std::array<uint8_t, 4>& c) { return c[2] > c[0] + 20; };
    // Two or three books, two scales and two handles make 8 or 12 rounds. Each starts with show,
    // so no selection is carried over from the drag before.
    for (const Case& c : cases)
        for (const double scale : { 1.0, 2.0 })
            for (const bool leftHandle : { true, false }) {
                const std::string name
                    = c.name + (leftHandle ? "-left" : "-right") + "-handle-" + std::to_string(int(scale)) + "x";
                SCOPED_TRACE(name);
                // The tablet gives the handle room for its 130 points. In a window 768 points
                // wide, wordMidLine takes words whose middle lies between 256 and 512, so there is
                // way to go on both sides.
                show(scale, c.path, c.page, ui::DeviceProfile::pad(scale));
                const txt::Range word = wordMidLine(32, c.isLetter);
                ASSERT_NE(word.location, long(fnd::NSNotFound));
                const gfx::Point first = windowPointOf(word.location), last = windowPointOf(word.end() - 1);
                // Proves that the book really runs in the direction the case claims, since the
                // expectations about start and end below all rest on it.
                ASSERT_EQ(first.x > last.x, c.rightToLeft);
                m_driver->longPress(windowPointOf(word.location + word.length / 2));
                ASSERT_EQ(view().menu().selectedRange(), word) << fnd::toUtf8(view().selectedText());
                m_driver->runPending();
                EXPECT_TRUE(m_driver->snapshot(artifact(name + "-held")));

                // A handle at each end of the word as the line shows it.
                const PageSelection& selection = m_sheet->selection();
                // The left marker is the start of the range in the text and the right one its end,
                // whatever side of the screen they stand on. In Hebrew the start handle is
                // therefore the one further right.
                const gfx::Rect start = handleInWindow(selection.leftMarkerRect());
                const gfx::Rect end = handleInWindow(selection.rightMarkerRect());
                EXPECT_EQ(start.midX() > end.midX(), c.rightToLeft) << "the start handle on the line's start side";
                // From here on the handles are named by their place on the screen, so the drag and
                // the checks are the same for both directions.
                const gfx::Rect& onLeft = start.midX() < end.midX() ? start : end;
                const gfx::Rect& onRight = start.midX() < end.midX() ? end : start;
                const double wordLeft = std::min(first.x, last.x), wordRight = std::max(first.x, last.x);
                // wordLeft and wordRight are the middles of the outer letters, not their edges.
                // The 15 points allowed therefore include half a letter as well as the distance of
                // the handle from the word.
                EXPECT_LT(onLeft.midX(), wordLeft);
                EXPECT_GT(onLeft.midX(), wordLeft - 15);
                EXPECT_GT(onRight.midX(), wordRight);
                EXPECT_LT(onRight.midX(), wordRight + 15);

                // The handle dragged 130 points outward along the line, and lifted.
                const gfx::Rect& handle = leftHandle ? onLeft : onRight;
                const double out = leftHandle ? -130 : 130;
                // Taken at the handle's x but at the height of the line's middle, so the finger
                // stays on this line and the selection cannot grow into another one.
                const gfx::Point from(handle.midX(), first.y);
                m_driver->touchDown(from);
                // Five moves of 26 points: 26, 52, 78, 104 and 130 points away from the handle.
                for (int step = 1; step <= 5; ++step) m_driver->touchMove({ from.x + out * step / 5, from.y });
                ASSERT_TRUE(m_sheet->isDraggingMarker());
                m_driver->touchUp();
                m_driver->runPending();
                EXPECT_TRUE(m_driver->snapshot(artifact(name + "-dragged")));

                const txt::Range grown = view().menu().selectedRange();
                // Both ends are checked, because a handle that crossed to the other end, or a
                // selection begun anew at the finger, would leave part of the word out.
                EXPECT_LE(grown.location, word.location)
                    << "the word held stays: " << fnd::toUtf8(view().selectedText());
                EXPECT_GE(grown.end(), word.end()) << "the word held stays: " << fnd::toUtf8(view().selectedText());
                // Grown at the word's end in the text when the handle went the line's way, at its start otherwise.
                const bool onward = leftHandle == c.rightToLeft;
                // Exactly one end may move by more than 10 characters. The left handle in English
                // gives onward = (true == false), so the start moves; in Hebrew it gives (true ==
                // true), so the end moves. For the right handle it is the other way round.
                EXPECT_EQ(grown.end() > word.end() + 10, onward) << fnd::toUtf8(view().selectedText());
                EXPECT_EQ(grown.location < word.location - 10, !onward) << fnd::toUtf8(view().selectedText());

                // On the screen: the word and the stretch the handle went over are tinted, the other side is not.
                const auto share = [&](double x0, double x1) {
                    int count = 0, all = 0;
                    for (double x = x0; x <= x1; x += 1 / scale, ++all)
                        if (tinted(m_driver->pixelAt({ x, first.y }))) ++count;
                    // A share instead of a count, so one limit serves stretches of different
                    // length and both scales. There is at least one sample, as the callers pass x0
                    // below x1.
                    return double(count) / all;
                };
                EXPECT_GT(share(wordLeft, wordRight), 0.9);
                // Of the 130 points dragged over, the strip from 20 to 110 is measured. This stays
                // clear of the outer letter at one end and of the finger's last place at the
                // other, where the tint ends at a character's edge.
                const double passed
                    = leftHandle ? share(wordLeft - 110, wordLeft - 20) : share(wordRight + 20, wordRight + 110);
                const double beyond
                    = leftHandle ? share(wordRight + 20, wordRight + 110) : share(wordLeft - 110, wordLeft - 20);
                EXPECT_GT(passed, 0.9);
                // The strip is 90 points long, about 91 samples at scale 1, so up to four stray
                // pixels are let through.
                EXPECT_LT(beyond, 0.05);
            }
}

// Two sheets hold one selection here. The test checks the part on each, then that copying and
// adding a note treat the two as one.
TEST_F(SurfaceSelectionTest, ATwoFingerTapAcrossTheSpineSelectsOnBothPages)
{
    show(1, sampleBookPath(), 2, ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), 40);
    ASSERT_EQ(view().mode(), 1);
    EMEAGLPageView* left = view().leftPage();
    EMEAGLPageView* right = view().rightPage();
    ASSERT_TRUE(left && right && left->activeIPadPage() && right->activeIPadPage());
    // Needed for more than the selection: wideWordAfter looks up the right page's letters in
    // m_text, which holds the chapter of the left page.
    ASSERT_EQ(left->activeIPadPage()->chapter(), right->activeIPadPage()->chapter()) << "one chapter over the spread";
    const txt::Range first = wideWordAfter(left->activeIPadPage()->rangeInChapter().location, 20, left);
    const txt::Range last = wideWordAfter(right->activeIPadPage()->rangeInChapter().location + 10, 20, right);
    ASSERT_NE(first.location, long(fnd::NSNotFound));
    ASSERT_NE(last.location, long(fnd::NSNotFound));

    // The fingers go on the second letter of the first word and the last but one of the last word.
    // The selection still has to take in both words whole, as the checks on the outer ends show.
    m_driver->twoFingerTap(windowPointOf(first.location + 1, 1, left), windowPointOf(last.end() - 2, 1, right));
    EXPECT_TRUE(left->isPartialSelection());
    EXPECT_TRUE(right->isPartialSelection());
    // The left page's part runs from the word to its page's end, the right one's from its page's start to the
    // word; the copy joins them as they stand.
    const txt::Range leftPart = left->selection().textSelectionRange();
    const txt::Range rightPart = right->selection().textSelectionRange();
    EXPECT_EQ(leftPart.location, first.location);
    EXPECT_EQ(rightPart.end(), last.end());
    // The parts may not overlap, but there may be a gap: characters between the two pages' ranges
    // belong to neither part.
    EXPECT_LE(leftPart.end(), rightPart.location);
    EXPECT_EQ(fnd::toUtf8(view().selectedText()), chapterText(leftPart) + chapterText(rightPart));
    // A note gets one unbroken range from the first word to the last, including anything between
    // the two parts, while the copy is the two parts put together.
    const txt::Range whole(first.location, last.end() - first.location);
    EXPECT_TRUE(m_driver->snapshot(artifact("selection-spread.png")));

    view().menu().addNote();
    ASSERT_FALSE(m_delegate.calls.empty());
    EXPECT_EQ(m_delegate.calls.back().name, "customizeNote");
    EXPECT_EQ(m_delegate.calls.back().range, whole);
    EXPECT_LT(m_delegate.calls.back().rect.x(), m_delegate.calls.back().bottomRect.x()) << "top on the left page";
    // Works after addNote because that leaves the selection standing. The copy then has to drop it
    // on both sheets, not only on the one last touched.
    view().menu().mycopy();
    EXPECT_EQ(m_driver->pasteboardString(), chapterText(leftPart) + chapterText(rightPart));
    EXPECT_FALSE(left->isSelectionActive() || right->isSelectionActive());
}

TEST_F(SurfaceSelectionTest, FootnoteLinksTakeTapsNearThemAndWinOverNotes)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        show(scale, corpusDir() + "/epub/wasteland.epub", 1);
        // The first page with a footnote link.
        for (int page = 2; page < 200 && m_sheet->activeIPadPage()->footnotes().empty(); ++page) {
            m_surface->goToPage(page);
            m_sheet = view().middlePage();
        }
        const DIZIdaPageRef page = m_sheet->activeIPadPage();
        ASSERT_FALSE(page->footnotes().empty());
        const auto& [range, target] = *page->footnotes().begin();
        CGRectPathRef rects;
        // The link lies in one of the page's frames; the first that gives rectangles for it is
        // kept.
        for (const QVFrameRef& frame : *page->frames())
            if (!rects) rects = frameRectsForRange(frame, range.location, range.length);
        ASSERT_TRUE(rects);
        const gfx::Rect link = m_sheet->selection().convertTextRectToPageRect(rects->rects().front());

        m_driver->tap(windowPointOf(range.location, range.length));
        m_driver->advance(0.5);
        ASSERT_FALSE(m_delegate.calls.empty());
        EXPECT_EQ(m_delegate.calls.back().name, "footnote");
        EXPECT_EQ(m_delegate.calls.back().text, target);
        const gfx::Rect inView = view().convertPageRect(link, m_sheet);
        // The delegate gets the rectangle in points of the view, while convertPageRect gives
        // pixels: a link 30 pixels wide at scale 2 is reported as 15.
        EXPECT_NEAR(m_delegate.calls.back().rect.width(), inView.width() / scale, 0.01);
        EXPECT_NEAR(m_delegate.calls.back().rect.x(), inView.x() / scale, 0.01);

        // The link takes taps beyond its right edge up to some distance between 20 and 30. The
        // offset is added to a rectangle on the page, so it counts page pixels and is the same
        // number at both scales.
        struct Case {
            double dx;
            bool taken;
        } const cases[] = { { 20, true }, { 30, false } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dx);
            // Emptied so that the footnote call of the tap before cannot be taken for an answer to
            // this one.
            m_delegate.calls.clear();
            m_sheet->tapAtPoint({ link.maxX() + c.dx, link.midY() });
            // A missed link may still lead to another call, so it is the name that counts, not
            // whether anything was recorded.
            EXPECT_EQ(!m_delegate.calls.empty() && m_delegate.calls.back().name == "footnote", c.taken);
        }

        // A note over the link: the link still wins.
        auto note = epubLocalNote::initWithChapter(*page->chapter(), { range.location, range.length + 5 }, fnd::Date(),
            std::nullopt, gfx::Color(1, 1, 0, 0.4));
        page->setMarks({}, { note });
        m_delegate.calls.clear();
        EXPECT_TRUE(m_sheet->tapAtPoint({ link.midX(), link.midY() }));
        ASSERT_FALSE(m_delegate.calls.empty());
        EXPECT_EQ(m_delegate.calls.back().name, "footnote");
        // The note must not even be remembered as pending, or a later menu action could work on it
        // though its menu was not shown.
        EXPECT_FALSE(view().pendingNote());
        page->setMarks({}, {});
    }
}

// Goes through the three items of the picture menu in turn. The picture is pressed anew for each.
TEST_F(SurfaceSelectionTest, ALongPressedPictureIsCopiedSavedAndShared)
{
    LUMENTRA_REQUIRE_CORPUS();
    show(1, corpusDir() + "/epub/israelsailing.epub", 1);
    for (int page = 2; page < 300 && m_sheet->activeIPadPage()->images().empty(); ++page) {
        m_surface->goToPage(page);
        m_sheet = view().middlePage();
    }
    const auto& images = m_sheet->activeIPadPage()->images();
    ASSERT_FALSE(images.empty());
    const std::shared_ptr<epubImage> picture = images.front();
    const gfx::Rect inView = view().convertPageRect(m_sheet->selection().imageRectOnPage(*picture), m_sheet);
    // Not divided by the scale, unlike in the other tests: the surface is shown at scale 1, where
    // pixels and points are the same.
    const gfx::Point centre = view().convertPointToView({ inView.midX(), inView.midY() }, nullptr);

    const auto press = [&](const std::string& item) {
        m_driver->longPress(centre);
        const auto menu = m_driver->visibleMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->titles, (std::vector<std::string> { "Copy", "Save", "Share" }));
        EXPECT_EQ(view().pendingImage(), picture);
        ASSERT_TRUE(m_driver->pressMenuItem(item));
    };
    press("Copy");
    const gfx::ImageRef copied = m_driver->pasteboardImage();
    ASSERT_TRUE(copied);
    // The file is decoded a second time here, so the copied and the saved picture are compared
    // with the source and not with what the surface drew, which may be scaled to the page.
    const gfx::ImageRef decoded = gfx::Image::contentsOfFile(picture->src());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(copied->pixelWidth(), decoded->pixelWidth());
    EXPECT_FALSE(m_sheet->isSelectionActive());

    press("Save");
    const auto saved = m_driver->savedPhotos();
    ASSERT_EQ(saved.size(), 1u);
    std::string size;
    // The saved file is read by a program of its own: it checks the PNG signature and takes width
    // and height from the header, two big-endian 32-bit numbers at bytes 16 to 23. A file of
    // another format makes the assertion fail, and with it the exit code.
    ASSERT_EQ(run("/usr/bin/python3 -c "
                      + shellQuote("import struct,sys; d=open(sys.argv[1],'rb').read(); "
                                   "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'; "
                                   "print('%dx%d' % struct.unpack('>II', d[16:24]))")
                      + " " + shellQuote(saved.front()),
                  &size),
        0);
    // The newline at the end comes from Python's print.
    EXPECT_EQ(size, std::to_string(decoded->pixelWidth()) + "x" + std::to_string(decoded->pixelHeight()) + "\n");

    press("Share");
    ASSERT_EQ(m_delegate.calls.back().name, "shareImage");
    EXPECT_EQ(m_delegate.calls.back().image, picture);
    EXPECT_EQ(m_delegate.calls.back().book, m_book.book);
}

// Reads both the loupe and the page beneath the marker from the same finished frame and compares
// them spot by spot. This needs the finger still down, as the loupe is there only during the drag.
TEST_F(SurfaceSelectionTest, TheLoupeShowsTheFrameUnderTheTouchEnlarged)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        show(scale);
        const txt::Range word = wideWordAfter(m_sheet->activeIPadPage()->rangeInChapter().location + 60, 30);
        m_sheet->selectTextWithRange(word);
        const PageSelection& selection = m_sheet->selection();
        const gfx::Rect handle
            = view().convertPageRect(selection.convertTextRectToPageRect(selection.rightMarkerRect()), m_sheet);
        const gfx::Point from = view().convertPointToView({ handle.midX() / scale, handle.midY() / scale }, nullptr);
        m_driver->touchDown(from);
        // The finger ends 30 points left of and 36 points below the handle, so the loupe has had
        // to follow it and is not just where it first appeared.
        for (int step = 1; step <= 3; ++step) m_driver->touchMove({ from.x - 10 * step, from.y + 12 * step });
        ASSERT_TRUE(m_sheet->isDraggingMarker());
        m_driver->runPending();

        const MagnifierPlacement placement = magnifierPlacement();
        const MagnifierGeometry g = MagnifierGeometry::make(selection.magnifyingRect(), placement);
        // Surface pixels (y up from the bottom) to the window's frame (y down from the top).
        const gfx::Rect surface = view().convertRectToView(view().bounds(), nullptr);
        // Turns a surface pixel counted from the bottom into a frame pixel counted from the top.
        // With the surface's lower edge at 480 points and scale 2, y = 0 gives 960 - 0 - 1 = 959,
        // the last row; without the 1 it would fall just below the surface.
        const auto at = [&](double x, double y) {
            return m_driver->pixel(int(surface.x() * scale + x), int((surface.maxY()) * scale - y - 1));
        };
        int compared = 0, same = 0;
        // Eight rows of about thirty samples. The same fractions u and v are used in both
        // rectangles, so the two pixels show the same spot of the page although the content is
        // larger than the source. The margins keep clear of the loupe's rim.
        for (double v = 0.15; v < 0.9; v += 0.1)
            for (double u = 0.05; u < 0.95; u += 0.03) {
                const auto shown = at(g.content.x() + u * g.content.width(), g.content.y() + v * g.content.height());
                const auto source = at(g.source.x() + u * g.source.width(), g.source.y() + v * g.source.height());
                const bool inkShown = shown[0] < 128, inkSource = source[0] < 128;
                // Only where either shows ink: the white around the letters would agree anyway.
                if (!inkShown && !inkSource) continue;
                ++compared;
                if (inkShown == inkSource) ++same;
            }
        // Guards the next check, which says nothing about a loupe that stands over blank paper.
        EXPECT_GT(compared, 10);
        // Copied from the right rows, well over half the ink agrees; from rows counted the other way, a tenth.
        EXPECT_GT(same, compared / 2) << same << " of " << compared;
        EXPECT_TRUE(m_driver->snapshot(artifact("loupe-readback-" + std::to_string(int(scale)) + "x.png")));
        m_driver->touchUp();
    }
}

// A press held still on a word selects it, and the finger, still down, has the word's handle: the loupe stands
// over the finger from the first frame, the page under it enlarged inside. Lifting the finger shows the menu
// over the word.
TEST_F(SurfaceSelectionTest, APressHeldStillShowsTheLoupeOverTheFingerAtOnce)
{
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
    };
    const Row rows[] = { { "phone", ui::DeviceProfile::phone(1) }, { "phone-2x", ui::DeviceProfile::phone(2) },
        { "tablet", ui::DeviceProfile::pad(1) }, { "tablet-2x", ui::DeviceProfile::pad(2) } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double scale = row.profile.scale;
        // The scale is taken from the row's own profile, so show and the tablet profile agree; the
        // phone profile is rebuilt by show with that same scale.
        show(scale, sampleBookPath(), 2, row.profile);
        const txt::Range word = wideWordAfter(m_sheet->activeIPadPage()->rangeInChapter().location + 60, 30);
        ASSERT_NE(word.location, long(fnd::NSNotFound));
        const gfx::Point finger = windowPointOf(word.location + word.length / 2);
        m_driver->touchDown(finger);
        // A second without any move turns the touch into a long press while the finger stays down.
        // longPress is not used here, as the loupe has to be seen before the lift.
        m_driver->advance(1);
        EXPECT_EQ(view().menu().selectedRange(), word);
        ASSERT_TRUE(m_sheet->isDraggingMarker()) << "the finger held on the word has its handle";
        m_driver->runPending();
        EXPECT_TRUE(m_driver->snapshot(artifact(std::string("loupe-held-") + row.name)));

        const MagnifierPlacement placement = magnifierPlacement();
        const MagnifierGeometry g = MagnifierGeometry::make(m_sheet->selection().magnifyingRect(), placement);
        // The loupe in window points: over the finger, its foot above it.
        const gfx::Rect surface = view().convertRectToView(view().bounds(), nullptr);
        // The loupe's corner is in surface pixels with y up, the finger in window points with y
        // down. So x is divided and added, while y is divided and taken from the lower edge: 600
        // pixels at scale 2 under an edge at 480 give 480 - 300 = 180.
        const double left = surface.x() + g.loupe.x / scale;
        const double right = left + placement.preferedSize.width / scale;
        const double foot = surface.maxY() - g.loupe.y / scale;
        EXPECT_LT(left, finger.x);
        EXPECT_GT(right, finger.x);
        EXPECT_LT(foot, finger.y);
        // The loupe has to be near the finger as well as above it: its foot may be at most two of
        // its own heights away.
        EXPECT_GT(foot, finger.y - 2 * placement.preferedSize.height / scale);
        // Inside, the page under the finger: the word's ink, enlarged.
        const auto at = [&](double x, double y) {
            return m_driver->pixel(int(surface.x() * scale + x), int(surface.maxY() * scale - y - 1));
        };
        // The same comparison as in the test of the dragged loupe, here for a finger that has not
        // moved: the picture must be right from the first frame, without a move to refresh it.
        int compared = 0, same = 0;
        for (double v = 0.15; v < 0.9; v += 0.1)
            for (double u = 0.05; u < 0.95; u += 0.03) {
                const bool inkShown
                    = at(g.content.x() + u * g.content.width(), g.content.y() + v * g.content.height())[0] < 128;
                const bool inkSource
                    = at(g.source.x() + u * g.source.width(), g.source.y() + v * g.source.height())[0] < 128;
                if (!inkShown && !inkSource) continue;
                ++compared;
                if (inkShown == inkSource) ++same;
            }
        EXPECT_GT(compared, 10) << "the loupe shows ink";
        EXPECT_GT(same, compared / 2) << same << " of " << compared;

        m_driver->touchUp();
        // The finger has had the handle but has not moved it, so the lift must leave the word
        // exactly as selected.
        EXPECT_EQ(view().menu().selectedRange(), word);
        EXPECT_TRUE(m_driver->visibleMenu()) << "the menu comes back over the word";

        // A press held on the blank foot of the page selects nothing, and no menu comes when it ends.
        view().dropSelection();
        m_driver->runPending();
        m_driver->touchDown({ surface.midX(), surface.maxY() - 30 });
        m_driver->advance(1);
        EXPECT_FALSE(m_sheet->isDraggingMarker());
        m_driver->touchUp();
        m_driver->runPending();
        EXPECT_FALSE(m_sheet->isSelectionActive());
        EXPECT_FALSE(m_driver->visibleMenu());
    }
}

TEST_F(SurfaceSelectionTest, ButtonsTakeTapsOnlyWithTheHudShown)
{
    show(1);
    EMEAGLButton* bookmark = m_sheet->bookmarkButton();
    // drawRect counts y from the page's lower edge and tapAtPoint from the upper one, which is why
    // the point below is flipped. On a page 460 high a button with its middle at 440 is tapped at
    // 20.
    const gfx::Rect r = bookmark->drawRect();
    // The button's middle, and 20 pixels beside it (still within its reach), in page points (y down).
    const gfx::Point middle(r.midX(), m_sheet->pageRect().height() - r.midY());
    struct Case {
        bool hudShown;
        gfx::Point point;
        bool taken;
    } const cases[] = {
        { false, middle, false },
        { true, middle, true },
        { true, { middle.x, middle.y + r.height() / 2 + 20 }, true },
        { true, { middle.x, middle.y + r.height() / 2 + 30 }, false },
    };
    // The last two cases tap 20 and 30 pixels below the button's lower edge, on either side of the
    // limit of its reach. The first one taps the very middle, so only the hidden HUD can keep the
    // button from taking it.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hudShown << " " << c.point.y);
        view().setHUDHidden(!c.hudShown);
        const size_t before = m_delegate.calls.size();
        EXPECT_EQ(m_sheet->tapAtPoint(c.point), c.taken);
        // The return value and the delegate have to agree: a tap reported as taken has led to a
        // call, and one that was not has led to none.
        EXPECT_EQ(m_delegate.calls.size() > before, c.taken);
        // Whatever the tap did to the marks, the next case starts from none.
        m_sheet->activeIPadPage()->setMarks({}, {});
    }
}

TEST_F(SurfaceSelectionTest, TheSamePageKeepsTheSelectionAndAnotherDropsIt)
{
    show(1);
    const DIZIdaPageRef page = m_sheet->activeIPadPage();
    m_sheet->selectTextWithRange({ page->rangeInChapter().location + 10, 20 });
    ASSERT_TRUE(m_sheet->isSelectionActive());
    // Setting the page that is already shown must not count as a turn, or the reader would lose
    // the selection whenever the surface sets its pages again.
    m_sheet->setPage(page, 0);
    EXPECT_TRUE(m_sheet->isSelectionActive());
    m_sheet->setPage(m_surface->pager().getNextPage(), 0);
    EXPECT_FALSE(m_sheet->isSelectionActive());
}

TEST_F(SurfaceSelectionTest, AVisiblePictureMenuKeepsItsItemsWhenTheTextMenuIsAsked)
{
    show(1);
    // Only the path matters. The menu opens without a picture to decode, and Save, pressed at the
    // end, finds nothing it could store.
    auto picture = epubImage::imageWithSrc(fnd::AppHome::cachesPath() + "/nowhere.png", 0);
    view().showImageMenuForImage(picture, { 50, 150, 60, 40 }, *m_sheet);
    const auto before = m_driver->visibleMenu();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->titles, (std::vector<std::string> { "Copy", "Save", "Share" }));
    // Asking for the text menu while the picture menu is up moves it and drops the pending
    // picture, yet leaves the titles. The Copy pressed next is therefore the picture's item with
    // no picture behind it.
    view().showMenuFromRect({ 50, 300, 60, 20 }, *m_sheet);
    const auto after = m_driver->visibleMenu();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->titles, before->titles) << "the items stay";
    EXPECT_NE(after->targetRect, before->targetRect) << "the menu moves";
    EXPECT_EQ(view().pendingImage(), nullptr);
    // Copy now has no picture to copy: it only closes the menu. An undecodable picture does the same.
    m_driver->clearPasteboard();
    ASSERT_TRUE(m_driver->pressMenuItem("Copy"));
    EXPECT_FALSE(m_driver->pasteboardImage());
    EXPECT_FALSE(m_driver->visibleMenu());
    view().showImageMenuForImage(picture, { 50, 150, 60, 40 }, *m_sheet);
    ASSERT_TRUE(m_driver->pressMenuItem("Save"));
    EXPECT_TRUE(m_driver->savedPhotos().empty());
    EXPECT_FALSE(m_driver->visibleMenu());
}

// Unlike in the two-finger test, a single tap on one page has to select on both, because the note
// that is hit goes on overleaf.
TEST_F(SurfaceSelectionTest, ANoteRunningOntoTheFacingPageIsSelectedOnBoth)
{
    show(1, sampleBookPath(), 2, ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), 40);
    EMEAGLPageView* left = view().leftPage();
    EMEAGLPageView* right = view().rightPage();
    ASSERT_TRUE(left && right);
    const DIZIdaPageRef leftPage = left->activeIPadPage();
    const DIZIdaPageRef rightPage = right->activeIPadPage();
    ASSERT_EQ(leftPage->chapter(), rightPage->chapter());
    // The note begins 12 characters before the left page's end and is 30 long, so 12 characters
    // lie on the left page and the other 18 run on beyond it.
    const txt::Range range(leftPage->rangeInChapter().end() - 12, 30);
    auto note = epubLocalNote::initWithChapter(
        *leftPage->chapter(), range, fnd::Date(), std::nullopt, gfx::Color(1, 0.8, 0.2, 0.4));
    // Marks are kept by page, so both pages get the same note with its full range; which part of
    // it a page shows follows from the page's own range.
    leftPage->setMarks({}, { note });
    rightPage->setMarks({}, { note });

    // The tap goes to the corner of the note's first rectangle on the left page, given directly in
    // page coordinates. The inner function takes the first frame with a rectangle for the range,
    // since a frame may hold none of it.
    ASSERT_TRUE(left->tapAtPoint(left->selection()
                                     .convertTextRectToPageRect([&] {
                                         CGRectPathRef rects;
                                         for (const QVFrameRef& frame : leftPage->framesForRange(range))
                                             if (!rects)
                                                 rects = frameRectsForRange(frame, range.location, range.length);
                                         return rects->rects().front();
                                     }())
                                     .origin));
    EXPECT_TRUE(left->isSelectionActive());
    EXPECT_TRUE(right->isSelectionActive());
    EXPECT_TRUE(left->isPartialSelection());
    EXPECT_TRUE(right->isPartialSelection());
    EXPECT_EQ(view().pendingNote(), note);
    // Each sheet holds only its part, but the menu has to give the range of the note as a whole,
    // so that an action does not cut it off at the spine.
    EXPECT_EQ(view().menu().selectedRange().location, range.location);
    EXPECT_EQ(view().menu().selectedRange().end(), range.end());
}
