/*
 * Holds a view's bitmap and border style, and asks the view to repaint when one of them really
 * changes. The pixel size is computed on demand from the view's bounds and the scale in force, so
 * it follows both without being stored.
 */
#include "ui/Layer.h"

#include <cmath>

#include "ui/Device.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumentra::ui {

Layer::Layer() = default;

Layer::~Layer() = default;

void Layer::setContents(std::unique_ptr<gfx::BitmapContext> contents)
{
    m_contents = std::move(contents);
    contentsChanged();
}

void Layer::contentsChanged()
{
    if (m_view) m_view->invalidateRect(gfx::Rect(m_view->bounds()));
}

void Layer::setCornerRadius(double radius)
{
    // Negative values and NaN both fail the test and become 0.
    radius = radius > 0 ? radius : 0;
    if (radius == m_cornerRadius) return;
    m_cornerRadius = radius;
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
    // Stores the scale only; the bitmap already held is neither resized nor invalidated.
    m_scale = scale > 0 ? scale : 0;
}

int Layer::pixelWidth() const
{
    if (!m_view) return 0;
    // The small subtraction keeps rounding noise from adding a pixel: 10.25 points at scale 2 give
    // 21, and a product a hair above 21 stays 21.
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
