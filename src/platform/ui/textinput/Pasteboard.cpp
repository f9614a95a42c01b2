/*
 * Holds one item by resetting the other member on each set, and counts every set and clear, even
 * of equal content; only setString calls the forwarder, once the new state is in place.
 */
#include "ui/textinput/Pasteboard.h"

namespace lumentra::ui {

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard* pasteboard = new Pasteboard();
    return *pasteboard;
}

void Pasteboard::setString(const std::string& string)
{
    m_string = string;
    m_image.reset();
    ++m_changeCount;
    if (m_forwarder) m_forwarder(string);
}

void Pasteboard::setImage(gfx::ImageRef image)
{
    m_image = std::move(image);
    m_string.reset();
    ++m_changeCount;
}

void Pasteboard::clear()
{
    m_string.reset();
    m_image.reset();
    ++m_changeCount;
}

} // namespace lumentra::ui
