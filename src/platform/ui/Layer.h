#pragma once
// A view's layer: the pixels the window composites for that view. The view fills it when it is displayed (its
// drawRect into a new bitmap, or its own displayLayer); a GL-backed view's layer receives the pixels its
// context presents. Main thread only, like its view.
#include <memory>

#include "graphics/BitmapContext.h"

namespace lumentra::ui {

class View;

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

    // The view the layer belongs to (not owned); null once the view is gone.
    View* view() const { return m_view; }
    // The size the backing bitmap should have: the view's bounds size times contentsScale, each side rounded
    // up; 0 × 0 without a view.
    int pixelWidth() const;
    int pixelHeight() const;

private:
    friend class View;
    View* m_view = nullptr;
    std::unique_ptr<gfx::BitmapContext> m_contents;
    double m_scale = 0;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    gfx::Color m_borderColor = gfx::Color::blackColor();
    bool m_opaque = true;
};

} // namespace lumentra::ui
