#pragma once
// An image view: shows one picture stretched over its bounds (the platform's scale-to-fill). A new image view
// takes no touches and is transparent where the picture is. Main thread only.
#include "graphics/Image.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class ImageView : public View {
public:
    explicit ImageView(const gfx::Rect& frame = gfx::Rect());
    // Sized to the picture, at the origin.
    explicit ImageView(gfx::ImageRef image);

    const gfx::ImageRef& image() const { return m_image; }
    void setImage(gfx::ImageRef image);

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    gfx::ImageRef m_image;
};

// Draws `image` stretched over `rect` of a view's drawing context (y down, as drawRect gets it).
void drawImageInViewRect(gfx::BitmapContext& context, const gfx::Image& image, const gfx::Rect& rect);

} // namespace lumentra::ui
