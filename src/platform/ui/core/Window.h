#pragma once
// A window: the root of a view tree, as large as the device's screen as the interface is turned, and the one
// RGBA frame that its tree composites into. Once per turn of the main run loop every window lays out, displays
// what is marked and composites again only the areas that changed; the host shows that frame and tests
// snapshot it. The top 20 points are the status bar (the time and the network activity indicator), drawn over
// the views; applicationFrame() is the rest. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/BitmapContext.h"
#include "ui/core/View.h"

typedef struct _cairo cairo_t;

namespace lumentra::ui {

class ViewController;

class Window : public View {
public:
    static constexpr double kStatusBarHeight = 20;
    // Levels: a window shows over the windows of lower levels.
    static constexpr double kWindowLevelNormal = 0;
    static constexpr double kWindowLevelStatusBar = 1000;

    // A window of the device's oriented screen size at the device's scale.
    Window();
    // A window of `size` points at `scale` pixels a point.
    Window(gfx::Size size, double scale);
    ~Window() override;

    // Pixels a point of the frame; setting it remakes the frame.
    double scale() const { return m_scale; }
    void setScale(double scale);
    // Takes the device's oriented screen size and scale (after a rotation or a change of profile).
    void followDevice();

    // The screen below the status bar, in window points.
    gfx::Rect applicationFrame() const;
    // The status bar's time. Empty (the default): the wall clock's hours and minutes, refreshed each minute.
    void setStatusBarTimeText(const std::string& text);

    // The controller whose view fills the application frame (following the window's size); it appears when
    // set, and the one it replaces disappears.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // A window above the normal level (a shade over the whole screen) is composited into every normal window's
    // frame over its views and status bar, lower levels first, one level in the order the windows were made. It
    // composites no frame of its own and takes no touches: the host and the test driver send fingers to the
    // application's window, so they fall through it. Normal by default.
    double windowLevel() const { return m_windowLevel; }
    void setWindowLevel(double level);
    bool isAboveNormalLevel() const { return m_windowLevel > kWindowLevelNormal; }

    // The window that alerts show over: the last one made key while it lives.
    void makeKeyAndVisible();
    static Window* keyWindow();

    // A view kept in front of every other subview while it is set (an alert over a dimmed window). While one
    // is set it takes every touch: touches outside it reach nothing. Null removes it.
    void setModalOverlay(std::shared_ptr<View> overlay);
    const std::shared_ptr<View>& modalOverlay() const { return m_modalOverlay; }

    // Lays out, displays and composites now what the next turn would.
    void update();
    // Every window's update(); the main loop runs it once a turn.
    static void updateAllWindows();
    // The picture of `view` and its subviews over its bounds, as the window would composite them (without
    // the view's own transform), at `scale` pixels a point; null for empty bounds.
    static std::unique_ptr<gfx::BitmapContext> renderView(View& view, double scale);

    // The composed frame: opaque RGBA, memory row 0 the window's top row, scale pixels a point.
    const gfx::BitmapContext& frame() const { return *m_frame; }
    int pixelWidth() const { return m_frame->width(); }
    int pixelHeight() const { return m_frame->height(); }
    // Counts the composites that changed the frame; the host presents when it moves.
    uint64_t frameSerial() const { return m_frameSerial; }
    // The frame's pixel at (x, y) counted from the top-left pixel (RGBA; zeros outside).
    std::array<uint8_t, 4> pixel(int x, int y) const;

    // Has `rect` (window pixels) composited again at the next update.
    void invalidatePixels(const gfx::Rect& rect);

    // The responder the edit menu's actions go to first; null when none (see Responder).
    Responder* firstResponder() const { return m_firstResponder; }
    // Typed text and the delete key for the first responder; false when none takes text.
    bool deliverTypedText(const std::string& text);
    bool deliverDeleteBackward();
    // The Escape key: the first responder that takes typed text cancels its editing (Responder::cancelTyping);
    // false when none takes text.
    bool deliverCancel();
    // An arrow key: a page turn of the page on `side` for the view at mid-height on that side of the window (where
    // a tap would turn it) and the responders above it; it is no touch, so nothing there (a link) takes it
    // instead. False when no one takes it.
    bool deliverPageTurn(PageSide side);

    // On a phone, while the first responder takes typed text, the window shows the keyboard panel along its
    // bottom (KeyboardPanel), in front of its views and under the edit menu and a modal overlay. Its frame in
    // window points; the null rectangle while none shows.
    gfx::Rect keyboardFrame() const;

    // The shared edit menu's view while the menu shows on this window: kept in front of the other views (under
    // a modal overlay). Null removes it.
    void setMenuView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& menuView() const { return m_menuView; }

    // Where the host and the test driver send fingers (window points). Made on first use.
    TouchDispatcher& touchDispatcher();
    // The application.
    Responder* nextResponder() const override;
    // While a modal overlay is set, only the overlay's tree is hit.
    View* hitTest(gfx::Point point, const Event* event) override;

private:
    friend class View;
    friend class Responder;
    void remakeFrame();
    // Shows, places or takes away the keyboard panel as the first responder asks.
    void updateKeyboardPanel();
    bool wantsKeyboardPanel() const;
    void composite();
    bool refreshStatusBar();

    // Has every normal window composite this (upper) window's area again.
    void invalidateWindowsBelow(const gfx::Rect& pixels);
    void compositeUpperWindows(cairo_t* cr);

    double m_scale = 1;
    double m_windowLevel = kWindowLevelNormal;
    std::unique_ptr<gfx::BitmapContext> m_frame;
    std::vector<gfx::Rect> m_damage;
    uint64_t m_frameSerial = 0;
    bool m_needsUpdate = true;
    std::string m_fixedTime;
    std::string m_shownTime;
    // The time shown may be out of date: read it again at the next update.
    bool m_timeStale = true;
    bool m_shownActivity = false;
    bool m_minuteTickScheduled = false;
    std::unique_ptr<gfx::BitmapContext> m_statusBar;
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<TouchDispatcher> m_touchDispatcher;
    std::shared_ptr<ViewController> m_rootViewController;
    std::shared_ptr<View> m_modalOverlay;
    std::shared_ptr<View> m_menuView;
    std::shared_ptr<View> m_keyboardPanel;
    Responder* m_firstResponder = nullptr;
};

} // namespace lumentra::ui
