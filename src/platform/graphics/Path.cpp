/*
 * Keeps standardized rectangles in a plain list without merging them, so isRect is false even for
 * the same rectangle added twice.
 */
#include "graphics/Path.h"

namespace lumentra::gfx {

PathRef Path::createWithRect(const Rect& rect)
{
    auto path = std::make_shared<Path>();
    path->addRect(rect);
    return path;
}

void Path::addRect(const Rect& rect)
{
    m_rects.push_back(rect.standardized());
}

bool Path::isRect(Rect* rect) const
{
    // On false, `rect` is left untouched.
    if (m_rects.size() != 1) return false;
    if (rect) *rect = m_rects.front();
    return true;
}

Rect Path::boundingBox() const
{
    Rect box = Rect::null();
    for (const Rect& r : m_rects) box = box.united(r);
    return box;
}

} // namespace lumentra::gfx
