#pragma once
// A finger's and the keyboard's input for a page off the screen, sent to its WebKit view as the GDK events a
// pointer and a keyboard would send: a tap is the first button's press and release, typed text is key presses.
// Positions are in view points; `scale` is pixels a point. Internal to the web module.
#include <string>

#include "graphics/Point.h"

typedef struct _GtkWidget GtkWidget;

namespace lumentra::web {

class PageInput {
public:
    // The page's widget and its off-screen window; neither owned.
    PageInput(GtkWidget* page, GtkWidget* window);

    void click(gfx::Point point, double scale);
    // Each character of `text` (UTF-8) as a key; a line feed is the Return key.
    void typeText(const std::string& text);
    void typeBackspace();

private:
    void focus();
    void key(unsigned keyval, const std::string& text);

    GtkWidget* m_page;
    GtkWidget* m_window;
    bool m_focused = false;
};

} // namespace lumentra::web
