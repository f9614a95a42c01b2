#pragma once
// What a PageTurn reports to the sheet that holds it while an animation runs. Every call comes from the main run
// loop's timer (or from flipPage/cancelFlipPage for the first one). A delegate may stop the animation, start another
// one or destroy the PageTurn from any of these calls.
namespace lumentra {

class PageTurn;

class PageTurnDelegate {
public:
    virtual ~PageTurnDelegate() = default;

    // An animation has started. `flag` is 1 when side 0 faces the reader, else 0: the sheet forwards it as
    // page:willBeginAnimatingFlip: to the book view, which sets draggingInProgress.
    virtual void pageTurnWillBeginAnimatingFlip(PageTurn& turn, int flag) = 0;

    // An animation step has moved the fold, or laid the sheet flat. The book view clears its soft shadows, adds those
    // of turn.fold() when turn.bended(), and marks itself for display.
    virtual void pageTurnDidStep(PageTurn& turn) = 0;

    // The animation has ended with the sheet flat on `side`: the other side after a completed turn, the same side
    // after a cancelled one. The sheet marks that side for repainting (setNeedsRepaint:). Sent before
    // pageTurnDidEndAnimatingFlip and the last pageTurnDidStep.
    virtual void pageTurnDidSettleOnSide(PageTurn& turn, int side) = 0;

    // The animation has ended; `flag` is 1 when side 0 now faces the reader, else 0. The sheet forwards it as
    // page:didEndAnimatingFlip:, on which the book view rotates its sheets.
    virtual void pageTurnDidEndAnimatingFlip(PageTurn& turn, int flag) = 0;
};

} // namespace lumentra
