/*
 * Shows a picture by scaling it into the view's bounds, turned over so that it comes out upright.
 */
#include "ui/controls/ImageView.h"

#include "graphics/BitmapContext.h"

namespace lumentra::ui {

ImageView::ImageView(const gfx::Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(gfx::ImageRef image)
    : ImageView(gfx::Rect(gfx::Point(), image ? image->size() : gfx::Size()))
{
    m_image = std::move(image);
}

void ImageView::setImage(gfx::ImageRef image)
{
    if (image == m_image) return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    if (m_image) drawImageInViewRect(context, *m_image, bounds());
}

void drawImageInViewRect(gfx::BitmapContext& context, const gfx::Image& image, const gfx::Rect& rect)
{
    // The picture draws y up: flip about the rectangle.
    context.saveGState();
    // Together the two steps send y to 2 * rect.y() + height - y. With y 10 and height 20, 10
    // becomes 30 and 30 becomes 10, so the rectangle lands on itself.
    context.translateCTM(0, 2 * rect.y() + rect.height());
    context.scaleCTM(1, -1);
    image.drawInRect(context, rect);
    context.restoreGState();
}

} // namespace lumentra::ui
