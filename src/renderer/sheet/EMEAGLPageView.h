#pragma once
// One sheet of paper of the reading surface. It has two sides, 0 (front) and 1 (back), each showing one page
// drawn into an RGBA bitmap and uploaded as a GL texture mapped onto the sheet's mesh; the side facing the
// reader is its active side. In a two-page spread side 1 of a sheet is a left-hand page and its bitmap is
// mirrored; in single-page mode only side 0 has a bitmap and both faces show it. The sheet also carries the HUD
// buttons, drawn as sprites that fold with it, and a title band per side shown instead of them while the HUD
// is hidden.
//
// Painting needs no GL context: a side marked for repaint, and a title changed, are drawn into their bitmaps at
// once or at the next frame and uploaded when the sheet draws. Drawing (drawView, repaintSide) and
// cleanGLContext need the surface's context current. cleanGLContext must come before the sheet is destroyed;
// the destructor makes no GL call. Main thread only.
#include <GLES/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/DIZIdaPage.h"
#include "engine/pages/SearchHit.h"
#include "foundation/NotificationCenter.h"
#include "graphics/BitmapContext.h"
#include "graphics/Rect.h"
#include "renderer/delegate/EMPageDelegate.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/magnifier/MagnifyingGlass.h"
#include "renderer/selection/EMEAGLTextSelection.h"
#include "renderer/selection/PageSelection.h"
#include "renderer/sheet/PagePainter.h"
#include "renderer/sheet/SheetLayout.h"
#include "renderer/turn/PageTurn.h"
#include "renderer/turn/PageTurnDelegate.h"
#include "renderer/turn/SpriteTriangles.h"

namespace lumentra {

class EMEAGLPageView : private PageTurnDelegate, private PageSelectionHost {
public:
    // A sheet on `bookView` (not owned) with `leftPage` on side 0 and `rightPage` on side 1 (ignored in
    // single-page mode), over `pageRect` with its text in `textRect` (pixels). It lies flat with side 0 active.
    EMEAGLPageView(EMPageDelegate& bookView, DIZIdaPageRef leftPage, DIZIdaPageRef rightPage, const gfx::Rect& pageRect,
        const gfx::Rect& textRect);
    ~EMEAGLPageView() override;
    EMEAGLPageView(const EMEAGLPageView&) = delete;
    EMEAGLPageView& operator=(const EMEAGLPageView&) = delete;

    // Deletes every texture the sheet holds; afterwards no texture is made or updated.
    void cleanGLContext();
    bool openGLFinalized() const { return m_openGLFinalized; }

    EMPageDelegate& bookView() const { return *m_bookView; }
    const gfx::Rect& pageRect() const { return m_pageRect; }
    const gfx::Rect& textRect() const { return m_textRect; }
    gfx::Point pageOrigin() const { return m_pageRect.origin; }
    void setPageOrigin(gfx::Point origin) { m_pageRect.origin = origin; }
    const SheetLayout& layout() const { return m_layout; }

    // --- Turn state
    int activeSide() const { return m_turn.activeSide(); }
    // Lays the sheet flat facing the reader with `side`.
    void initCoordsForActiveSide(int side) { m_turn.initCoordsForActiveSide(side); }
    // The sheet's mesh and fold.
    const PageTurn& turn() const { return m_turn; }
    // The spine's x on the page: the page width on side 1, 0 on side 0.
    double immobileLineX() const { return m_turn.activeSide() == 1 ? m_pageRect.width() : 0; }
    // --- Turning (points in the sheet's coordinates, pixels, y down). The turn reports to the surface: the start
    // and end of an animation (pageWillBeginAnimatingFlip, pageDidEndAnimatingFlip) and each of its steps
    // (pageDidStepFlip); the side it settles on is marked for repaint.
    // Folds the sheet along the perpendicular bisector of the touch-down point and the current point.
    BendResult bendOverWithStartPoint(gfx::Point start, gfx::Point current);
    // Animates the dragged point from `current` to `end` on an arc of |current - end| + `angle`, then lays the sheet
    // on its other side (on the same side when `end` is `start`).
    void flipPageWithStartPoint(gfx::Point start, gfx::Point current, gfx::Point end, double duration, double angle);
    // Animates the dragged point back to `start`; the sheet keeps its side.
    void cancelFlipPageWithStartPoint(gfx::Point start, gfx::Point current, double duration);
    // One step of the running animation now (nothing when none runs).
    void flipStep() { m_turn.flipStep(); }
    // Stops the animation where it is, without reports.
    void stopAnimation() { m_turn.stopAnimation(); }
    // Ends the running animation at once where it was going, reporting its end as its last step would.
    void finishAnimation() { m_turn.finishAnimation(); }
    bool isAnimating() const { return m_turn.isAnimating(); }
    bool bended() const { return m_turn.bended(); }

    bool blurInProgress() const { return m_blurInProgress; }
    void setBlurInProgress(bool blur) { m_blurInProgress = blur; }

    // --- Pages
    // Puts `page` on `side` (side 1 is ignored in single-page mode): nothing when it is there already; a page of
    // another chapter renews the side's title; the side is marked for repaint.
    void setPage(const DIZIdaPageRef& page, int side);
    const DIZIdaPageRef& page(int side) const { return m_pages[size_t(side)]; }
    // The page of the active side.
    const DIZIdaPageRef& activeIPadPage() const { return m_pages[size_t(m_turn.activeSide())]; }

    // --- HUD
    bool hudHidden() const { return m_hudOpacity == 0; }
    float hudOpacity() const { return m_hudOpacity; }
    // Shows or hides the buttons at once (the animated flag changes nothing) and asks for a frame on a change.
    void setHUDHidden(bool hidden, bool animated);
    // Every button, in the order library, contents, brightness, search, font, bookmark, lock.
    const std::vector<std::unique_ptr<EMEAGLButton>>& buttons() const { return m_buttons; }
    // The buttons a side offers: all in single-page mode; in a spread the left-hand page (side 1) has the
    // library and contents buttons, the right-hand one the bookmark, font, brightness and search buttons.
    std::vector<EMEAGLButton*> buttonsForSide(int side) const;
    EMEAGLButton* libraryButton() const { return m_library; }
    EMEAGLButton* contentsButton() const { return m_contents; }
    EMEAGLButton* brightnessButton() const { return m_brightness; }
    EMEAGLButton* searchButton() const { return m_search; }
    EMEAGLButton* fontButton() const { return m_font; }
    EMEAGLButton* bookmarkButton() const { return m_bookmark; }
    // Null on a tablet.
    EMEAGLButton* lockButton() const { return m_lock; }
    void setBookmarkButtonActive(bool active);
    // The lock button follows the surface's rotation lock.
    void interfaceOrientationLockChanged();

    bool pageNumberHidden() const { return m_pageNumberHidden; }
    // Stores the flag and marks the active side for repaint.
    void setPageNumberHidden(bool hidden);
    const std::string& bookName() const { return m_bookName; }
    void setBookName(std::string name) { m_bookName = std::move(name); }
    const std::string& chapterName() const { return m_chapterName; }
    void setChapterName(std::string name) { m_chapterName = std::move(name); }

    // --- Taps (page points: pixels from the page's top-left corner, y down)
    // A double tap takes no action.
    void doubleTapAtPoint(gfx::Point) { }
    // A footnote link, else a note, else (with the HUD shown) a button near the point takes the tap: the link
    // goes to the surface, the note is selected under its menu, the button's action runs. False when nothing
    // took it.
    bool tapAtPoint(gfx::Point point);

    // --- Selection (see PageSelection)
    PageSelection& selection() { return m_selection; }
    const PageSelection& selection() const { return m_selection; }
    bool pointIsInSelection(gfx::Point point) const { return m_selection.pointIsInSelection(point); }
    // The text menu at the first selection rectangle; nothing without a selection.
    void showSelectionMenu();
    bool isSelectionActive() const { return m_selection.isSelectionActive(); }
    bool isDraggingMarker() const { return m_selection.isDraggingMarker(); }
    bool dropSelection() { return m_selection.dropSelection(); }
    void longTapAtPoint(gfx::Point point) { m_selection.longTapAtPoint(point); }
    void twoFingerTapAtPoint(PageSelection::TapPoint first, PageSelection::TapPoint second)
    {
        m_selection.twoFingerTapAtPoint(first, second);
    }
    void selectTextWithRange(txt::Range range) { m_selection.selectTextWithRange(range); }
    bool isPartialSelection() const { return m_selection.isPartialSelection(); }
    void setIsPartialSelection(bool partial) { m_selection.setIsPartialSelection(partial); }
    // A finger the surface hands the sheet (it may grab a selection marker), at a page point.
    void touchesBeganAtPoint(gfx::Point point) { m_selection.touchesBegan(point); }
    void touchesMovedToPoint(gfx::Point point) { m_selection.touchesMoved(point); }
    void touchesEndedAtPoint(gfx::Point) { m_selection.touchesEnded(); }
    void touchesCancelled() { m_selection.touchesCancelled(); }
    void touchDidExitPageRect() { m_selection.touchDidExitPageRect(); }
    void touchDidEnterPageRectAtPoint(gfx::Point point) { m_selection.touchDidEnterPageRectAtPoint(point); }

    // --- The search hit: highlighted on each side whose page lies in the hit's chapter. The same hit again
    // changes nothing; null clears it.
    void setSearchResult(std::shared_ptr<const SearchHit> hit);
    const std::shared_ptr<const SearchHit>& searchResult() const { return m_searchResult; }
    void recalculateSearchSelectionForSide(int side);
    const EMEAGLTextSelection* searchResultSelection(int side) const
    {
        return m_searchResultSelection[size_t(side)].get();
    }

    // Draws the selection's rectangles and its markers (the book view's render pass, while there is one).
    void drawSelection();
    void drawMarkerAtPoint(gfx::Point point, double height, bool invertX);
    // Draws the magnifier over the frame rendered so far (`framebufferWidth` × `framebufferHeight` pixels).
    void drawMagnifyingGlass(int framebufferWidth, int framebufferHeight);

    // --- Drawing
    // Marks the side to be painted again before the next frame, and asks the surface for one.
    void setNeedsRepaint(int side);
    bool needsRepaint(int side) const { return m_needsRepaint[size_t(side)]; }
    // Paints the side's bitmap now and uploads it.
    void repaintSide(int side);
    // Paints now the sides marked for repaint (a frame drawing the sheet does it first, one hiding it too).
    void paintPendingSides();
    // Paints the side's title bitmap from its page's chapter and the book; uploaded at the next frame.
    void resetTitleTextureOnSide(int side);
    // How a frame stacks the sheets, each drawn over those before it. Clipped: each sheet is drawn only where the
    // paper above leaves it showing, and a folded sheet draws its flat part in cells, the same away from the fold
    // from one frame to the next. Whole: each sheet is drawn whole.
    enum class Stacking : uint8_t { Clipped, Whole };
    // Draws the sheet into the current frame: its mesh with the active side's texture, the back face, and the
    // HUD or the title as sprites.
    void drawView(Stacking stacking = Stacking::Whole);

    // One triangle as drawn: x, y, z of its vertices in the sheet's mesh space, in the winding GL sees, and their
    // texture coordinates.
    struct DrawnTriangle {
        std::array<float, 9> xyz {};
        std::array<float, 6> st {};
        friend bool operator==(const DrawnTriangle&, const DrawnTriangle&) = default;
    };
    // One draw call of drawView and the state it is drawn in.
    struct DrawPass {
        std::vector<DrawnTriangle> triangles;
        // The winding GL takes for front faces, which the surface culls; 0 when no face is culled.
        GLenum frontFace = 0;
        GLuint texture = 0;
        std::array<float, 4> colour {};
        bool sameStateAs(const DrawPass& other) const
        {
            return frontFace == other.frontFace && texture == other.texture && colour == other.colour;
        }
    };
    // What drawView(stacking) draws, call by call: two frames differ only where their calls' triangles do (the
    // pages' and titles' bitmaps being the same).
    std::vector<DrawPass> drawPasses(Stacking stacking) const;
    // The part of the flat page that a fold turned away, as triangles (x, y, z each) in mesh space: the sheets
    // beneath show there. None while the sheet lies flat.
    int foldedAwayTriangles(std::array<float, 18>& xyz) const;
    // The flap a fold turned over, as the corners of its outline in order (x, y, z each) in mesh space: the back
    // of the sheet's opaque paper, drawn over whatever lies beneath it there. None while the sheet lies flat.
    int flapCorners(std::array<float, 12>& xyz) const;

    // The side's page bitmap (side 1 only in a spread), and that of the active side; null where there is none.
    const gfx::BitmapContext* context(int side) const { return m_contexts[size_t(side)].get(); }
    const gfx::BitmapContext* activeContext() const { return context(m_turn.activeSide()); }
    const gfx::BitmapContext* titleContext(int side) const { return m_titleContexts[size_t(side)].get(); }
    GLuint texture(int side) const { return m_textures[size_t(side)]; }
    GLuint titleTexture(int side) const { return m_titleTextures[size_t(side)]; }
    // The sheet's light-background flag: buttons are drawn inverted (light art) exactly when it is not set.
    bool darkBackground() const { return m_darkBackground; }
    const PagePainter::Style& style() const { return m_painter.style(); }

private:
    // PageTurnDelegate: the turn's animation reports, forwarded to the surface.
    void pageTurnWillBeginAnimatingFlip(PageTurn& turn, int flag) override;
    void pageTurnDidStep(PageTurn& turn) override;
    void pageTurnDidSettleOnSide(PageTurn& turn, int side) override;
    void pageTurnDidEndAnimatingFlip(PageTurn& turn, int flag) override;

    // PageSelectionHost: the selection's page and geometry, and its requests, forwarded to the surface.
    DIZIdaPageRef selectionPage() const override { return activeIPadPage(); }
    Geometry selectionGeometry() const override;
    void selectionNeedsDisplay() override { m_bookView->setNeedsDisplay(); }
    void showTextMenu(const gfx::Rect& rect) override { m_bookView->showMenuFromRect(rect, *this); }
    void showImageMenu(const std::shared_ptr<epubImage>& image, const gfx::Rect& rect) override
    {
        m_bookView->showImageMenuForImage(image, rect, *this);
    }
    void hideMenu() override { m_bookView->hideMenu(); }
    void pauseGestureRecognizers() override { m_bookView->pauseGestureRecognizers(); }
    void unpauseGestureRecognizers() override { m_bookView->unpauseGestureRecognizers(); }

    int mode() const { return m_mode; }
    void paintSide(int side);
    void uploadTexture(GLuint& texture, const gfx::BitmapContext& bitmap);
    void drawMesh() const;
    // The mesh with the bound page texture, unblended.
    void drawPaper() const;
    // The HUD's buttons or the title of a side, as drawn: sprites and the texture they take.
    struct HudSprites {
        GLuint texture = 0;
        bool buttons = false;
        std::vector<SpriteTriangles> sprites;
    };
    HudSprites hudSprites(int side, const std::vector<EMEAGLButton*>& buttons, gfx::Point titleUvStart,
        gfx::Point titleUvEnd) const;
    void addHud(int side, const std::vector<EMEAGLButton*>& buttons, gfx::Point titleUvStart, gfx::Point titleUvEnd);
    // Appends `count` vertices: (x, y, z) and (u, v) each.
    void addSpriteToDisplayList(const float* vertexes, const float* tex, int count);
    void flushDisplayList();

    EMPageDelegate* m_bookView;
    const int m_mode;
    const bool m_tablet;
    gfx::Rect m_pageRect;
    const gfx::Rect m_textRect;
    const SheetLayout m_layout;
    PageTurn m_turn;
    bool m_blurInProgress = false;

    std::array<DIZIdaPageRef, 2> m_pages;
    std::array<bool, 2> m_needsRepaint { false, false };
    std::array<std::unique_ptr<gfx::BitmapContext>, 2> m_contexts;
    std::array<GLuint, 2> m_textures { 0, 0 };
    std::array<std::unique_ptr<gfx::BitmapContext>, 2> m_titleContexts;
    std::array<GLuint, 2> m_titleTextures { 0, 0 };
    std::array<bool, 2> m_titleNeedsUpload { false, false };
    bool m_openGLFinalized = false;

    // Set when the page is light (the mean of the background's red, green and blue above 0.5), despite its
    // name: the art of the buttons is inverted exactly when it is not set.
    bool m_darkBackground = false;
    // The background at alpha 0.75: the veil over the back of a single page.
    std::array<float, 4> m_precomputedBlendingColor {};
    PagePainter m_painter;

    float m_hudOpacity = 0;
    bool m_pageNumberHidden = false;
    std::string m_bookName;
    std::string m_chapterName;
    std::vector<std::unique_ptr<EMEAGLButton>> m_buttons;
    EMEAGLButton* m_library = nullptr;
    EMEAGLButton* m_contents = nullptr;
    EMEAGLButton* m_brightness = nullptr;
    EMEAGLButton* m_search = nullptr;
    EMEAGLButton* m_font = nullptr;
    EMEAGLButton* m_bookmark = nullptr;
    EMEAGLButton* m_lock = nullptr;
    fnd::ScopedObserver m_lockObserver;

    PageSelection m_selection { *this };
    std::shared_ptr<const SearchHit> m_searchResult;
    std::array<std::unique_ptr<EMEAGLTextSelection>, 2> m_searchResultSelection;
    MagnifyingGlass m_magnifier;

    // Sprites waiting for the next flush: (x, y, z) and (u, v) per vertex, drawn as separate triangles.
    std::vector<float> m_displayListVertexes;
    std::vector<float> m_displayListTextures;
    int m_displayListElementsCount = 0;
};

} // namespace lumentra
