/*
 * Measures a picture when it is made and shrinks it in proportion on request.
 */
#include "engine/chapter/epubImage.h"

#include "engine/book/ScreenScale.h"
#include "engine/chapter/ImageHeader.h"

namespace lumentra {

epubImage::epubImage(std::string src, size_t textPosition)
    : m_src(std::move(src))
    , m_textPosition(textPosition)
{
    if (auto pixels = imagePixelSizeOfFile(m_src)) {
        double scale = screenScale();
        m_size = gfx::Size(pixels->width * scale, pixels->height * scale);
    }
}

void epubImage::fitWidth(double width)
{
    // For a width of 0 or more, an unread picture (0 by 0) returns here, so the divisor below is
    // never zero.
    if (m_size.width <= width) return;
    // Height first, while the old width still stands: 800 by 600 fitted to 400 gives 600 * 0.5 =
    // 300.
    m_size.height *= width / m_size.width;
    m_size.width = width;
}

void epubImage::fitHeight(double height)
{
    if (m_size.height <= height) return;
    m_size.width *= height / m_size.height;
    m_size.height = height;
}

} // namespace lumentra
