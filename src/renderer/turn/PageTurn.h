#pragma once
// The turn of one page sheet: its 16-vertex mesh, the fold that a finger lays out, and the animation that completes
// or cancels a turn. It holds no GL object and no view.
//
// How the sheet (EMEAGLPageView) uses it: it holds one PageTurn made with its page size, maxS and maxT and its first
// side, implements PageTurnDelegate, and forwards initCoordsForActiveSide:, bendOverWithStartPoint:currentPoint:,
// flipPageWithStartPoint:currentPoint:endPoint:duration:angle:, cancelFlipPageWithStartPoint:currentPoint:duration:,
// flipStep and stopAnimation to the methods of the same names; activeSide and bended are read from here. It draws
// vertexCoordinates() with textureCoordinates() as one triangle strip of kVertexCount vertices, and places its HUD
// sprites with spriteTriangles().
//
// How the book view (EMEAGLBookView) uses it, every point converted into the sheet:
// - a finger drags: shadows.clear(); turn.bendOverWithStartPoint(start, current); when turn.bended(),
//   shadows.addFold(turn.fold(), sheet's page origin); setNeedsDisplay. During an animation the same comes with
//   every PageTurnDelegate::pageTurnDidStep.
// - a drag released 100 points or more from `start`: flipPageWithStartPoint(start, current, end, 0.3, 100); a
//   shorter one, or a cancelled touch: cancelFlipPageWithStartPoint(start, current, 0.3).
// - a swipe or an edge tap to the next page: flipPageWithStartPoint(..., 0.5, 0.5); to the previous page:
//   flipPageWithStartPoint(..., 0.5, 100), and in single-page mode flipStep() at once.
// - when it is released: stopAnimation() on every sheet (destroying a PageTurn also stops its steps).
//
// Coordinates: sheet coordinates in pixels (x from 0 to the page width, y from 0 at the upper page edge down to the
// page height). The mesh keeps x relative to the spine (x - width for side 1) and y upward (height - y), z = 0.
// Animations step on the main run loop's display link, every kStepInterval seconds of fnd::Clock time (monotonic;
// virtual in tests): a turn keeps its own step, longer than the link's frame. A late step jumps ahead instead of
// slowing the turn.
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/DisplayLink.h"
#include "renderer/turn/Fold.h"
#include "renderer/turn/FoldGeometry.h"

namespace lumentra {

class PageTurnDelegate;

enum class BendResult : uint8_t {
    // The mesh now shows the fold of this position.
    Bent,
    // The position gives no fold (the fold line misses the page, the circles do not meet, the finger is on the spine
    // corner): the mesh and fold of the last position stay.
    Kept,
    // The finger is where it went down: the sheet lies flat.
    Flat,
};

class PageTurn {
public:
    static constexpr int kVertexCount = 16;
    static constexpr double kStepInterval = 0.03;

    // `delegate` is not owned and may be null.
    PageTurn(PageTurnDelegate* delegate, float pageWidth, float pageHeight, float maxS, float maxT, int activeSide = 0);
    ~PageTurn();
    PageTurn(const PageTurn&) = delete;
    PageTurn& operator=(const PageTurn&) = delete;

    // The sheet flat on `side` (0 or 1): the 2 x 2 grid of the page, not bent.
    void initCoordsForActiveSide(int side);

    // Folds the sheet along the perpendicular bisector of the touch-down point and the current point; a fold that
    // would pass the spine keeps the page on the spine corner.
    BendResult bendOverWithStartPoint(FoldPoint start, FoldPoint current);

    // Lays the mesh out for the fold through x0 and x1 (points on the border). p is the folded outer corner of x0's
    // edge; o that of x1's edge when the fold runs from the upper to the lower edge, else unused.
    void bendOverLineWithX0(FoldPoint x0, FoldPoint x1, FoldPoint p, FoldPoint o);

    // Animates the dragged point from `current` to `end` along an arc of radius |current - end| + extraRadius, then
    // leaves the sheet flat on its other side (on the same side when `end` equals `start`).
    void flipPageWithStartPoint(FoldPoint start, FoldPoint current, FoldPoint end, double duration, float extraRadius);
    // Animates the dragged point back to `start`; the sheet keeps its side.
    void cancelFlipPageWithStartPoint(FoldPoint start, FoldPoint current, double duration);
    // One step of the running animation (the display link sends it; the book view may send one at once). Nothing
    // when no animation runs.
    void flipStep();
    // Stops the animation where it is, without reports.
    void stopAnimation();
    // Ends the running animation at once where it was going, with the reports of its last step. Nothing when no
    // animation runs.
    void finishAnimation();

    int activeSide() const { return m_sheet.activeSide; }
    bool bended() const { return m_bended; }
    bool isAnimating() const { return m_steps.isActive(); }
    // The fold last laid out; meaningful while bended().
    const Fold& fold() const { return m_fold; }
    const SheetFrame& sheet() const { return m_sheet; }
    float pageWidth() const { return m_sheet.width; }
    float pageHeight() const { return m_sheet.height; }
    float maxS() const { return m_maxS; }
    float maxT() const { return m_maxT; }

    // x, y, z per vertex.
    const std::array<float, 3 * kVertexCount>& vertexCoordinates() const { return m_vertices; }
    // s, t per vertex.
    const std::array<float, 2 * kVertexCount>& textureCoordinates() const { return m_texture; }
    // The mesh of the sheet lying flat on its active side, bent or not.
    const std::array<float, 3 * kVertexCount>& flatVertexCoordinates() const { return m_flatVertices; }
    FoldPoint vertex(int index) const { return { m_vertices[3 * index], m_vertices[3 * index + 1] }; }

private:
    enum class Path : uint8_t { Arc, Straight };

    BendResult bendAcrossPage(FoldPoint first, FoldPoint second);
    BendResult bendAtSpine(FoldPoint start, FoldPoint current);
    void correctGrid();
    void setVertex(int index, FoldPoint meshPoint);
    void setTexture(int index, float s, float t);
    FoldPoint toMesh(FoldPoint sheetPoint) const;
    float shadowWidthFor(FoldPoint x0, FoldPoint x1) const;
    void beginAnimation(Path path);
    // The side the running animation leaves the sheet on: the other one, unless it comes back to where it began.
    int settlingSide() const;
    void endAnimation(int side);

    PageTurnDelegate* m_delegate;
    SheetFrame m_sheet;
    float m_maxS;
    float m_maxT;
    bool m_bended = false;
    std::array<float, 3 * kVertexCount> m_vertices {};
    std::array<float, 2 * kVertexCount> m_texture {};
    std::array<float, 3 * kVertexCount> m_flatVertices {};
    Fold m_fold;

    // The running animation.
    fnd::DisplayLink::Subscription m_steps;
    Path m_path = Path::Arc;
    double m_lastCallTime = 0;
    double m_duration = 0;
    double m_elapsed = 0;
    FoldPoint m_initialPoint;
    FoldPoint m_startPoint;
    FoldPoint m_endPoint;
    FoldPoint m_circleCenter;
    double m_circleRadius = 0;
    double m_startAngle = 0;
    double m_endAngle = 0;
    // Expires when the turn is destroyed, so that a step notices a delegate that destroyed it.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

} // namespace lumentra
