/*
 * Holds what the window composites for a view and tells the view when that changes. Changes inside
 * the bounds invalidate the bounds alone, while transforms, shadows and animations, which can
 * reach beyond them, go through changed() to the view's whole extent. An added animation is
 * stamped with the clock and starts a display-link tick, which keeps invalidating until nothing
 * moves. Animated values are not stored: presentationTransform() and transitionPicture() work them
 * out from the elapsed time when asked. Without a view nothing is invalidated.
 */
#include "ui/core/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/Clock.h"
#include "ui/core/Device.h"
#include "ui/core/LayerAnimation.h"
#include "ui/core/ShapeLayer.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

// Held by pointer in m_animations, so the address animationForKey() hands out stays valid while
// other entries come and go. It dies when its own key is removed or replaced.
struct Layer::Running {
    std::string key;
    LayerAnimation animation;
    double start = 0;
    // A fade transition's picture of the layer as it was.
    std::unique_ptr<gfx::BitmapContext> picture;

    double elapsed() const { return fnd::Clock::now() - start; }
    bool over() const { return elapsed() >= animation.totalDuration(); }
};

Layer::Layer() = default;

// Defined here because destroying m_animations needs the complete Running type, which the header
// only declares.
Layer::~Layer() = default;

void Layer::changed()
{
    if (m_view) m_view->invalidateExtent();
}

void Layer::setAffineTransform(const gfx::AffineTransform& transform)
{
    if (transform == m_transform) return;
    // Invalidated once under the old transform and once under the new, so that the area the view
    // leaves is composited again as well as the one it enters. The shadow setters and the
    // animation methods do the same.
    changed();
    m_transform = transform;
    changed();
}

gfx::AffineTransform Layer::presentationTransform() const
{
    // The last added wins, as the platform stacks them.
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it) {
        const Running& running = **it;
        // A finished animation that was kept still answers here: valueAt() holds its end value, so
        // the view does not jump back to m_transform.
        if (running.animation.kind() == LayerAnimation::Kind::Basic && running.animation.keyPath() == "transform")
            return running.animation.valueAt(running.elapsed());
    }
    return m_transform;
}

bool Layer::masksToBounds() const
{
    return m_view && m_view->clipsToBounds();
}

void Layer::setMasksToBounds(bool masks)
{
    if (m_view) m_view->setClipsToBounds(masks);
}

void Layer::setShadowOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_shadowOpacity) return;
    changed();
    m_shadowOpacity = opacity;
    changed();
}

void Layer::setShadowColor(const gfx::Color& color)
{
    m_shadowColor = color;
    // The colour does not alter how far the shadow reaches, so one call is enough.
    changed();
}

void Layer::setShadowOffset(gfx::Point offset)
{
    changed();
    m_shadowOffset = offset;
    changed();
}

void Layer::setShadowRadius(double radius)
{
    changed();
    m_shadowRadius = std::max(0.0, radius);
    changed();
}

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key)
{
    changed();
    // Erasing first keeps keys unique and makes the replacement the last added, which the backward
    // searches find first.
    std::erase_if(m_animations, [&](const auto& running) { return running->key == key; });
    auto running = std::make_unique<Running>(Running { key, animation, fnd::Clock::now(), nullptr });
    // The clock was read before this rendering, so the time it takes counts as part of the fade.
    // Without a view there is no picture, and transitionPicture() passes the entry over.
    if (animation.kind() == LayerAnimation::Kind::FadeTransition && m_view)
        running->picture = Window::renderView(*m_view, contentsScale());
    m_animations.push_back(std::move(running));
    changed();
    startTicking();
}

void Layer::removeAnimationForKey(const std::string& key)
{
    changed();
    // The ticker is left running; if nothing else moves, the next tick stops it.
    std::erase_if(m_animations, [&](const auto& running) { return running->key == key; });
    changed();
}

void Layer::removeAllAnimations()
{
    changed();
    m_animations.clear();
    changed();
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const
{
    for (const auto& running : m_animations)
        if (running->key == key) return &running->animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& running : m_animations) keys.push_back(running->key);
    return keys;
}

gfx::BitmapContext* Layer::transitionPicture(double* opacity) const
{
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it) {
        const Running& running = **it;
        if (running.animation.kind() != LayerAnimation::Kind::FadeTransition || !running.picture) continue;
        if (running.over()) continue;
        // For a linear fade of 0.25 s, 0.1 s after its start, progress is 0.4 and the old picture
        // shows at 0.6. When null is returned, *opacity is left unwritten.
        if (opacity) *opacity = 1 - running.animation.progressAt(running.elapsed());
        return running.picture.get();
    }
    return nullptr;
}

void Layer::startTicking()
{
    if (m_ticker.isActive()) return;
    // The layer owns its place on the link and leaves it when it goes.
    m_ticker = fnd::DisplayLink::main().add([this](double) { tick(); });
}

void Layer::tick()
{
    // Comes before the erasing, while the extent still reflects the animations about to go.
    changed();
    // Finished animations go, unless kept; a transition's picture is dropped once it has faded.
    std::erase_if(m_animations, [](const auto& running) {
        return running->over()
            && (running->animation.isRemovedOnCompletion()
                || running->animation.kind() == LayerAnimation::Kind::FadeTransition);
    });
    const bool moving
        = std::any_of(m_animations.begin(), m_animations.end(), [](const auto& running) { return !running->over(); });
    if (!moving) {
        // No further tick will follow, so what the view shows after the erasing has to be
        // invalidated now. Kept animations that are over do not count as moving and need no
        // ticker.
        changed();
        m_ticker.reset();
    }
}

void Layer::setContents(std::unique_ptr<gfx::BitmapContext> contents)
{
    m_contents = std::move(contents);
    contentsChanged();
}

void Layer::contentsChanged()
{
    if (m_view) m_view->invalidateRect(gfx::Rect(m_view->bounds()));
}

void Layer::contentsChanged(const gfx::Rect& pixels)
{
    if (!m_view) return;
    const double scale = contentsScale();
    const gfx::Rect bounds(m_view->bounds());
    // Pixels become points, shifted by the bounds' origin: at scale 2 with the origin at (0, 5),
    // pixels (20, 40, 100, 60) become the rectangle (10, 25, 50, 30).
    m_view->invalidateRect(gfx::Rect(bounds.x() + pixels.x() / scale, bounds.y() + pixels.y() / scale,
        pixels.width() / scale, pixels.height() / scale));
}

void Layer::setCornerRadius(double radius)
{
    // Written as a test for above 0 so that NaN ends as 0 too, not just negative values.
    radius = radius > 0 ? radius : 0;
    if (radius == m_cornerRadius) return;
    m_cornerRadius = radius;
    contentsChanged();
}

void Layer::setMask(std::shared_ptr<ShapeLayer> mask)
{
    m_mask = std::move(mask);
    // Done even for the mask already set, since its path may have been changed in place.
    contentsChanged();
}

void Layer::setBorderWidth(double width)
{
    width = width > 0 ? width : 0;
    if (width == m_borderWidth) return;
    m_borderWidth = width;
    contentsChanged();
}

void Layer::setBorderColor(const gfx::Color& color)
{
    if (color == m_borderColor) return;
    m_borderColor = color;
    contentsChanged();
}

double Layer::contentsScale() const
{
    if (m_scale > 0) return m_scale;
    if (m_view) {
        if (const Window* window = m_view->window()) return window->scale();
    }
    return Device::currentDevice().scale();
}

void Layer::setContentsScale(double scale)
{
    m_scale = scale > 0 ? scale : 0;
}

int Layer::pixelWidth() const
{
    if (!m_view) return 0;
    // The small subtraction keeps rounding noise from adding a pixel: 100.5 points at scale 2 give
    // 201, even if the product lands a hair above it, while 10.2 points give 21. The result is
    // capped at 16384, which also keeps the conversion to int in range.
    const double width = std::ceil(m_view->bounds().width() * contentsScale() - 1e-9);
    return width > 0 ? int(std::min(width, 16384.0)) : 0;
}

int Layer::pixelHeight() const
{
    if (!m_view) return 0;
    const double height = std::ceil(m_view->bounds().height() * contentsScale() - 1e-9);
    return height > 0 ? int(std::min(height, 16384.0)) : 0;
}

} // namespace lumentra::ui
