#pragma once
// What every web view shares: GTK, started once on the main thread; WebKit's context for the present home; and
// the pumping of GLib's main context by the main run loop while any web view lives. Internal to the web module:
// its users include web/WebView.h only.
#include <cstdint>
#include <string>
#include <utility>

#include <glib-object.h>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitCookieManager WebKitCookieManager;

namespace lumentra::web {

// One strong reference to a GObject; the reference is dropped when the holder goes.
template <typename T> class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns (a "transfer full" answer).
    static GObjectRef adopt(T* object)
    {
        GObjectRef ref;
        ref.m_object = object;
        return ref;
    }
    // Takes a reference of its own.
    static GObjectRef retain(T* object)
    {
        if (object) g_object_ref(object);
        return adopt(object);
    }
    GObjectRef(GObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() { reset(); }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset()
    {
        if (m_object) g_object_unref(std::exchange(m_object, nullptr));
    }

private:
    T* m_object = nullptr;
};

class WebContext {
public:
    // Starts GTK (on X11) the first time; false, for good, when there is no display to start it on, which is
    // logged once. Main thread.
    static bool gtkStarted();
    // A new page view of the present home's WebKit context (whose cookies, caches and storage lie under the home;
    // a new context after the home moved), with the settings every web view has; null without GTK. The pages of
    // one context share one web process, started with the first and kept while the context lasts, so that a page
    // opened again need not wait for a process to start.
    static WebKitWebView* newPageView();
    // The cookie manager of the present home's context when pages have run in this process; null otherwise.
    static WebKitCookieManager* cookieManagerIfRunning();
};

// While one lives, each turn of the main run loop runs what is due in GLib's main context, and the loop waits at
// most 10 ms at a time, so that WebKit's messages and timers are seen to. While a page loads, and for a moment
// after the page was touched, the loop waits at most 1 ms: a load or a tap is a chain of messages between
// processes, each of which would otherwise wait for the next turn. Main thread.
class GLibPumping {
public:
    GLibPumping();
    ~GLibPumping();
    GLibPumping(const GLibPumping&) = delete;
    GLibPumping& operator=(const GLibPumping&) = delete;

    // Runs what is due in GLib's main context now, without waiting.
    static void runDue();
    // A page's load started or ended (finished or failed).
    static void loadStarted();
    static void loadEnded();
    // A page was touched or typed into: what it answers comes within the next moments.
    static void expectAnswer();
};

// Counts a page's load while it lasts (the quick waits of GLibPumping).
class LoadUnderWay {
public:
    LoadUnderWay() { GLibPumping::loadStarted(); }
    ~LoadUnderWay() { GLibPumping::loadEnded(); }
    LoadUnderWay(const LoadUnderWay&) = delete;
    LoadUnderWay& operator=(const LoadUnderWay&) = delete;
};

} // namespace lumentra::web
