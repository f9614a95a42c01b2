#pragma once
// The reading surface: a GL-backed view showing the pager's current page (mode 0) or two-page spread (mode 1)
// as page sheets, with the position slider at its foot. It owns its OpenGL ES context and framebuffer, the
// sheets and the slider; it decides which page goes on which side of which sheet, keeps the slider in step
// with the pager, and turns the sheets' HUD buttons into requests to the reading screen (its delegate).
//
// Mode 0 has a middle sheet (the current page) and one spare sheet, beneath it (bottom slot, the next page) or
// turned away to the left (top slot, the previous page). Mode 1 has a left sheet showing a page on its side 1,
// a right sheet showing the following page on its side 0, and a backup sheet beneath them. In a book whose pages
// run from right to left (EMBook::pagesRightToLeft) the spread is mirrored in the book's order: the right sheet
// shows the earlier page, the left sheet the following one, and the left-hand sheet turns over to the right to
// go on in the book.
//
// Geometry is in pixels (points times the screen scale) unless points are named. Main thread only: the pager's
// loading notifications are handed to the main thread, holding the surface weakly. cleanGLContext, with the
// surface's context current, must come before the surface is released; the destructor makes no GL call.
#include <GLES/gl.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/pages/SearchHit.h"
#include "foundation/NotificationCenter.h"
#include "gl/Context.h"
#include "renderer/delegate/EMBookViewDelegate.h"
#include "renderer/delegate/EMPageDelegate.h"
#include "renderer/menu/BookEditMenu.h"
#include "renderer/menu/EditMenuSurface.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/slider/EMEAGLSlider.h"
#include "renderer/turn/SoftShadows.h"
#include "glview/GLView.h"

namespace lumentra {

class EMEAGLBookView : public ui::GLView,
                       public EMPageDelegate,
                       public EMEAGLSlider::Container,
                       private EditMenuSurface {
public:
    // A surface over `frame` (points) showing `pager` in `mode`, its HUD hidden and its context current. Null
    // when no rendering context can be made or made current; nothing is left behind then.
    static std::shared_ptr<EMEAGLBookView> initWithFrame(
        const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager);
    ~EMEAGLBookView() override;

    // The reading screen; not owned.
    EMBookViewDelegate* delegate() const override { return m_delegate; }
    void setDelegate(EMBookViewDelegate* delegate) { m_delegate = delegate; }

    bool hudHidden() const { return m_hudHidden; }
    // Shows or hides the HUD on every sheet; once the book is laid out the slider goes with it.
    void setHUDHidden(bool hidden);
    bool interfaceOrientationLocked() const override { return m_interfaceOrientationLocked; }
    void setInterfaceOrientationLocked(bool locked) { m_interfaceOrientationLocked = locked; }
    bool bottomIndicationHidden() const { return m_bottomIndicationHidden; }
    // Hides or shows the page numbers and the slider.
    void setBottomIndicationHidden(bool hidden);

    // Frees every GL resource and the context; drawing stops. The surface's context must be current.
    void cleanGLContext();
    bool openGLFinalized() const { return m_openGLFinalized; }
    // Puts the pager's current pages on the sheets and marks every side for repaint; draws nothing.
    void repaint();
    // Sets the slider from the pager's position.
    void correctSlider();
    // Hides the edit menu and clears every sheet's selection; answers whether there was one.
    bool dropSelection() { return m_menu.dropSelection(); }

    // --- Selection, the edit menus and the search hit
    // The edit menus and their actions (copy, notes, sharing, translation, pictures).
    BookEditMenu& menu() { return m_menu; }
    // The selected characters of the chapter text (a spread's two parts joined); empty without a selection.
    std::u16string selectedText() const { return m_menu.selectedText(); }
    const std::shared_ptr<epubLocalNote>& pendingNote() const { return m_menu.pendingNote(); }
    const std::shared_ptr<epubImage>& pendingImage() const { return m_menu.pendingImage(); }
    // Highlights the hit on every sheet whose page lies in its chapter; the same hit again changes nothing, null
    // clears it.
    void setSearchResult(std::shared_ptr<const SearchHit> hit);
    const std::shared_ptr<const SearchHit>& searchResult() const { return m_searchResult; }
    // The surface takes the edit menu's actions.
    bool canBecomeFirstResponder() const override { return true; }
    bool performMenuAction(const std::string& action) override;
    void showMenuFromRect(const gfx::Rect& rect, EMEAGLPageView& page) override { m_menu.showMenuFromRect(rect, page); }
    void showImageMenuForImage(
        const std::shared_ptr<epubImage>& image, const gfx::Rect& rect, EMEAGLPageView& page) override
    {
        m_menu.showImageMenuForImage(image, rect, page);
    }
    void showNoteMenuForNote(
        const std::shared_ptr<epubLocalNote>& note, const gfx::Rect& rect, EMEAGLPageView& page) override
    {
        m_menu.showNoteMenuForNote(note, rect, page);
    }
    void hideMenu() override { m_menu.hideMenu(); }
    // Refreshes the bookmark button and repaints.
    void updateMarks();
    // Sets the blur flag of the spread's sheets.
    void updatePage(bool blur);
    // Shows another pager, frame (points) and mode in the same view, with new sheets.
    using ui::View::setFrame;
    void setFrame(const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager);

    int mode() const override { return m_mode; }
    const std::shared_ptr<epubPager>& pager() const override { return m_pager; }
    bool loadingComplete() const;
    double scaledFrameWidth() const { return m_scaledFrameWidth; }
    double scaledFrameHeight() const { return m_scaledFrameHeight; }
    gles::Context* renderingContext() const { return m_context.get(); }
    EMEAGLSlider& slider() const { return *m_slider; }

    // --- The sheets
    const std::vector<std::unique_ptr<EMEAGLPageView>>& pages() const { return m_pages; }
    EMEAGLPageView* topPage() const { return m_topPage; }
    EMEAGLPageView* middlePage() const override { return m_middlePage; }
    EMEAGLPageView* bottomPage() const { return m_bottomPage; }
    void setTopPage(EMEAGLPageView* page) { m_topPage = page; }
    void setBottomPage(EMEAGLPageView* page) { m_bottomPage = page; }
    EMEAGLPageView* leftPage() const override { return m_leftPage; }
    EMEAGLPageView* rightPage() const override { return m_rightPage; }
    EMEAGLPageView* backupPage() const { return m_backupPage; }
    bool currentPageIsLeft() const { return m_currentPageIsLeft; }
    // Mode 1 over a book whose pages run from right to left: the earlier page of a spread is on the right.
    bool rightToLeft() const { return m_rightToLeft; }
    // The sheet being turned, else the sheet of the current page (in a spread the left one when the current page
    // is on the left).
    EMEAGLPageView* currentPage() const;
    // The sheet under x: in a spread the right sheet right of the middle, else the left; the middle sheet in
    // mode 0.
    EMEAGLPageView* pageForPoint(gfx::Point point) const;

    // --- Turning: the gesture code sets the sheet to turn, then asks whether it can.
    EMEAGLPageView* draggingPage() const { return m_draggingPage; }
    void setDraggingPage(EMEAGLPageView* page) { m_draggingPage = page; }
    bool draggingInProgress() const { return m_draggingInProgress; }
    void setDraggingInProgress(bool dragging) { m_draggingInProgress = dragging; }
    // Puts the pages a turn of the dragged sheet uncovers on the sheets; false (the dragged sheet cleared, the
    // sheets as they were) when the pager has no page to turn to.
    bool prepareForDragging();

    // --- Soft shadows of the fold of a turning sheet, drawn over the sheets.
    const SoftShadows& shadows() const { return m_shadows; }
    void clearShadows() { m_shadows.clear(); }

    // --- Gestures and touches (view points times the screen scale). Taps at the left and right eighths turn the
    // page, elsewhere they show or hide the HUD; swipes turn it; a drag from the outer edge of a sheet folds it
    // and, released, completes the turn or lets the sheet fall back.
    bool gesturesPaused() const { return m_gesturesPaused; }
    // Disables (enables) every recognizer of the view.
    void pauseGestureRecognizers() override;
    void unpauseGestureRecognizers() override;
    void singleTap(ui::GestureRecognizer& recognizer);
    void doubleTap(ui::GestureRecognizer& recognizer);
    void twoFingerTap(ui::GestureRecognizer& recognizer);
    void longTap(ui::GestureRecognizer& recognizer);
    // The next page (a swipe to the left) and the previous one, turned in 0.5 s.
    void swipeLeft();
    void swipeRight();
    // The arrow keys, whatever the page shows at the edge: Right goes on in the book and Left back, the other way
    // round in a right-to-left book, in either mode. A selection shown is dropped and the page turns; a turn still
    // running ends at once and the next one starts. Nothing while the gestures are paused.
    bool turnPage(ui::PageSide side) override;
    // Where the current drag began, moved to the dragged sheet's outer edge.
    gfx::Point start() const { return m_start; }
    bool draggingSlider() const { return m_draggingSlider; }
    EMEAGLPageView* touchedPage() const { return m_touchedPage; }
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // --- Coordinates: view pixels, a sheet's page pixels (y down, like touches) and its bitmap.
    gfx::Point convertViewPoint(gfx::Point point, const EMEAGLPageView* page) const;
    gfx::Point convertPagePoint(gfx::Point point, const EMEAGLPageView* page) const;
    gfx::Rect convertViewRect(const gfx::Rect& rect, const EMEAGLPageView* page) const;
    gfx::Rect convertPageRect(const gfx::Rect& rect, const EMEAGLPageView* page) const;
    // From a sheet's coordinates with y up to the view's with y down.
    gfx::Rect convertPageTextureRect(const gfx::Rect& rect, const EMEAGLPageView* page) const;
    gfx::Rect convertOpenGLRectToViewRect(const gfx::Rect& rect) const;

    // --- EMPageDelegate
    void footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo) override;
    void pageWillBeginAnimatingFlip(EMEAGLPageView& page, int flag) override;
    void pageDidEndAnimatingFlip(EMEAGLPageView& page, int flag) override;
    void pageDidStepFlip(EMEAGLPageView& page) override;
    void libraryButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void contentsButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void brightnessButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void searchButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void fontButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void bookmarkButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    void lockButton(EMEAGLButton& button, EMEAGLPageView& page) override;
    const void* notificationObject() const override { return this; }
    // A frame is drawn in the window's display cycle at the end of the turn, once however many ask for it
    // (nothing while hidden, outside a window, before layout or after cleanGLContext).
    void setNeedsDisplay() override;
    // Does what setHUDHidden does.
    void setHUDHiddenInPage(bool hidden, EMEAGLPageView& page);
    // Whether a frame leaves a sheet out where the opaque paper of sheets above it covers it (the default). Off,
    // every sheet is drawn wherever the frame changes, over those beneath it: the same pixels, drawn at greater
    // cost, against which the default can be held.
    bool leavesOutCoveredPaper() const { return m_leavesOutCoveredPaper; }
    void setLeavesOutCoveredPaper(bool leaves) { m_leavesOutCoveredPaper = leaves; }
    // Where the last frame drew `sheet`: framebuffer pixels, from the top row; none when it left the sheet out.
    std::vector<gles::PixelArea> areasDrawn(const EMEAGLPageView& sheet) const;

    // --- The slider's actions and the pager's notifications (on the main thread).
    void progressChanged(EMEAGLSlider& slider);
    void progressChangeStoped(EMEAGLSlider& slider);
    void pagerLoading(float progress);
    void pagerLoadingComplete();

    // --- The view
    void layoutSubviews() override;
    void displayLayer(ui::Layer& layer) override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

    // Public for make_shared; use initWithFrame.
    struct Passkey { };
    EMEAGLBookView(Passkey, const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager);

private:
    bool setUpContext();
    static bool spreadRunsRightToLeft(int mode, const std::shared_ptr<epubPager>& pager);
    // Whether the book's pages run from right to left, whatever the mode.
    bool bookPagesRunRightToLeft() const;
    // Whether `page` is the left page of its spread, by its parity in its chapter or in the book.
    bool isLeftPage(const DIZIdaPageRef& page, bool parityInBook) const;
    // The current page is the earlier of its spread's two.
    bool currentPageIsEarlier() const { return m_currentPageIsLeft != m_rightToLeft; }
    // The pages beside the current one, and the pager's steps, by the side of the spread they lie on: the
    // following pages lie to the right, or in a right-to-left book to the left.
    DIZIdaPageRef pageRightOfCurrent() const;
    DIZIdaPageRef pageTwoRightOfCurrent() const;
    DIZIdaPageRef pageLeftOfCurrent() const;
    DIZIdaPageRef pageTwoLeftOfCurrent() const;
    int stepPagerRight();
    int stepPagerLeft();
    void setUpMatrices();
    void createPages();
    void observePager();
    std::unique_ptr<EMEAGLPageView> makeSheet(
        const DIZIdaPageRef& side0, const DIZIdaPageRef& side1, const gfx::Rect& pageRect);
    // The spread's bookmark button shows whether either of its pages holds a bookmark.
    void setSpreadBookmarkButton(EMEAGLPageView& sheet, const DIZIdaPageRef& a, const DIZIdaPageRef& b);
    // Puts the pager's current page (and its neighbour in a spread) on the shown sheets.
    void showCurrentPages(bool leftFromParityInBook);
    void forwardButton(void (EMBookViewDelegate::*request)(EMEAGLButton&, const gfx::Rect&), EMEAGLButton& button,
        EMEAGLPageView& page);
    bool isTablet() const;
    // Renders the frame and presents it into the layer; only the display cycle calls it.
    void drawFrame();
    // What a frame drew of a sheet: enough to tell where the next frame draws it differently.
    struct DrawnSheet {
        const EMEAGLPageView* sheet = nullptr;
        std::vector<EMEAGLPageView::DrawPass> passes;
    };
    // The sheets as drawn, from the lowest.
    std::vector<EMEAGLPageView*> sheetsInDrawingOrder() const;
    // The framebuffer pixels that points of the view's GL coordinates (x, y, z triples) fall in, a pixel of margin
    // round them.
    gles::PixelArea boxOf(const float* xyz, int count) const;
    // Where, within `area`, the sheet at `index` of the drawing order (`drawn` its passes) can show: `area` less
    // what upper sheets' opaque paper wholly covers, as rectangles apart from each other; none when it is hidden
    // there.
    std::vector<gles::PixelArea> areasShowing(const std::vector<DrawnSheet>& drawn, size_t index,
        const gles::PixelArea& area) const;
    // Whether a triangle of a pass can leave a fragment: those the surface culls leave none.
    bool drawsFragments(const EMEAGLPageView::DrawnTriangle& triangle, GLenum frontFace) const;
    // Where a point of the view's GL coordinates lands in the framebuffer, in pixels; false when it lies behind the
    // eye.
    bool project(const float* xyz, double& x, double& y) const;
    // The framebuffer's pixels a frame redraws, band by band of rows: in each band the rows and columns its changed
    // triangles reach.
    struct ChangedBands {
        std::vector<gles::PixelArea> bands;
        void addTriangle(const double (&x)[3], const double (&y)[3], int height);
        void addArea(const gles::PixelArea& area, int height);
        // The bands that changed, clipped to `width` x `height`.
        std::vector<gles::PixelArea> areas(int width, int height) const;
    };
    void addTriangle(ChangedBands& changed, const float* xyz) const;
    // Adds where two frames' passes of one sheet can differ.
    void addChangedPixels(ChangedBands& changed, const std::vector<EMEAGLPageView::DrawPass>& was,
        const std::vector<EMEAGLPageView::DrawPass>& now) const;
    // Where this frame can differ from the last one drawn, when only sheets moving and their shadows can have
    // changed it; none when the whole frame must be drawn.
    std::optional<std::vector<gles::PixelArea>> changedAreas(const std::vector<DrawnSheet>& sheets, bool selection) const;
    // A moved sheet or its shadows ask for a frame: the frame changes only where they were and are.
    void turnMoved();
    void drawShadows();
    // Names the page (or the two pages) a completed turn shows in the log.
    void logShownPages() const;

    // Gestures (EMEAGLBookViewGestures.cpp).
    void createGestureRecognizers();
    // The scaled location of a touch, and the width of an edge zone (an eighth of the view).
    gfx::Point scaledLocation(const ui::Touch& touch) const;
    double edgeZoneWidth() const;
    // A tap's turn in an edge zone; false when it fell elsewhere.
    bool turnForTapAt(double x);
    void toggleHUD();
    // The sheet under the finger folds at the scaled location, casting its shadows.
    void foldDraggedSheet(gfx::Point location);
    // The drag ends at the scaled location: the turn completes, or with `giveUp` (or a short drag) falls back.
    void releaseDraggedSheet(gfx::Point location, bool giveUp);
    // The sheet a drag from `start` folds: in a spread the one under it, else the middle sheet.
    EMEAGLPageView* sheetUnderStart() const;
    // In single-page mode the spare sheet goes beneath the middle one at the view's origin.
    void moveSpareSheetBeneath();

    double m_scaledFrameWidth = 0;
    double m_scaledFrameHeight = 0;
    std::unique_ptr<EMEAGLSlider> m_slider;
    bool m_bottomIndicationHidden = false;
    bool m_gesturesPaused = false;
    bool m_hudHidden = true;
    bool m_interfaceOrientationLocked = false;
    std::unique_ptr<gles::Context> m_context;
    GLint m_backingWidth = 0;
    GLint m_backingHeight = 0;
    GLuint m_defaultFramebuffer = 0;
    GLuint m_colorRenderbuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    bool m_openGLFinalized = false;
    int m_mode;
    std::shared_ptr<epubPager> m_pager;
    bool m_rightToLeft = false;
    EMBookViewDelegate* m_delegate = nullptr;

    std::vector<std::unique_ptr<EMEAGLPageView>> m_pages;
    EMEAGLPageView* m_topPage = nullptr;
    EMEAGLPageView* m_middlePage = nullptr;
    EMEAGLPageView* m_bottomPage = nullptr;
    bool m_currentPageIsLeft = false;
    EMEAGLPageView* m_leftPage = nullptr;
    EMEAGLPageView* m_rightPage = nullptr;
    EMEAGLPageView* m_backupPage = nullptr;
    EMEAGLPageView* m_draggingPage = nullptr;
    bool m_draggingInProgress = false;
    EMEAGLPageView* m_touchedPage = nullptr;
    bool m_draggingSlider = false;
    gfx::Point m_start;
    SoftShadows m_shadows;
    // The last frame drawn: its sheets and shadows, and whether anything else has changed since.
    std::vector<DrawnSheet> m_drawnSheets;
    // The last frame drew its sheets clipped to where they show (no selection was drawn).
    bool m_drawnClipped = false;
    std::vector<SoftShadow> m_drawnShadows;
    bool m_wholeFrameNeeded = true;
    bool m_leavesOutCoveredPaper = true;
    // Where the last frame drew each sheet it drew.
    std::vector<std::pair<const EMEAGLPageView*, std::vector<gles::PixelArea>>> m_areasDrawn;
    // The projection's matrices, read once a frame.
    std::array<GLfloat, 16> m_modelview {};
    std::array<GLfloat, 16> m_projection {};

    std::vector<fnd::ScopedObserver> m_pagerObservers;

    // EditMenuSurface
    std::vector<EMEAGLPageView*> sheets() const override;
    PageSelection& selectionOf(EMEAGLPageView& sheet) const override { return sheet.selection(); }
    DIZIdaPageRef activePageOf(EMEAGLPageView& sheet) const override { return sheet.activeIPadPage(); }
    gfx::Rect convertPageRectFromPage(const gfx::Rect& rect, const EMEAGLPageView& sheet) const override
    {
        return convertPageRect(rect, &sheet);
    }
    ui::View& menuView() override { return *this; }
    std::shared_ptr<EMBook> book() const override;

    BookEditMenu m_menu { *this };
    std::shared_ptr<const SearchHit> m_searchResult;
};

} // namespace lumentra
