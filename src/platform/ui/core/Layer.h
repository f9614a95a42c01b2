#pragma once
// A view's layer: the pixels the window composites for that view. The view fills it when it is displayed (its
// drawRect into a new bitmap, or its own displayLayer); a GL-backed view's layer receives the pixels its
// context presents. Main thread only, like its view.
#include <memory>
#include <string>
#include <vector>

#include "foundation/DisplayLink.h"
#include "graphics/AffineTransform.h"
#include "graphics/BitmapContext.h"
#include "graphics/Color.h"
#include "graphics/Point.h"

namespace lumentra::ui {

class ShapeLayer;
class View;
class LayerAnimation;

class Layer {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The backing bitmap (memory row 0 is the top row), drawn over the view's bounds; null until the view is
    // first displayed, when its bounds are empty, or when it draws nothing of its own.
    gfx::BitmapContext* contents() const { return m_contents.get(); }
    // Takes the bitmap (null empties the layer) and has the window composite the view again.
    void setContents(std::unique_ptr<gfx::BitmapContext> contents);
    // Has the window composite the view again after its bitmap's pixels were changed in place.
    void contentsChanged();
    // The same when only `pixels` (of the bitmap) changed.
    void contentsChanged(const gfx::Rect& pixels);

    // Pixels a point of the backing bitmap. 0 (the default) follows the window, or the device when the view is
    // in no window.
    double contentsScale() const;
    void setContentsScale(double scale);

    // The view promises to cover its bounds with opaque pixels. A hint; what the layer holds is composited.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // Rounds the corners of the view's background, of its border and, when the view clips to its bounds, of
    // what it shows. 0 by default.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // A line of that width drawn inside the bounds, over the view's pixels and its subviews. None by default;
    // the colour is opaque black unless set.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    gfx::Color borderColor() const { return m_borderColor; }
    void setBorderColor(const gfx::Color& color);

    // The transform the view is drawn with, about its centre (View::transform is the same value). Identity by
    // default.
    gfx::AffineTransform affineTransform() const { return m_transform; }
    void setAffineTransform(const gfx::AffineTransform& transform);
    // What the window shows now: the running (or kept) "transform" animation's value, else affineTransform().
    gfx::AffineTransform presentationTransform() const;

    // A shape whose filled path the view (with its subviews) shows through; none by default. The owner keeps it
    // and may change it; setting it (again) has the view composited anew.
    const std::shared_ptr<ShapeLayer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<ShapeLayer> mask);

    // The view's clipsToBounds.
    bool masksToBounds() const;
    void setMasksToBounds(bool masks);

    // A shadow under the view's bounds (rounded by the corner radius), blurred by the radius, cast by the
    // offset: black, (0, −3) and 3 unless set; it shows when the opacity (0 by default) is above 0.
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    gfx::Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(const gfx::Color& color);
    gfx::Point shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(gfx::Point offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);

    // Animations by key (see LayerAnimation.h). Adding one under a key in use replaces the one there; it
    // starts now. A removed animation stops showing at once.
    void addAnimation(const LayerAnimation& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // The animation under `key`, as added; null when none is there.
    const LayerAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // A running fade transition's old picture and how much of it still shows (1 … 0); null when none runs.
    gfx::BitmapContext* transitionPicture(double* opacity) const;

    // The view the layer belongs to (not owned); null once the view is gone.
    View* view() const { return m_view; }
    // The size the backing bitmap should have: the view's bounds size times contentsScale, each side rounded
    // up; 0 × 0 without a view.
    int pixelWidth() const;
    int pixelHeight() const;

private:
    friend class View;
    struct Running;
    void tick();
    void startTicking();
    void changed();

    View* m_view = nullptr;
    gfx::AffineTransform m_transform;
    std::shared_ptr<ShapeLayer> m_mask;
    double m_shadowOpacity = 0;
    gfx::Color m_shadowColor = gfx::Color::blackColor();
    gfx::Point m_shadowOffset { 0, -3 };
    double m_shadowRadius = 3;
    std::vector<std::unique_ptr<Running>> m_animations;
    fnd::DisplayLink::Subscription m_ticker;
    std::unique_ptr<gfx::BitmapContext> m_contents;
    double m_scale = 0;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    gfx::Color m_borderColor = gfx::Color::blackColor();
    bool m_opaque = true;
};

} // namespace lumentra::ui
