#pragma once
// The general pasteboard: the one place the application copies a string or a picture to. It holds at most one
// item: setting a string drops the image and the other way round. Where the application runs on a desktop, the
// host forwards each string copied here to the desktop's clipboard (setStringForwarder). Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "graphics/Image.h"

namespace lumentra::ui {

class Pasteboard {
public:
    // Made on first use; never destroyed.
    static Pasteboard& generalPasteboard();

    // UTF-8; none when the pasteboard holds no string.
    const std::optional<std::string>& string() const { return m_string; }
    void setString(const std::string& string);
    // Null when the pasteboard holds no image.
    const gfx::ImageRef& image() const { return m_image; }
    void setImage(gfx::ImageRef image);
    // Empties the pasteboard.
    void clear();
    // Grows by one on every change.
    uint64_t changeCount() const { return m_changeCount; }

    // Called with every string set (the host's desktop clipboard); none by default.
    void setStringForwarder(std::function<void(const std::string&)> forwarder) { m_forwarder = std::move(forwarder); }

private:
    Pasteboard() = default;

    std::optional<std::string> m_string;
    gfx::ImageRef m_image;
    uint64_t m_changeCount = 0;
    std::function<void(const std::string&)> m_forwarder;
};

} // namespace lumentra::ui
