#pragma once
// A view: a rectangle in its superview's coordinates (frame), its own coordinate space (bounds) and its
// place in the view tree. A superview owns its subviews; a subview's link back is not owning and is
// cleared when the superview goes away. Coordinates are the platform's: origin at the top left, y down.
//
// Drawing goes one way: setNeedsDisplay marks the view, and once per turn of the main run loop the window lays
// out what needs layout (layoutSubviews), displays what is marked (displayLayer, by default a new bitmap at the
// layer's scale handed to drawRect) and composites its tree into one frame: for each visible view its
// background colour, its layer and then its subviews (shifted by the bounds origin, clipped to the bounds when
// clipsToBounds), faded as a group by alpha.
//
// Touches go one way too: the window's dispatcher hit-tests a finger that comes down to the deepest view under
// it that takes touches, hands the touch to the gesture recognizers of that view and its ancestors and then,
// as they allow, to the view (see GestureRecognizer.h). What a view does not handle travels up the responder
// chain: its controller, when it is a controller's view, then its superview, up to the window and the
// application. Main thread only (checked in debug builds).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/AffineTransform.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "ui/core/Responder.h"

namespace lumentra::gfx {
class BitmapContext;
}

namespace lumentra::ui {

class Layer;
class Window;

// How a view follows a change of its superview's bounds size (the platform's bits). The flexible parts of an
// axis share the change in proportion to their sizes, equally when all of them are 0; an axis without a
// flexible part keeps the view's frame.
enum ViewAutoresizing : uint32_t {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1 << 0,
    ViewAutoresizingFlexibleWidth = 1 << 1,
    ViewAutoresizingFlexibleRightMargin = 1 << 2,
    ViewAutoresizingFlexibleTopMargin = 1 << 3,
    ViewAutoresizingFlexibleHeight = 1 << 4,
    ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const gfx::Rect& frame = gfx::Rect());
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    gfx::Rect frame() const { return gfx::Rect(m_frameOrigin, m_bounds.size); }
    // Sets the bounds' size; the bounds' origin stays. A new size asks for layout and display and resizes the
    // subviews by their autoresizing masks (when autoresizesSubviews).
    void setFrame(const gfx::Rect& frame);
    // The frame's centre; setting it moves the frame.
    gfx::Point center() const;
    void setCenter(gfx::Point center);
    gfx::Rect bounds() const { return m_bounds; }
    // The frame changes size about its centre. The origin scrolls the subviews: a subview whose frame origin
    // equals the bounds origin shows at the view's top-left corner.
    void setBounds(const gfx::Rect& bounds);

    // How the view is drawn, hit and converted: about its centre, within its superview. The frame stays the
    // untransformed one (what the view's centre and bounds make). The layer's transform; identity by default.
    gfx::AffineTransform transform() const;
    void setTransform(const gfx::AffineTransform& transform);

    // Null for a view outside any tree.
    View* superview() const { return m_superview; }
    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Puts `view` in front of the other subviews, taking it from its old superview. Adding the view itself
    // or one of its ancestors throws NSInvalidArgumentException.
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Z-order among the subviews. Inserting takes the view from its old superview; an index past the end
    // puts it in front; a sibling that is not a subview puts it in front (above) or at the back (below).
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    // Do nothing for a view that is not a subview.
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(size_t index1, size_t index2);

    // A number the application gives the view (0 by default), and the first view with that tag in this
    // subtree (this view first, then depth first, back to front); null when none has it.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    View* viewWithTag(int tag);

    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    // True by default.
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }

    // The window at the root of this view's tree (the view itself when it is one), or null.
    Window* window() const;
    // The window, for becoming first responder.
    Window* responderWindow() const override { return window(); }

    // A point or rectangle in this view's coordinates expressed in `view`'s (both in one tree; null: the
    // window's, or the root's outside a window), and back; through every transform on the way (a rectangle
    // becomes the bounding box of its corners).
    gfx::Point convertPointToView(gfx::Point point, const View* view) const;
    gfx::Point convertPointFromView(gfx::Point point, const View* view) const;
    gfx::Rect convertRectToView(const gfx::Rect& rect, const View* view) const;
    gfx::Rect convertRectFromView(const gfx::Rect& rect, const View* view) const;

    // Appearance. A hidden view and its subviews are neither displayed nor composited; alpha (clamped to 0...1)
    // fades the view with its subviews as one picture.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // Forwards to the layer. True by default, as on the platform.
    bool isOpaque() const;
    void setOpaque(bool opaque);
    // Painted over the bounds under the layer's pixels (rounded by the layer's corner radius); none (clear) by
    // default.
    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> color);
    // Clips the subviews (and the layer's pixels) to the bounds, rounded by the layer's corner radius.
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    // The layer's pixels a point (the window's scale unless set).
    double contentScaleFactor() const;
    void setContentScaleFactor(double scale);

    // The layer, made on first use by makeLayer().
    Layer& layer();
    std::shared_ptr<Layer> layerRef();

    // Layout: layoutSubviews runs in the next turn of the main loop (or at layoutIfNeeded) for a view in a
    // window, once however often it was asked for.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and its subtree now where marked.
    void layoutIfNeeded();
    // Places the subviews; does nothing by default.
    virtual void layoutSubviews();

    // Events. A view that does not take touches (userInteractionEnabled false, true by default) is skipped by
    // hit-testing with its subviews, as is a hidden one or one whose alpha is under 0.01.
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // A view that is not multipleTouchEnabled takes one finger at a time: while a finger that came down on it or
    // on one of its subviews is down, another finger coming down there is ignored. True by default here, so
    // that views take every finger unless told otherwise.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    // The deepest view of this subtree under `point` (this view's coordinates) that takes touches: the
    // subviews front to back, then the view itself; null when the point is outside its bounds or the view
    // takes no touches. A subview that sticks out of its superview's bounds is not hit there.
    virtual View* hitTest(gfx::Point point, const Event* event);
    // Whether `point` (this view's coordinates) lies within the bounds.
    virtual bool pointInside(gfx::Point point, const Event* event) const;

    // The recognizers attached to this view (owned by it), in the order added. A recognizer belongs to one
    // view: adding it here takes it from its old view.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    // Stops the recognizer's work on any touches (cancelling or failing it) and detaches it.
    void removeGestureRecognizer(GestureRecognizer* recognizer);

    // The responder chain: the controller whose view this is, else the superview.
    Responder* nextResponder() const override;
    // Set by a controller on its view (not owned; cleared by the controller when it lets the view go). The
    // controller's own nextResponder answers this view's superview.
    Responder* viewController() const { return m_viewController; }
    void setViewController(Responder* controller) { m_viewController = controller; }

    // Display: displayLayer runs in the next turn of the main loop for a visible view in a window, once however
    // often it was asked for. A new view starts marked.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    // Fills the layer. By default: a new transparent bitmap of the layer's pixel size (none for empty bounds),
    // drawn by drawRect and made the layer's contents; a bitmap left fully transparent is dropped, so that a
    // view drawing nothing of its own keeps none (and one whose class keeps View's drawRect gets none after the
    // first display: a container redisplayed every frame costs no window-sized bitmap). A view that draws its
    // layer another way (a GL-backed view)
    // overrides it.
    virtual void displayLayer(Layer& layer);
    // Draws the view into `context` in bounds coordinates (origin at the top left of the bounds, y down; the
    // context's transform does the scale and the flip), `rect` being the area to draw: the whole bounds. Draws
    // nothing by default.
    virtual void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect);

protected:
    // Hooks for a view that keeps something beside it in step (in its superview): after its frame changed (by
    // setFrame, setCenter or setBounds, also at each step of an animation), after its alpha changed, and after
    // it joined a superview or left one (superview() tells which). Nothing by default.
    virtual void frameDidChange() { }
    virtual void alphaDidChange() { }
    virtual void didMoveToSuperview() { }
    // The layer class: a plain Layer unless overridden.
    virtual std::shared_ptr<Layer> makeLayer();

private:
    friend class Window;
    friend class Layer;
    friend class ViewAnimation;
    void resizeSubviewsWithOldSize(gfx::Size oldSize);
    // A point of this view's bounds in its superview's coordinates, and back.
    gfx::Point toSuperview(gfx::Point point) const;
    gfx::Point fromSuperview(gfx::Point point) const;
    // The transform the window shows, about the centre; null when there is none.
    bool hasTransform() const;
    // The area the view and its visible subviews cover, in its superview's coordinates.
    gfx::Rect extentInSuperview() const;
    // Has the window composite this view's extent again (before and after a change of geometry or look).
    void invalidateExtent();
    // Has the window composite `rect` (this view's coordinates) again.
    void invalidateRect(const gfx::Rect& rect);
    void noteWindowNeedsUpdate();
    void displayIfNeeded();

    gfx::Point m_frameOrigin;
    gfx::Rect m_bounds;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::shared_ptr<Layer> m_layer;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    Responder* m_viewController = nullptr;
    std::optional<gfx::Color> m_backgroundColor;
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_clipsToBounds = false;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = true;
    bool m_needsLayout = true;
    bool m_needsDisplay = true;
    // Learnt at the first display: the view's class draws nothing of its own (it keeps View's drawRect).
    bool m_drawsNothing = false;
    bool m_autoresizesSubviews = true;
    uint32_t m_autoresizingMask = ViewAutoresizingNone;
    int m_tag = 0;
    // Animations without user interaction moving the view now.
    int m_animationTouchBlocks = 0;
};

} // namespace lumentra::ui
