// Page turns driven by scripted touches on a real book, one-page mode on a phone and the tablet's spread, at both
// scales: taps in the edge zones and the middle with the double-tap setting off and on, drags released short of
// and past the turning distance, swipes from either edge zone, the top band while the HUD is shown, a long press
// while a page turns, the slider dragged to the middle and a drag past the last spread. After each the pager's
// position and the sheets in their slots must agree. Frames mid-drag and mid-turn are written as PNGs: the flap
// shows the sheet's other side and the fold's shadows darken the page it uncovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/SettingsManager.h"
#include "foundation/PixelPasses.h"
#include "renderer/support/RendererTestSupport.h"
#include "ui/gestures/GestureRecognizer.h"

namespace lumentra {
namespace {

struct Profile {
    const char* name;
    ui::DeviceProfile device;
};

class SurfaceTurns : public test::RendererTest, public ::testing::WithParamInterface<Profile> { };

// The surface as a finger sees it: places in window points, and what it shows.
class Reader {
public:
    Reader(ui::TestDriver& driver, test::ShownSurface& shown)
        : driver(driver)
        , shown(shown)
        , view(shown.view())
        , frame(view.frame())
    {
    }

    // A point of the surface by fractions of its width and height.
    gfx::Point at(double fx, double fy) const
    {
        return { frame.x() + fx * frame.width(), frame.y() + fy * frame.height() };
    }
    // A point `in` points left of the right edge at height fraction `fy`.
    gfx::Point fromRight(double in, double fy = 0.5) const
    {
        return { frame.maxX() - in, frame.y() + fy * frame.height() };
    }
    // Pages a turn moves on.
    int step() const { return view.mode() == 1 ? 2 : 1; }
    // The page a reader reads last on the screen: the current page, or the right-hand page of a spread.
    int shownPage() const
    {
        const int current = shown.pager().currentPageInBook();
        return view.mode() == 1 && view.currentPageIsLeft() ? current + 1 : current;
    }
    // Lets a running turn end.
    void settle() const { driver.advance(0.6); }
    // A drag from 2 points inside the right edge to `in` points from it, at mid-height, over 0.3 s.
    void dragFromRightEdge(double in, double fy = 0.5) const
    {
        driver.drag(fromRight(2, fy), fromRight(in, fy), 0.3, 12);
    }

    // The sheets lie flat in their slots, showing the pager's pages; no turn is under way.
    void expectSettledSheets() const
    {
        epubPager& pager = shown.pager();
        const double W = view.scaledFrameWidth();
        EXPECT_EQ(view.draggingPage(), nullptr);
        EXPECT_FALSE(view.draggingInProgress());
        EXPECT_EQ(view.shadows().count(), 0);
        for (const auto& sheet : view.pages()) {
            EXPECT_FALSE(sheet->bended());
            EXPECT_FALSE(sheet->isAnimating());
        }
        if (view.mode() == 0) {
            ASSERT_NE(view.middlePage(), nullptr);
            EXPECT_EQ(view.middlePage()->page(0), pager.getCurrentPage());
            EXPECT_EQ(view.middlePage()->activeSide(), 0);
            EXPECT_EQ(view.middlePage()->pageOrigin(), gfx::Point(0, 0));
            // Exactly one spare sheet: beneath, or turned away to the left out of sight.
            EXPECT_NE(view.topPage() == nullptr, view.bottomPage() == nullptr);
            if (view.topPage()) {
                EXPECT_EQ(view.topPage()->activeSide(), 1);
                EXPECT_EQ(view.topPage()->pageOrigin(), gfx::Point(-W, 0));
            }
            if (view.bottomPage()) {
                EXPECT_EQ(view.bottomPage()->pageOrigin(), gfx::Point(0, 0));
            }
            return;
        }
        const DIZIdaPageRef current = pager.getCurrentPage();
        ASSERT_TRUE(current);
        EXPECT_EQ(view.currentPageIsLeft(), current->pageNumberInChapter() % 2 == 0);
        EXPECT_EQ(view.leftPage()->page(1), view.currentPageIsLeft() ? current : pager.getPreviousPage());
        EXPECT_EQ(view.rightPage()->page(0), view.currentPageIsLeft() ? pager.getNextPage() : current);
        EXPECT_EQ(view.leftPage()->activeSide(), 1);
        EXPECT_EQ(view.rightPage()->activeSide(), 0);
        EXPECT_EQ(view.leftPage()->pageOrigin(), gfx::Point(0, 0));
        EXPECT_EQ(view.rightPage()->pageOrigin(), gfx::Point(W / 2, 0));
        EXPECT_EQ(view.backupPage()->pageOrigin().y, 0);
    }

    ui::TestDriver& driver;
    test::ShownSurface& shown;
    EMEAGLBookView& view;
    const gfx::Rect frame;
};

// War and Peace on the surface of a profile at book page 41, its frame drawn, and a finger on it.
struct AtPage41 {
    explicit AtPage41(const ui::DeviceProfile& device)
        : driver(device)
        , book(test::openBook(test::corpusDir() + "/epub/war-and-peace-1.epub"))
        , shown(driver, book)
    {
        if (!shown.ok()) return;
        shown.goToPage(41);
        driver.runPending();
        reader.emplace(driver, shown);
    }
    bool ok() const { return reader.has_value(); }
    EMEAGLBookView& view() const { return shown.view(); }

    ui::TestDriver driver;
    test::OpenBook book;
    test::ShownSurface shown;
    std::optional<Reader> reader;
};

// One scripted gesture and what must follow from it.
struct Move {
    const char* what;
    bool doubleTapSetting;
    std::function<void(const Reader&)> act;
    // Turns forward (positive) or back.
    int turns;
    // The HUD afterwards.
    bool hudHidden;
    // For swipes: whether the swipe recognizer turned the page (0.5 s) rather than the page drag it left to the
    // edge zone (0.3 s): still turning 0.35 s after the gesture.
    std::optional<bool> turnedBySwipe = std::nullopt;
};

TEST_P(SurfaceTurns, ScriptedTouchesTurnPagesShowTheHudAndKeepTheSheetsInTheirSlots)
{
    LUMENTRA_REQUIRE_CORPUS();
    ui::TestDriver driver(GetParam().device);
    test::OpenBook book = test::openBook(test::corpusDir() + "/epub/war-and-peace-1.epub");
    test::ShownSurface shown(driver, book);
    ASSERT_TRUE(shown.ok());
    const Reader reader(driver, shown);
    EMEAGLBookView& view = shown.view();
    epubPager& pager = shown.pager();
    const double s = GetParam().device.scale;
    const bool tablet = GetParam().device.idiom == ui::UserInterfaceIdiom::Pad;
    ASSERT_TRUE(view.hudHidden());

    // At the book's first page there is nothing to go back to: the spare sheet stays out of sight.
    driver.tap(reader.at(0.05, 0.5));
    reader.settle();
    EXPECT_EQ(reader.shownPage(), view.mode() == 1 ? 2 : 1);
    reader.expectSettledSheets();

    shown.goToPage(41);
    const auto tap = [](double fx) { return [fx](const Reader& r) { r.driver.tap(r.at(fx, 0.5)); }; };
    const auto doubleTap = [](double fx) { return [fx](const Reader& r) { r.driver.tap(r.at(fx, 0.5), 2); }; };
    // Well below the top band and above the foot where the slider lies.
    const auto swipe = [](double fromX, double toX) {
        return [=](const Reader& r) { r.driver.swipe(r.at(fromX, 0.5), r.at(toX, 0.5)); };
    };
    // Within the top band (twice 35 points on a phone, 45 on a tablet) from the top of the surface.
    const double topBandY = (tablet ? 80 : 60) / reader.frame.height();
    const Move moves[] = {
        { "tap at 5 %", false, tap(0.05), -1, true },
        { "tap at 95 %", false, tap(0.95), +1, true },
        { "tap at 50 % shows the HUD", false, tap(0.5), 0, false },
        { "tap at 50 % hides it", false, tap(0.5), 0, true },
        { "double tap at 50 %: its first tap shows the HUD", false, doubleTap(0.5), 0, false },
        { "tap at 50 % hides it again", false, tap(0.5), 0, true },
        { "double-tap setting on: a tap at 50 % does nothing", true, tap(0.5), 0, true },
        { "double-tap setting on: a double tap shows the HUD", true, doubleTap(0.5), 0, false },
        { "double-tap setting on: a double tap hides it", true, doubleTap(0.5), 0, true },
        { "double-tap setting on: tap at 95 %", true, tap(0.95), +1, true },
        { "double-tap setting on: tap at 5 %", true, tap(0.05), -1, true },
        { "a double tap at 95 % turns once", false, doubleTap(0.95), +1, true },
        { "a drag released 90 points in falls back", false, [](const Reader& r) { r.dragFromRightEdge(90); }, 0, true },
        { "a drag released 120 points in turns", false, [](const Reader& r) { r.dragFromRightEdge(120); }, +1, true },
        { "a drag from the left edge released 120 points in goes back (a spread's drag, a page's swipe)", false,
            [](const Reader& r) {
                r.driver.drag(r.at(0, 0.5) + gfx::Point(2, 0), r.at(0, 0.5) + gfx::Point(120, 0), 0.3, 12);
            },
            -1, true },
        { "a swipe right from the left eighth", false, swipe(0.06, 0.5), -1, true,
            GetParam().device.idiom == ui::UserInterfaceIdiom::Phone },
        { "a swipe left from the right eighth", false, swipe(0.94, 0.5), +1, true, false },
        { "a swipe left in the middle", false, swipe(0.7, 0.3), +1, true, true },
        { "tap at 50 % shows the HUD before the top band", false, tap(0.5), 0, false },
        { "with the HUD shown a drag in the top band does not turn", false,
            [=](const Reader& r) { r.dragFromRightEdge(150, topBandY); }, 0, false },
        { "tap at 50 % hides the HUD", false, tap(0.5), 0, true },
        { "with the HUD hidden it does", false, [=](const Reader& r) { r.dragFromRightEdge(150, topBandY); }, +1,
            true },
        { "a long press while a page turns does nothing", false,
            [](const Reader& r) {
                r.driver.tap(r.at(0.95, 0.5));
                r.driver.longPress(r.at(0.5, 0.5), 0.6);
            },
            +1, true },
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        SettingsManager::manager().setDoubleTapIsEnable(move.doubleTapSetting);
        const int before = reader.shownPage();
        move.act(reader);
        if (move.turnedBySwipe) {
            driver.advance(0.35);
            EXPECT_EQ(view.draggingInProgress(), *move.turnedBySwipe);
        }
        reader.settle();
        EXPECT_EQ(reader.shownPage(), before + move.turns * reader.step());
        EXPECT_EQ(view.hudHidden(), move.hudHidden);
        EXPECT_FALSE(view.gesturesPaused());
        reader.expectSettledSheets();
    }
    SettingsManager::manager().setDoubleTapIsEnable(false);

    {
        SCOPED_TRACE("the slider dragged to the middle");
        driver.tap(reader.at(0.5, 0.5));
        ASSERT_FALSE(view.hudHidden());
        ASSERT_FALSE(view.slider().hidden());
        const gfx::Rect thumb = view.convertOpenGLRectToViewRect(view.slider().thumbRect());
        const gfx::Point from = { reader.frame.x() + thumb.midX() / s, reader.frame.y() + thumb.midY() / s };
        driver.touchDown(from);
        for (int i = 1; i <= 5; ++i) {
            driver.advance(0.05);
            driver.touchMove({ from.x + (reader.frame.midX() - from.x) * i / 5, from.y });
        }
        // While the thumb moves every recognizer is paused.
        EXPECT_TRUE(view.gesturesPaused());
        for (const auto& recognizer : view.gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
        driver.touchUp();
        reader.settle();
        const int total = pager.totalPagesInBook();
        EXPECT_NEAR(view.slider().progress(), 0.5, 0.02);
        EXPECT_NEAR(pager.currentPageInBook(), 1 + (total - 1) / 2.0, 2 + total / 100.0);
        EXPECT_FALSE(view.gesturesPaused());
        for (const auto& recognizer : view.gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());
        reader.expectSettledSheets();
        driver.tap(reader.at(0.5, 0.5));
        EXPECT_TRUE(view.hudHidden());
    }
    {
        SCOPED_TRACE("a forward drag at the last spread");
        const int total = pager.totalPagesInBook();
        // A spread's left-hand page: odd in the book.
        shown.goToPage(view.mode() == 1 ? (total % 2 == 0 ? total - 1 : total) : total);
        reader.dragFromRightEdge(150);
        reader.settle();
        EXPECT_EQ(pager.currentPageInBook(), total);
        if (view.mode() == 1) {
            EXPECT_EQ(view.currentPageIsLeft(), total % 2 == 1);
        }
        reader.expectSettledSheets();
    }
}

// The darkest and the brightest luminance of a column of the frame between two rows (pixels).
std::pair<int, int> columnRange(const ui::TestDriver& driver, int x, int fromY, int toY)
{
    int low = 255, high = 0;
    for (int y = fromY; y < toY; ++y) {
        const test::RGBA p = driver.pixel(x, y);
        const int l = (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100;
        low = std::min(low, l);
        high = std::max(high, l);
    }
    return { low, high };
}

TEST_P(SurfaceTurns, AFoldShowsTheSheetsOtherSideAndShadesThePageItUncovers)
{
    LUMENTRA_REQUIRE_CORPUS();
    AtPage41 scene(GetParam().device);
    ASSERT_TRUE(scene.ok());
    ui::TestDriver& driver = scene.driver;
    const Reader& reader = *scene.reader;
    EMEAGLBookView& view = scene.view();
    const double s = GetParam().device.scale;
    const int before = reader.shownPage();
    const int top = int(reader.frame.y() * s), bottom = int(reader.frame.maxY() * s) - 1;

    // Straight left from the right edge at mid-height: the fold is the vertical halfway between.
    const double in = 160;
    driver.touchDown(reader.fromRight(2));
    for (int i = 1; i <= 8; ++i) driver.touchMove(reader.fromRight(2 + (in - 2) * i / 8));
    driver.snapshot(test::artifact(std::string(GetParam().name) + "-mid-drag"));
    ASSERT_NE(view.draggingPage(), nullptr);
    EXPECT_TRUE(view.draggingPage()->bended());
    EXPECT_GE(view.shadows().count(), 3);
    // The page uncovered beyond the fold lies in shadow near it: even its paper is darker than paper.
    const int foldX = int((reader.frame.maxX() - in / 2) * s);
    // Clear of the spine's shadow.
    const auto paper = columnRange(driver, int((reader.frame.x() + 40) * s), top, bottom).second;
    const auto beyond = columnRange(driver, foldX + int(4 * s), top, bottom);
    EXPECT_LT(beyond.second, paper - 20) << "no shadow beyond the fold";
    // The flap, between the finger and the fold, shows the other side: in one-page mode the page itself under a
    // veil of paper (text no darker than grey), in a spread the next page.
    if (view.mode() == 0) {
        const auto flap = columnRange(driver, foldX - int(in / 4 * s), top, bottom);
        EXPECT_GT(flap.first, 40) << "the flap's back is not veiled";
    } else {
        // Near the fold the flap carries the start of the next page's lines (its outer margin lies by the finger).
        const auto flap = columnRange(driver, foldX - int(12 * s), top, bottom);
        EXPECT_LT(flap.first, flap.second - 60) << "the flap shows no text";
    }

    driver.touchUp();
    // A step asks for its frame, and the display cycle at the end of the turn draws it.
    ASSERT_NE(view.draggingPage(), nullptr);
    view.draggingPage()->flipStep();
    EXPECT_TRUE(view.needsDisplay());
    driver.runPending();
    EXPECT_FALSE(view.needsDisplay());
    driver.advance(0.15);
    driver.snapshot(test::artifact(std::string(GetParam().name) + "-mid-turn"));
    EXPECT_TRUE(view.draggingInProgress());
    EXPECT_GE(view.shadows().count(), 3);
    reader.settle();
    EXPECT_EQ(reader.shownPage(), before + reader.step());
    reader.expectSettledSheets();
    driver.snapshot(test::artifact(std::string(GetParam().name) + "-turned"));
}

// Where a fold turns the page away, the sheet beneath shows, as it will once the turn is done: a drag in from the
// lower outer corner folds it over, and the pixels beyond the fold, clear of its shadows, are already those of the
// next page, lines of text among them.
TEST_P(SurfaceTurns, ThePageBeneathShowsWhereAFoldTurnsThePageAway)
{
    LUMENTRA_REQUIRE_CORPUS();
    AtPage41 scene(GetParam().device);
    ASSERT_TRUE(scene.ok());
    ui::TestDriver& driver = scene.driver;
    const Reader& reader = *scene.reader;
    EMEAGLBookView& view = scene.view();
    const double s = GetParam().device.scale;
    const int before = reader.shownPage();
    const double pageWidth = view.mode() == 1 ? reader.frame.width() / 2 : reader.frame.width();
    const gfx::Point from = reader.fromRight(2, 0.98), to = reader.fromRight(0.5 * pageWidth + 100, 0.4);
    driver.touchDown(from);
    for (int i = 1; i <= 8; ++i)
        driver.touchMove({ from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8 });
    ASSERT_NE(view.draggingPage(), nullptr);
    ASSERT_TRUE(view.draggingPage()->bended());
    // The fold is the perpendicular bisector of the drag (begun on the outer edge); its shadows reach at most 75
    // pixels past it.
    const gfx::Point start { reader.frame.maxX(), from.y };
    const double dx = to.x - start.x, dy = to.y - start.y, length = std::hypot(dx, dy);
    const gfx::Point middle { (start.x + to.x) / 2, (start.y + to.y) / 2 };
    const double pageLeft = view.mode() == 1 ? reader.frame.x() + reader.frame.width() / 2 : reader.frame.x();
    std::vector<std::pair<int, int>> beyond;
    for (int y = int(reader.frame.y() * s); y < int(reader.frame.maxY() * s); y += 2)
        for (int x = int(pageLeft * s); x < int(reader.frame.maxX() * s); x += 2) {
            const double px = x / s - middle.x, py = y / s - middle.y;
            if ((px * dx + py * dy) / length < -(75 / s + 10)) beyond.emplace_back(x, y);
        }
    ASSERT_GT(beyond.size(), 100u);
    std::vector<test::RGBA> folded;
    for (const auto& [x, y] : beyond) folded.push_back(driver.pixel(x, y));
    driver.touchUp();
    reader.settle();
    ASSERT_EQ(reader.shownPage(), before + reader.step());
    // The paper: the colour most pixels there have.
    std::map<test::RGBA, int> colours;
    for (const test::RGBA& pixel : folded) ++colours[pixel];
    const test::RGBA paper
        = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
              ->first;
    int differing = 0, ink = 0;
    for (size_t i = 0; i < beyond.size(); ++i) {
        const test::RGBA turned = driver.pixel(beyond[i].first, beyond[i].second);
        differing += turned != folded[i];
        ink += test::isInk(turned, paper);
    }
    EXPECT_GT(ink, 10) << "no text beyond the fold to tell pages apart";
    EXPECT_EQ(differing, 0) << "beyond the fold the surface does not show the next page";
}

// A turn draws, reads back and composites only where the turning sheet and its shadows were and are, and leaves a
// sheet out where the paper of sheets above covers it; every such frame must be the one a whole redraw of every
// sheet shows. Turns forward and back, by swipe and by a finger's drag; every other
// frame is checked, so that frames drawn in part also follow frames drawn in part.
TEST_P(SurfaceTurns, EachFrameOfATurnIsWhatAWholeRedrawShows)
{
    LUMENTRA_REQUIRE_CORPUS();
    AtPage41 scene(GetParam().device);
    ASSERT_TRUE(scene.ok());
    ui::TestDriver& driver = scene.driver;
    const Reader& reader = *scene.reader;
    EMEAGLBookView& view = scene.view();
    const ui::Window& window = driver.window();
    // The pixels a whole frame of the surface draws.
    const int64_t drawnBefore = fnd::pixelPassTotal(fnd::PixelPass::Draw);
    view.setNeedsDisplay();
    driver.runPending();
    const int64_t wholeFrame = fnd::pixelPassTotal(fnd::PixelPass::Draw) - drawnBefore;
    ASSERT_GT(wholeFrame, 0);
    int framesInPart = 0;
    // Compares the frame shown with a whole redraw of it, every sheet drawn wherever it lies, left to the depth
    // test where others cover it; the redraw then stands as the last frame.
    const auto expectWholeRedrawAlike = [&](const std::string& when) {
        const std::vector<uint8_t> drawn = window.frame().rgbaBytes();
        view.setLeavesOutCoveredPaper(false);
        view.setNeedsDisplay();
        driver.runPending();
        view.setLeavesOutCoveredPaper(true);
        const std::vector<uint8_t> whole = window.frame().rgbaBytes();
        ASSERT_EQ(drawn.size(), whole.size());
        const size_t row = size_t(window.pixelWidth()) * 4;
        for (size_t y = 0; y * row < drawn.size(); ++y) {
            if (std::equal(drawn.begin() + long(y * row), drawn.begin() + long((y + 1) * row), whole.begin() + long(y * row)))
                continue;
            size_t x = 0;
            while (drawn[y * row + x] == whole[y * row + x]) ++x;
            ADD_FAILURE() << when << ": the frame differs from a whole redraw first at pixel (" << x / 4 << ", " << y
                          << ")";
            return;
        }
    };
    // Runs `act` (which asks for one frame) and counts the frame when it was drawn in part.
    const auto frame = [&](const std::function<void()>& act) {
        const int64_t before = fnd::pixelPassTotal(fnd::PixelPass::Draw);
        act();
        const int64_t drawn = fnd::pixelPassTotal(fnd::PixelPass::Draw) - before;
        if (drawn > 0 && drawn < wholeFrame) ++framesInPart;
    };
    struct Turn {
        const char* what;
        std::function<void()> start;
        int pages;
    };
    const Turn turns[] = {
        { "a swipe forward", [&] { view.swipeLeft(); }, +1 },
        { "a swipe back", [&] { view.swipeRight(); }, -1 },
        { "a drag forward",
            [&] {
                driver.touchDown(reader.fromRight(2));
                for (int i = 1; i <= 10; ++i) {
                    frame([&] { driver.touchMove(reader.fromRight(2 + 20 * i)); });
                    if (i % 2 == 0) expectWholeRedrawAlike("drag move " + std::to_string(i));
                }
                driver.touchUp();
            },
            +1 },
        // The flap and its shadows shrink back to the edge.
        { "a drag that falls back",
            [&] {
                driver.touchDown(reader.fromRight(2));
                for (int i = 1; i <= 4; ++i) frame([&] { driver.touchMove(reader.fromRight(2 + 20 * i)); });
                driver.touchUp();
            },
            0 },
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        const int before = reader.shownPage();
        turn.start();
        driver.runPending();
        ASSERT_TRUE(view.draggingInProgress());
        for (int step = 0; view.draggingInProgress() && step < 60; ++step) {
            frame([&] { driver.advance(PageTurn::kStepInterval); });
            if (step % 2 == 1) expectWholeRedrawAlike("step " + std::to_string(step));
        }
        reader.settle();
        EXPECT_EQ(reader.shownPage(), before + turn.pages * reader.step());
    }
    EXPECT_GT(framesInPart, 0) << "every frame of the turns was drawn whole";
}

// A frame leaves a sheet out where the opaque paper of a sheet above it covers it: under a flap, and beneath a
// sheet lying on the same rectangle except where its fold turns the paper away. A slanted drag carries the flap
// over the page beside (in a spread) and is let go; every frame of it is looked at. (That the frames are what a
// redraw of every sheet shows, EachFrameOfATurnIsWhatAWholeRedrawShows holds.)
TEST_P(SurfaceTurns, AFrameLeavesOutWhatThePaperAboveCovers)
{
    LUMENTRA_REQUIRE_CORPUS();
    AtPage41 scene(GetParam().device);
    ASSERT_TRUE(scene.ok());
    ui::TestDriver& driver = scene.driver;
    const Reader& reader = *scene.reader;
    EMEAGLBookView& view = scene.view();
    const double W = view.scaledFrameWidth();
    using Outline = std::vector<std::array<double, 2>>;
    // A point of a sheet (page pixels, y down) in the framebuffer (pixels, the top row first): a spread puts the
    // spine in the middle, side 1 of a sheet lies left of its spine.
    const auto inFrame = [&](const EMEAGLPageView& sheet, FoldPoint p) {
        const double spine = view.mode() == 1 ? W / 2 : 0;
        const double pageWidth = sheet.pageRect().width();
        return std::array<double, 2> { spine + (sheet.activeSide() == 0 ? p.x : p.x - pageWidth), p.y };
    };
    // How far inside a convex outline a point lies (negative outside).
    const auto depthIn = [](const Outline& outline, double x, double y) {
        double depth = INFINITY, turning = 0;
        for (size_t i = 0; i < outline.size(); ++i) {
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % outline.size()];
            turning += a[0] * b[1] - b[0] * a[1];
        }
        for (size_t i = 0; i < outline.size(); ++i) {
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % outline.size()];
            const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
            if (length == 0) continue;
            const double d = ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / length;
            depth = std::min(depth, turning > 0 ? d : -d);
        }
        return depth;
    };
    int framesLooked = 0;
    // Where each sheet was drawn, against the paper of every sheet above it.
    const auto expectCoveredLeftOut = [&](const std::string& when) {
        std::vector<EMEAGLPageView*> order;
        if (view.mode() == 1) {
            const bool leftOnTop = view.draggingPage() == view.leftPage();
            order = { view.backupPage(), leftOnTop ? view.rightPage() : view.leftPage(),
                leftOnTop ? view.leftPage() : view.rightPage() };
        } else {
            order = { view.bottomPage(), view.middlePage(), view.topPage() };
        }
        std::erase(order, nullptr);
        ++framesLooked;
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j) {
                const EMEAGLPageView& lower = *order[i];
                const EMEAGLPageView& upper = *order[j];
                const bool sameRectangle = lower.activeSide() == upper.activeSide();
                const double w = upper.pageRect().width(), h = upper.pageRect().height();
                const Outline page { inFrame(upper, { 0, 0 }), inFrame(upper, { float(w), 0 }),
                    inFrame(upper, { float(w), float(h) }), inFrame(upper, { 0, float(h) }) };
                Outline flap;
                std::array<double, 2> foldA {}, foldB {}, spine {};
                if (upper.bended()) {
                    const Fold& fold = upper.turn().fold();
                    for (int k = 0; k < fold.flapCornerCount; ++k)
                        flap.push_back(inFrame(upper, fold.flapCorners[size_t(k)]));
                    foldA = inFrame(upper, fold.x0);
                    foldB = inFrame(upper, fold.x1);
                    spine = inFrame(upper, { upper.activeSide() == 0 ? 0.0f : float(w), float(h / 2) });
                }
                // Paper of `upper` over the point, further inside its edges than the margin a frame keeps round
                // them.
                const double margin = 4;
                const auto covered = [&](double x, double y) {
                    if (!upper.bended()) return sameRectangle && depthIn(page, x, y) > margin;
                    if (depthIn(flap, x, y) > margin) return true;
                    if (!sameRectangle || depthIn(page, x, y) <= margin) return false;
                    // On the spine's side of the fold: the part still lying flat.
                    const double dx = foldB[0] - foldA[0], dy = foldB[1] - foldA[1], length = std::hypot(dx, dy);
                    const auto side = [&](double px, double py) { return (dx * (py - foldA[1]) - dy * (px - foldA[0])) / length; };
                    const double there = side(x, y), atSpine = side(spine[0], spine[1]);
                    return (atSpine > 0 ? there : -there) > margin;
                };
                // A sheet is drawn in rectangles of rows: a column of one may run under the paper above in some of
                // its rows, where a slanted edge crosses it, but not in all.
                for (const gles::PixelArea& area : view.areasDrawn(lower))
                    for (int x = area.x; x < area.x + area.width; x += 3) {
                        int y = area.y;
                        while (y < area.y + area.height && covered(x + 0.5, y + 0.5)) ++y;
                        if (y < area.y + area.height) continue;
                        ADD_FAILURE() << when << ": sheet " << i << " drawn in column " << x << ", rows " << area.y
                                      << " to " << area.y + area.height << ", under the paper of sheet " << j;
                        return;
                    }
            }
    };
    const double pageWidth = view.mode() == 1 ? reader.frame.width() / 2 : reader.frame.width();
    // In a spread the finger ends over the left-hand page.
    const gfx::Point from = reader.fromRight(2, 0.97);
    const gfx::Point to = reader.fromRight((view.mode() == 1 ? 1.4 : 0.85) * pageWidth, 0.35);
    driver.touchDown(from);
    for (int i = 1; i <= 10; ++i) {
        driver.touchMove({ from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10 });
        expectCoveredLeftOut("move " + std::to_string(i));
    }
    driver.touchUp();
    for (int step = 0; view.draggingInProgress() && step < 60; ++step) {
        driver.advance(PageTurn::kStepInterval);
        expectCoveredLeftOut("step " + std::to_string(step));
    }
    EXPECT_GT(framesLooked, 10);
}

INSTANTIATE_TEST_SUITE_P(Devices, SurfaceTurns,
    ::testing::Values(Profile { "phone1", ui::DeviceProfile::phone(1) },
        Profile { "phone2", ui::DeviceProfile::phone(2) },
        Profile { "pad1-spread", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) },
        Profile { "pad2-spread", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft) }),
    [](const ::testing::TestParamInfo<Profile>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace lumentra
