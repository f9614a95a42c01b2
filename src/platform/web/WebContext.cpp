#include "web/WebContext.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace lumentra::web {

namespace {

// Enough for every source due at once; a source that keeps itself due cannot hold a turn for ever.
constexpr int kMaxDispatchesPerTurn = 1000;
constexpr double kPumpingWaitCapSeconds = 0.01;
constexpr double kQuickWaitCapSeconds = 0.001;
// How long the quick waits last after a touch: the page's answer (a navigation, a repaint) comes well within it.
constexpr auto kAnswerWindow = std::chrono::milliseconds(250);

struct HomeContext {
    uint64_t generation = 0;
    GObjectRef<WebKitWebContext> context;
    // A page that shows nothing, whose web process the views of the context share.
    GObjectRef<WebKitWebView> anchor;
};

GObjectRef<WebKitWebContext> makeContext()
{
    const std::string data = fnd::AppHome::libraryPath() + "/WebKit";
    const std::string cache = fnd::AppHome::cachesPath() + "/WebKit";
    auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // WebKit's sandbox for its web processes stays off (as this WebKit's interface has it by default): it keeps
    // folders of its own under the user's cache folder, outside the home, and leaves them behind.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The cookies hold the web logins: the store is the user's alone from the start (SQLite gives its journals the
    // store's mode).
    fnd::FileManager::defaultManager().createDirectoryAtPath(
        data, fnd::Intermediates::Yes, nullptr, fnd::FileAccess::Private);
    fnd::FileManager::preparePrivateFile(data + "/cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context.get()),
        (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return context;
}

int g_pumpings = 0;
uint64_t g_turnObserver = 0;
uint64_t g_waitCap = 0;
int g_loads = 0;
std::chrono::steady_clock::time_point g_answerDue;
// The quick cap, while held.
uint64_t g_quickCap = 0;

void updateQuickCap()
{
    const bool quick = g_pumpings > 0 && (g_loads > 0 || std::chrono::steady_clock::now() < g_answerDue);
    fnd::RunLoop& loop = fnd::RunLoop::main();
    if (quick && !g_quickCap) g_quickCap = loop.addWaitCap(kQuickWaitCapSeconds);
    if (!quick && g_quickCap) loop.removeWaitCap(std::exchange(g_quickCap, 0));
}

} // namespace

bool WebContext::gtkStarted()
{
    static const bool started = [] {
        // The process keeps the locale it chose: numbers and dates are formatted as the rest of the system
        // expects them.
        gtk_disable_setlocale();
        // Pages off the screen have no one to read them aloud: GTK and the web processes keep away from the
        // accessibility bus (which a desktop without one would have them look for, and leak their attempt).
        setenv("NO_AT_BRIDGE", "1", 0);
        // Nor do they read the desktop's settings store, which would keep its own files outside the home: pages
        // are drawn with GTK's defaults.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        gdk_set_allowed_backends("x11");
        if (gtk_init_check(nullptr, nullptr)) return true;
        fnd::log(fnd::LogLevel::Warning, "Web pages cannot be shown: there is no display; web views stay blank");
        return false;
    }();
    return started;
}

namespace {

// The context of the home pages last ran in, whether or not it is still the present home's.
HomeContext& lastContext()
{
    static HomeContext* last = new HomeContext;
    return *last;
}

// The present home's context, made when first asked for and again after the home moved.
HomeContext& presentContext()
{
    HomeContext* present = &lastContext();
    const uint64_t generation = fnd::AppHome::generation();
    if (!present->context || present->generation != generation) {
        present->anchor.reset();
        present->context = makeContext();
        present->generation = generation;
        auto* anchor = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(present->context.get()));
        present->anchor = GObjectRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_ref_sink(anchor)));
        g_object_unref(anchor);
        WebKitSettings* settings = webkit_web_view_get_settings(present->anchor.get());
        // Drawn by the CPU into the window's own surface, which is what a view's layer copies.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        // A page follows the finger, step by step, with no easing of its own.
        webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    }
    return *present;
}

} // namespace

WebKitWebView* WebContext::newPageView()
{
    if (!gtkStarted()) return nullptr;
    return WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(presentContext().anchor.get()));
}

WebKitCookieManager* WebContext::cookieManagerIfRunning()
{
    HomeContext& present = lastContext();
    if (!present.context || present.generation != fnd::AppHome::generation()) return nullptr;
    return webkit_web_context_get_cookie_manager(present.context.get());
}

GLibPumping::GLibPumping()
{
    if (g_pumpings++ > 0) return;
    fnd::RunLoop& loop = fnd::RunLoop::main();
    g_turnObserver = loop.addTurnObserver(runDue);
    g_waitCap = loop.addWaitCap(kPumpingWaitCapSeconds);
}

GLibPumping::~GLibPumping()
{
    if (--g_pumpings > 0) return;
    fnd::RunLoop& loop = fnd::RunLoop::main();
    loop.removeTurnObserver(g_turnObserver);
    loop.removeWaitCap(g_waitCap);
    updateQuickCap();
}

void GLibPumping::runDue()
{
    for (int i = 0; i < kMaxDispatchesPerTurn && g_main_context_iteration(nullptr, FALSE); ++i) { }
    updateQuickCap();
}

void GLibPumping::loadStarted()
{
    ++g_loads;
    updateQuickCap();
}

void GLibPumping::loadEnded()
{
    --g_loads;
    updateQuickCap();
}

void GLibPumping::expectAnswer()
{
    g_answerDue = std::chrono::steady_clock::now() + kAnswerWindow;
    updateQuickCap();
}

} // namespace lumentra::web
