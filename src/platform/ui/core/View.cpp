/*
 * Implements the view tree: geometry, child order, coordinate conversion, hit-testing and the
 * layout and display passes. Setters change state and then either mark the view (layout, display)
 * and flag the window at the root, or report a dirty area, which invalidateRect converts to window
 * pixels. layoutIfNeeded and displayIfNeeded later walk the tree and work off the marks,
 * displayLayer turning drawRect's output into layer contents. The links between a view and its
 * superview, layer and recognizers must change together, since the back links are raw pointers.
 * Geometry setters report the extent both before and after a change, so that the old place is
 * composited again too.
 */
#include "ui/core/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Assert.h"
#include "foundation/Exception.h"
#include "graphics/BitmapContext.h"
#include "graphics/BitmapContextAccess.h"
#include "ui/gestures/GestureRecognizer.h"
#include "ui/core/Layer.h"
#include "ui/core/ViewAnimation.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {

// One axis of the autoresizing rule: the margin before, the size and the margin after, each flexible or not,
// share `delta`. Answers the new origin and size.
std::pair<double, double> resizeAxis(
    double origin, double size, double oldSuperSize, double delta, bool flexBefore, bool flexSize, bool flexAfter)
{
    // Measured against the superview's old size, before the change. With origin 10, size 80, old
    // superview size 100 and delta 20, a flexible size alone gives origin 10 and size 100; two
    // flexible margins of 10 take 10 each, giving origin 20 and size 80.
    const double after = oldSuperSize - origin - size;
    const int flexibleCount = int(flexBefore) + int(flexSize) + int(flexAfter);
    if (!flexibleCount || delta == 0) return { origin, size };
    const double total = (flexBefore ? origin : 0) + (flexSize ? size : 0) + (flexAfter ? after : 0);
    auto share = [&](bool flexible, double part) {
        if (!flexible) return 0.0;
        // With all flexible parts at 0 there is no proportion to go by and the division would be 0
        // / 0, so the parts take equal shares.
        return total > 0 ? delta * part / total : delta / flexibleCount;
    };
    // The size stops at 0 when a shrinking superview takes away more than the view has. The margin
    // after is not returned: it is whatever remains.
    return { origin + share(flexBefore, origin), std::max(0.0, size + share(flexSize, size)) };
}

bool isFullyTransparent(gfx::BitmapContext& bitmap)
{
    cairo_surface_t* surface = cairo_get_target(gfx::BitmapContextAccess::cairo(bitmap));
    // Cairo may hold back drawing, so the surface has to be flushed before its bytes are read
    // directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = bitmap.width(), height = bitmap.height();
    // Must come before the size arithmetic and the read of data[0]: a height of 0 would make
    // height - 1 wrap to a huge size_t.
    if (width <= 0 || height <= 0) return true;
    // Most bitmaps that end up transparent are untouched, every byte still zero: the C library compares the whole
    // of one with itself shifted by a byte far faster than a loop reads it pixel by pixel.
    const size_t bytes = size_t(height - 1) * size_t(stride) + size_t(width) * 4;
    // If the first byte is 0 and each byte equals the next one, all are 0. The count leaves out
    // the padding after the last row: width 10, height 3 and stride 40 give 2 * 40 + 40 = 120
    // bytes, of which 119 pairs are compared. Padding between rows that is not zero only sends the
    // bitmap to the loop below.
    if (data[0] == 0 && std::memcmp(data, data + 1, bytes - 1) == 0) return true;
    for (int y = 0; y < height; ++y) {
        // Alpha is the top byte of a 32-bit pixel read as one native integer, so the shift by 24
        // works on either byte order. One pixel with any alpha ends the search.
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x)
            if (row[x] >> 24) return false;
    }
    return true;
}

} // namespace

View::View(const gfx::Rect& frame)
    : m_frameOrigin(frame.origin)
    , m_bounds(gfx::Point(), frame.size)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
}

View::~View()
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    // Subviews, the layer and recognizers are shared and may outlive this view when somebody else
    // holds them. Their raw links back are cleared here so that none points to a destroyed view.
    for (const auto& subview : m_subviews) subview->m_superview = nullptr;
    if (m_layer) m_layer->m_view = nullptr;
    for (const auto& recognizer : m_gestureRecognizers) recognizer->m_view = nullptr;
}

void View::setFrame(const gfx::Rect& frame)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (frame == this->frame()) return;
    // Recording has to see the view before any field changes, while the old value can still be
    // read. The matching didSet comes at the very end, once the new value is in place.
    if (ViewAnimation::isRecording()) ViewAnimation::willChange(*this, ViewAnimation::Property::Frame);
    const gfx::Size oldSize = m_bounds.size;
    // Reported twice, around the change: this call covers the area the view leaves, the one below
    // the area it now takes.
    invalidateExtent();
    m_frameOrigin = frame.origin;
    m_bounds.size = frame.size;
    invalidateExtent();
    // A plain move needs neither layout nor a new bitmap, as the existing contents are composited
    // at the new place. The subviews are resized after m_bounds has its new size, because the
    // difference is taken from it.
    if (!(frame.size == oldSize)) {
        setNeedsLayout();
        setNeedsDisplay();
        resizeSubviewsWithOldSize(oldSize);
    }
    frameDidChange();
    ViewAnimation::didSet(*this, ViewAnimation::Property::Frame);
}

void View::setBounds(const gfx::Rect& bounds)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (bounds == m_bounds) return;
    if (ViewAnimation::isRecording()) ViewAnimation::willChange(*this, ViewAnimation::Property::Bounds);
    const gfx::Size oldSize = m_bounds.size;
    invalidateExtent();
    // Half of the size difference goes to the origin, which holds the centre still: a width going
    // from 100 to 60 moves the origin right by 20. This must run before m_bounds is overwritten.
    m_frameOrigin.x += (m_bounds.size.width - bounds.size.width) / 2;
    m_frameOrigin.y += (m_bounds.size.height - bounds.size.height) / 2;
    m_bounds = bounds;
    invalidateExtent();
    // A change of the bounds origin alone (scrolling) composites the view again but does not
    // redraw its bitmap or lay it out.
    if (!(bounds.size == oldSize)) {
        setNeedsLayout();
        setNeedsDisplay();
        resizeSubviewsWithOldSize(oldSize);
    }
    frameDidChange();
    ViewAnimation::didSet(*this, ViewAnimation::Property::Bounds);
}

gfx::Point View::center() const
{
    return { m_frameOrigin.x + m_bounds.size.width / 2, m_frameOrigin.y + m_bounds.size.height / 2 };
}

void View::setCenter(gfx::Point center)
{
    // Goes through setFrame, so a move by the centre is recorded as a frame change and runs
    // frameDidChange as well. The size stays the same, so no layout or display is asked for.
    setFrame(gfx::Rect(center.x - m_bounds.size.width / 2, center.y - m_bounds.size.height / 2, m_bounds.size.width,
        m_bounds.size.height));
}

void View::resizeSubviewsWithOldSize(gfx::Size oldSize)
{
    if (!m_autoresizesSubviews) return;
    const double dw = m_bounds.size.width - oldSize.width, dh = m_bounds.size.height - oldSize.height;
    // A copy: a resized subview's own layout may change the list.
    const std::vector<std::shared_ptr<View>> subviews = m_subviews;
    for (const auto& subview : subviews) {
        const uint32_t mask = subview->m_autoresizingMask;
        if (mask == ViewAutoresizingNone) continue;
        const gfx::Rect f = subview->frame();
        const auto [x, width]
            = resizeAxis(f.x(), f.width(), oldSize.width, dw, mask & ViewAutoresizingFlexibleLeftMargin,
                mask & ViewAutoresizingFlexibleWidth, mask & ViewAutoresizingFlexibleRightMargin);
        const auto [y, height]
            = resizeAxis(f.y(), f.height(), oldSize.height, dh, mask & ViewAutoresizingFlexibleTopMargin,
                mask & ViewAutoresizingFlexibleHeight, mask & ViewAutoresizingFlexibleBottomMargin);
        // setFrame resizes the subview's own subviews in turn, so the change runs down the tree
        // until a view keeps its size or does not autoresize its subviews.
        subview->setFrame({ x, y, width, height });
    }
}

bool View::isDescendantOfView(const View* view) const
{
    // The walk starts at the view itself, so a view counts as its own descendant. addSubview
    // relies on this to refuse both the view itself and its ancestors with one test.
    for (const View* ancestor = this; ancestor; ancestor = ancestor->m_superview) {
        if (ancestor == view) return true;
    }
    return false;
}

Window* View::window() const
{
    // The root is looked up on each call and not cached, so moving a subtree needs no update in
    // its views. A root that is not a Window gives null.
    const View* root = this;
    while (root->m_superview) root = root->m_superview;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

void View::addSubview(std::shared_ptr<View> view)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (!view) return;
    // Checked before anything is changed, so a refused call leaves both trees as they were. Adding
    // an ancestor would close a loop, and the walks up the superview links would not end.
    if (isDescendantOfView(view.get()))
        throw fnd::Exception(fnd::NSInvalidArgumentException, "Can't add self as subview");
    // A view that is already a subview only moves to the front, with the others keeping their
    // order: adding A to [A, B, C] gives [B, C, A]. It has not changed superview, so
    // didMoveToSuperview does not run.
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::rotate(it, it + 1, m_subviews.end());
        view->invalidateExtent();
        return;
    }
    // Taken out of the old tree first, while its old superview link still leads to the area to
    // composite again. A view that had a superview therefore gets didMoveToSuperview twice, first
    // with a null superview and then with the new one.
    view->removeFromSuperview();
    view->m_superview = this;
    View* added = view.get();
    m_subviews.push_back(std::move(view));
    added->invalidateExtent();
    // The subtree may hold views waiting for layout and display; the window looks for them at its update.
    added->noteWindowNeedsUpdate();
    added->didMoveToSuperview();
}

void View::removeFromSuperview()
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (!m_superview) return;
    // Has to run while m_superview is still set, since the path to the window goes through it.
    invalidateExtent();
    auto& siblings = m_superview->m_subviews;
    // The result is used without a check against end(): a view with m_superview set must be in
    // that superview's list. Code that changes one of the two has to change the other.
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    // Held until the end: the superview's reference may be the last one.
    std::shared_ptr<View> self = std::move(*it);
    siblings.erase(it);
    m_superview = nullptr;
    didMoveToSuperview();
}

void View::insertSubview(std::shared_ptr<View> view, size_t index)
{
    if (!view) return;
    View* inserted = view.get();
    // Adding puts the view in front whatever its old place, so `index` means the position in the
    // finished list. Inserting D at 1 into [A, B, C] goes through [A, B, C, D] to [A, D, B, C].
    addSubview(std::move(view));
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == inserted; });
    const size_t from = size_t(it - m_subviews.begin());
    // The last valid position is size - 1 because the view is already in the list; larger indexes
    // are cut to it and mean the front.
    index = std::min(index, m_subviews.size() - 1);
    if (from == index) return;
    std::shared_ptr<View> held = std::move(*it);
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin() + long(index), std::move(held));
    inserted->invalidateExtent();
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    if (!view) return;
    const View* inserted = view.get();
    addSubview(std::move(view));
    if (!sibling || sibling == inserted || sibling->m_superview != this) return;
    // Looked up after the add, which may have shifted the sibling. Putting N above A in [N, A, B]
    // first gives [A, B, N]; A is now at 0, so N goes to 1, giving [A, N, B].
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    insertSubview(m_subviews.back(), size_t(at - m_subviews.begin()) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    if (!view) return;
    const View* inserted = view.get();
    addSubview(std::move(view));
    // Index 0 stands when the sibling gives no place, including when it is the inserted view
    // itself. Otherwise the new view takes the sibling's index and pushes it one forward.
    size_t index = 0;
    if (sibling && sibling != inserted && sibling->m_superview == this) {
        auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
        index = size_t(at - m_subviews.begin());
    }
    insertSubview(m_subviews.back(), index);
}

void View::bringSubviewToFront(const View* view)
{
    if (!view || view->m_superview != this) return;
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    // The argument is passed by value, so this copy keeps the view alive and valid while the list
    // is rearranged. The size as index is past the end and is cut to the front position.
    insertSubview(*it, m_subviews.size());
}

void View::sendSubviewToBack(const View* view)
{
    if (!view || view->m_superview != this) return;
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    insertSubview(*it, 0);
}

void View::exchangeSubviewAtIndex(size_t index1, size_t index2)
{
    if (index1 >= m_subviews.size() || index2 >= m_subviews.size() || index1 == index2) return;
    std::swap(m_subviews[index1], m_subviews[index2]);
    m_subviews[index1]->invalidateExtent();
    m_subviews[index2]->invalidateExtent();
}

View* View::viewWithTag(int tag)
{
    // Tags need not be unique; the first match in the walk wins. As 0 is the default tag, a search
    // for 0 stops at this view unless it was given another tag.
    if (m_tag == tag) return this;
    for (const auto& subview : m_subviews)
        if (View* found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- Coordinates ----

bool View::hasTransform() const
{
    // Asks m_layer directly and not layer(), which would make a layer merely to find an identity
    // transform.
    return m_layer && !m_layer->affineTransform().isIdentity();
}

gfx::AffineTransform View::transform() const
{
    return m_layer ? m_layer->affineTransform() : gfx::AffineTransform();
}

void View::setTransform(const gfx::AffineTransform& transform)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    // Compared through transform(), so setting identity on a view without a layer returns here and
    // makes none. The frame fields do not change, and frameDidChange does not run.
    if (transform == this->transform()) return;
    if (ViewAnimation::isRecording()) ViewAnimation::willChange(*this, ViewAnimation::Property::Transform);
    layer().setAffineTransform(transform);
    ViewAnimation::didSet(*this, ViewAnimation::Property::Transform);
}

gfx::Point View::toSuperview(gfx::Point point) const
{
    // Without a transform only the two origins count: with frame origin (100, 50) and bounds
    // origin (0, 20), the point (10, 30) becomes (110, 60).
    if (!hasTransform()) return point - m_bounds.origin + m_frameOrigin;
    const gfx::Point half(m_bounds.width() / 2, m_bounds.height() / 2);
    // The point is first taken relative to the centre, so that the transform turns and scales
    // about it. For a 100 by 40 view at (0, 0) scaled by 2, the corner (0, 0) becomes (-50, -20),
    // then (-100, -40), and ends at (-50, -20).
    return m_layer->affineTransform().apply(point - m_bounds.origin - half) + center();
}

gfx::Point View::fromSuperview(gfx::Point point) const
{
    if (!hasTransform()) return point - m_frameOrigin + m_bounds.origin;
    const gfx::Point half(m_bounds.width() / 2, m_bounds.height() / 2);
    // The exact steps of toSuperview undone in reverse order; the two must be changed together or
    // conversions stop round-tripping.
    return m_layer->affineTransform().inverted().apply(point - center()) + half + m_bounds.origin;
}

gfx::Point View::convertPointToView(gfx::Point point, const View* view) const
{
    // Climbs to the root, whose own frame origin is not applied, so the middle station is the
    // root's coordinates. From there convertPointFromView goes down to `view`. The null passed to
    // it ends the mutual calls.
    for (const View* v = this; v->m_superview; v = v->m_superview) point = v->toSuperview(point);
    return view ? view->convertPointFromView(point, nullptr) : point;
}

gfx::Point View::convertPointFromView(gfx::Point point, const View* view) const
{
    if (view) point = view->convertPointToView(point, nullptr);
    // The superview links lead only upwards, but the point has to come down from the root, so the
    // path is collected first and then walked backwards.
    std::vector<const View*> chain;
    for (const View* v = this; v->m_superview; v = v->m_superview) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point);
    return point;
}

namespace {

gfx::Rect boundingBox(const gfx::Point (&corners)[4])
{
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const gfx::Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return gfx::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

gfx::Rect View::convertRectToView(const gfx::Rect& rect, const View* view) const
{
    // All four corners are needed, because under a rotation any of them may become the extreme
    // one. The result can be larger than the turned rectangle itself.
    const gfx::Point corners[4] = { convertPointToView(rect.origin, view),
        convertPointToView({ rect.maxX(), rect.minY() }, view), convertPointToView({ rect.minX(), rect.maxY() }, view),
        convertPointToView({ rect.maxX(), rect.maxY() }, view) };
    return boundingBox(corners);
}

gfx::Rect View::convertRectFromView(const gfx::Rect& rect, const View* view) const
{
    const gfx::Point corners[4]
        = { convertPointFromView(rect.origin, view), convertPointFromView({ rect.maxX(), rect.minY() }, view),
              convertPointFromView({ rect.minX(), rect.maxY() }, view),
              convertPointFromView({ rect.maxX(), rect.maxY() }, view) };
    return boundingBox(corners);
}

// ---- Appearance ----

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    // The extent does not look at this view's own hidden flag, so one call after the change serves
    // both hiding and showing.
    invalidateExtent();
    // Display skips hidden views and keeps their marks for when they show again.
    if (!hidden) noteWindowNeedsUpdate();
}

void View::setAlpha(double alpha)
{
    // Written so that a NaN fails the comparison and becomes 0, instead of getting past a clamp.
    alpha = alpha > 0 ? std::min(alpha, 1.0) : 0.0;
    if (alpha == m_alpha) return;
    if (ViewAnimation::isRecording()) ViewAnimation::willChange(*this, ViewAnimation::Property::Alpha);
    m_alpha = alpha;
    invalidateExtent();
    alphaDidChange();    ViewAnimation::didSet(*this, ViewAnimation::Property::Alpha);
}

bool View::isOpaque() const
{
    return const_cast<View*>(this)->layer().isOpaque();
}

void View::setOpaque(bool opaque)
{
    layer().setOpaque(opaque);
}

void View::setBackgroundColor(std::optional<gfx::Color> color)
{
    if (color == m_backgroundColor) return;
    if (ViewAnimation::isRecording()) ViewAnimation::willChange(*this, ViewAnimation::Property::BackgroundColor);
    m_backgroundColor = color;
    // The colour is composited beneath the layer's pixels, so the bitmap stays valid and no
    // display is asked for. It covers only the bounds, hence not the whole extent with the
    // subviews.
    invalidateRect(m_bounds);    ViewAnimation::didSet(*this, ViewAnimation::Property::BackgroundColor);
}

void View::setClipsToBounds(bool clips)
{
    if (clips == m_clipsToBounds) return;
    // Clipping decides whether subviews outside the bounds count in the extent, so the larger of
    // the two areas may be the one before or the one after.
    invalidateExtent();
    m_clipsToBounds = clips;
    invalidateExtent();
}

double View::contentScaleFactor() const
{
    // Asking makes the layer if there is none yet, which is why the const is cast away.
    return const_cast<View*>(this)->layer().contentsScale();
}

void View::setContentScaleFactor(double scale)
{
    layer().setContentsScale(scale);
    setNeedsDisplay();
}

Layer& View::layer()
{
    return *layerRef();
}

std::shared_ptr<Layer> View::layerRef()
{
    if (!m_layer) {
        // Made on first use and not in the constructor, where a subclass's makeLayer could not yet
        // be called. The layer's link back is not owning and is cleared in the destructor.
        m_layer = makeLayer();
        m_layer->m_view = this;
    }
    return m_layer;
}

std::shared_ptr<Layer> View::makeLayer()
{
    return std::make_shared<Layer>();
}

// ---- Events ----

View* View::hitTest(gfx::Point point, const Event* event)
{
    // A view that fails here hides its whole subtree from touches. The animation blocks are a
    // count, so the view takes touches again only when the last one is gone.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || m_animationTouchBlocks > 0
        || !pointInside(point, event))
        return nullptr;
    // A copy: a subclass's hitTest may change the tree.
    const std::vector<std::shared_ptr<View>> subviews = m_subviews;
    // The list is back to front, so it is walked in reverse to ask the topmost subview first. The
    // point is converted by one level for each step down.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const View& subview = **it;
        const gfx::Point inSubview = subview.fromSuperview(point);
        if (View* hit = (*it)->hitTest(inSubview, event)) return hit;
    }
    return this;
}

bool View::pointInside(gfx::Point point, const Event*) const
{
    return m_bounds.contains(point);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer || recognizer->m_view == this) return;
    // Detaching from the old view stops the recognizer's work before it is attached here, and
    // keeps it out of two lists. The parameter holds it alive meanwhile.
    if (View* old = recognizer->m_view) old->removeGestureRecognizer(recognizer.get());
    recognizer->m_view = this;
    m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    auto it = std::find_if(
        m_gestureRecognizers.begin(), m_gestureRecognizers.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end()) return;
    // Held until the end: the list's reference may be the last one.
    const std::shared_ptr<GestureRecognizer> removed = std::move(*it);
    m_gestureRecognizers.erase(it);
    // Stopped after leaving the list but before losing its view, so m_view is still set while it
    // ends its work.
    removed->stopWork();
    removed->m_view = nullptr;
}

Responder* View::nextResponder() const
{
    if (m_viewController) return m_viewController;
    return m_superview;
}

// ---- Layout and display ----

void View::setNeedsLayout()
{
    m_needsLayout = true;
    noteWindowNeedsUpdate();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // Cleared before the call, so that a setNeedsLayout made during layoutSubviews is kept for
        // a later pass and not wiped out.
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy: layout may add or remove subviews.
    const std::vector<std::shared_ptr<View>> subviews = m_subviews;
    // Runs after the view's own layout: subviews that layoutSubviews has just resized are marked
    // by setFrame and are laid out in this same pass.
    for (const auto& subview : subviews) subview->layoutIfNeeded();
}

void View::layoutSubviews() { }

void View::setNeedsDisplay()
{
    m_needsDisplay = true;
    noteWindowNeedsUpdate();
}

void View::displayIfNeeded()
{
    // Returns with the marks of the whole subtree untouched; setHidden flags the window when the
    // view shows again.
    if (m_hidden) return;
    if (m_needsDisplay) {
        // Cleared first, so a view that calls setNeedsDisplay while drawing gets another display.
        m_needsDisplay = false;
        displayLayer(layer());
    }
    // A copy, since overridden displayLayer and drawRect code may change the list.
    const std::vector<std::shared_ptr<View>> subviews = m_subviews;
    for (const auto& subview : subviews) subview->displayIfNeeded();
}

namespace {
// Set by View's own drawRect: the view being drawn has no drawing of its own.
bool g_drewWithViewsDrawRect = false;
} // namespace

void View::displayLayer(Layer& layer)
{
    if (m_drawsNothing) {
        if (layer.contents()) layer.setContents(nullptr);
        return;
    }
    const int width = layer.pixelWidth(), height = layer.pixelHeight();
    // A bitmap of the right size is drawn again in place: a view redrawn every frame (a spinner, a moving
    // thumb) allocates nothing.
    gfx::BitmapContext* kept = layer.contents();
    std::unique_ptr<gfx::BitmapContext> made;
    if (kept && kept->width() == width && kept->height() == height) {
        kept->reset();
    } else {
        kept = nullptr;
        if (width > 0 && height > 0) made = gfx::BitmapContext::create(width, height);
    }
    gfx::BitmapContext* bitmap = kept ? kept : made.get();
    if (bitmap) {
        // The platform's view drawing: bounds coordinates, origin at the top left, y down.
        const double scale = layer.contentsScale();
        // Maps the top of the bounds to the top of a bitmap whose y runs up. At scale 2, height
        // 100 and bounds origin (0, 10), y = 10 lands on 100 and y = 60 on 0. The calls add to the
        // current transform, so their order matters.
        bitmap->translateCTM(0, height);
        bitmap->scaleCTM(scale, -scale);
        bitmap->translateCTM(-m_bounds.origin.x, -m_bounds.origin.y);
        g_drewWithViewsDrawRect = false;
        drawRect(*bitmap, m_bounds);
        m_drawsNothing = g_drewWithViewsDrawRect;
        // A view that draws nothing keeps no bitmap: the window has less to composite.
        if (m_drawsNothing || isFullyTransparent(*bitmap)) {
            // With both pointers empty, the end of the function clears whatever contents the layer
            // still has, and does nothing if it has none.
            made.reset();
            kept = nullptr;
        }
    }
    if (kept)
        layer.contentsChanged();
    else if (made || layer.contents())
        layer.setContents(std::move(made));
}

void View::drawRect(gfx::BitmapContext&, const gfx::Rect&)
{
    g_drewWithViewsDrawRect = true;
}

// ---- Compositing bookkeeping ----

gfx::Rect View::extentInSuperview() const
{
    gfx::Rect extent(m_bounds.origin, m_bounds.size);
    // Without clipping, subviews may stick out at any depth, so the visible subtree is visited
    // recursively. With clipping the bounds are enough.
    if (!m_clipsToBounds) {
        for (const auto& subview : m_subviews) {
            if (subview->m_hidden) continue;
            extent = extent.united(subview->extentInSuperview());
        }
    }
    if (m_layer && m_layer->shadowOpacity() > 0) {
        // With radius 4, offset (0, 3) and bounds of 100 by 50 at (0, 0), r is 5 and the shadow
        // covers (-5, -2) with size 110 by 60. It is added outside the clipping test, so a
        // clipping view's shadow counts too.
        const double r = m_layer->shadowRadius() + 1;
        const gfx::Point o = m_layer->shadowOffset();
        extent = extent.united(gfx::Rect(m_bounds.origin.x + o.x - r, m_bounds.origin.y + o.y - r,
            m_bounds.width() + 2 * r, m_bounds.height() + 2 * r));
    }
    // What the window shows: the presented transform, which a layer animation may move.
    const gfx::AffineTransform shown = m_layer ? m_layer->presentationTransform() : gfx::AffineTransform();
    if (shown.isIdentity())
        return extent.offsetBy(m_frameOrigin.x - m_bounds.origin.x, m_frameOrigin.y - m_bounds.origin.y);
    const gfx::Point half(m_bounds.width() / 2, m_bounds.height() / 2);
    auto map = [&](gfx::Point p) { return shown.apply(p - m_bounds.origin - half) + center(); };
    const gfx::Point corners[4] = { map(extent.origin), map({ extent.maxX(), extent.minY() }),
        map({ extent.minX(), extent.maxY() }), map({ extent.maxX(), extent.maxY() }) };
    // A pixel more on each side for the smoothing of turned edges.
    return boundingBox(corners).insetBy(-1, -1);
}

void View::invalidateExtent()
{
    if (m_superview) {
        m_superview->invalidateRect(extentInSuperview());
    } else if (Window* window = dynamic_cast<Window*>(this)) {
        // A window has no superview, so the frame origin that extentInSuperview added is taken off
        // again to get the window's own coordinates. A root that is not a window has nothing to
        // composite.
        window->invalidateRect(extentInSuperview().offsetBy(-m_frameOrigin.x, -m_frameOrigin.y));
    }
}

void View::invalidateRect(const gfx::Rect& rect)
{
    Window* window = this->window();
    if (!window || rect.isEmpty()) return;
    // Converting to null gives the root's coordinates, here the window's, in points; the window's
    // scale then makes them pixels.
    const gfx::Rect inWindow = convertRectToView(rect, nullptr);
    const double scale = window->scale();
    window->invalidatePixels(
        gfx::Rect(inWindow.x() * scale, inWindow.y() * scale, inWindow.width() * scale, inWindow.height() * scale));
}

void View::noteWindowNeedsUpdate()
{
    // Outside a window nothing is flagged, but the views keep their marks; addSubview calls this
    // again when the subtree joins a tree.
    if (Window* window = this->window()) window->m_needsUpdate = true;
}

} // namespace lumentra::ui
