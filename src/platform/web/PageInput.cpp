/*
 * Feeds made-up mouse and key events to a GTK widget, as if they came from the display. click,
 * typeText and typeBackspace first make sure the page believes it has the keyboard, then build a
 * press and a release for each click or key. Each event is filled in, handed to the widget
 * synchronously and freed by deliver. It uses GTK and the default display, so it belongs on the
 * GTK thread.
 */
#include "web/PageInput.h"

#include <gtk/gtk.h>

#include <cstring>

namespace lumentra::web {

namespace {

uint32_t eventTime()
{
    // GDK event times are 32-bit milliseconds, while the clock gives microseconds; the value wraps
    // after about 49.7 days.
    return uint32_t(g_get_monotonic_time() / 1000);
}

GdkDevice* pointerDevice()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* keyboardDevice()
{
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

// Hands `event` (taken) to `widget` as if the display had sent it to the widget's window.
void deliver(GtkWidget* widget, GdkEvent* event, GdkDevice* device)
{
    // GDK events carry the device they came from; with no such device on the seat the event goes
    // out without one.
    if (device) gdk_event_set_device(event, device);
    gtk_widget_event(widget, event);
    // Also releases the window reference and the key string stored in the event, so both must be
    // the event's own.
    gdk_event_free(event);
}

// Decodes one UTF-8 character at `text`; answers its length (1 for a byte that begins none).
size_t nextCharacter(const char* text, gunichar* character)
{
    const char* end = g_utf8_find_next_char(text, nullptr);
    *character = g_utf8_get_char_validated(text, -1);
    return end ? size_t(end - text) : std::strlen(text);
}

} // namespace

PageInput::PageInput(GtkWidget* page, GtkWidget* window)
    : m_page(page)
    , m_window(window)
{
}

void PageInput::click(gfx::Point point, double scale)
{
    GdkWindow* window = gtk_widget_get_window(m_page);
    // A widget has no window until it is realized, and the click is then dropped.
    if (!window) return;
    focus();
    // Scales the point to the widget's coordinates: (10, 20) at scale 2 becomes (20, 40).
    const double x = point.x * scale, y = point.y * scale;
    for (GdkEventType type : { GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        // The extra reference is the one gdk_event_free gives back; without it the widget's window
        // would lose one of its own.
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        event->button.time = eventTime();
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        event->button.button = 1;
        // The state tells what was held just before the event: nothing at the press, button 1 at
        // the release.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        deliver(m_page, event, pointerDevice());
    }
}

void PageInput::typeText(const std::string& text)
{
    focus();
    for (const char* at = text.c_str(); *at;) {
        gunichar character = 0;
        const size_t length = nextCharacter(at, &character);
        // A line break goes out as the Return key, whose text is a carriage return.
        if (character == '\n')
            key(GDK_KEY_Return, "\r");
        else if (character != gunichar(-1) && character != gunichar(-2))
            key(gdk_unicode_to_keyval(character), std::string(at, length));
        // Moves on even when the character was invalid or incomplete and no key was sent, so bad
        // bytes are skipped and the loop still ends.
        at += length;
    }
}

void PageInput::typeBackspace()
{
    focus();
    key(GDK_KEY_BackSpace, "\b");
}

void PageInput::focus()
{
    // Done once for this object; later clicks and keys leave the page's focus as it is.
    if (m_focused) return;
    m_focused = true;
    gtk_widget_grab_focus(m_page);
    // The off-screen window is never the desktop's active window: the page is told it has the keyboard.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(m_page)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    if (GdkDevice* device = keyboardDevice()) gdk_event_set_device(event, device);
    gtk_widget_send_focus_change(m_page, event);
    gdk_event_free(event);
}

void PageInput::key(unsigned keyval, const std::string& text)
{
    GdkWindow* window = gtk_widget_get_window(m_page);
    if (!window) return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Stays 0 when the keymap has no key for the character; the event then still carries the
    // keyval and the text.
    guint16 keycode = 0;
    guint8 group = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count)
        && count > 0) {
        // Several keys may give the same keyval; the first entry is used.
        keycode = guint16(keys[0].keycode);
        group = guint8(keys[0].group);
    }
    g_free(keys);
    for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = eventTime();
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        event->key.group = group;
        // A copy made with g_strdup, since gdk_event_free frees the string. The length below is in
        // bytes: 2 for "é".
        event->key.string = g_strdup(text.c_str());
        event->key.length = gint(text.size());
        deliver(m_page, event, keyboardDevice());
    }
}

} // namespace lumentra::web
