#pragma once
// What every web view shares: GTK, started once on the main thread; WebKit's context for the present home; and
// the running of GLib's main context by the main run loop while any web view lives. Internal to the web module:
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

// While one lives, the main run loop runs GLib's main context, which WebKit's messages and timers come through:
// each turn runs what is due in it, and between turns a poller thread waits on what the context waits on (its
// descriptors and its next time-out) and wakes the loop when one of them is ready, so that a page with nothing to
// do leaves the loop asleep. The context is held by the main thread meanwhile (g_main_context_acquire): a source
// another thread adds wakes it. Main thread.
class GLibPumping {
public:
    GLibPumping();
    ~GLibPumping();
    GLibPumping(const GLibPumping&) = delete;
    GLibPumping& operator=(const GLibPumping&) = delete;

    // Runs what is due in GLib's main context now, without waiting, and hands the poller what it waits on next.
    static void runDue();
};

} // namespace lumentra::web
