#include "web/WebContext.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace lumentra::web {

namespace {

// Enough for every source due at once; a source that keeps itself due cannot hold a turn for ever.
constexpr int kMaxDispatchesPerTurn = 1000;
constexpr double kPumpingWaitCapSeconds = 0.01;

struct HomeContext {
    uint64_t generation = 0;
    GObjectRef<WebKitWebContext> context;
};

GObjectRef<WebKitWebContext> makeContext(const std::string& root)
{
    const std::string data = fnd::AppHome::libraryPath() + "/WebKit";
    const std::string cache = fnd::AppHome::cachesPath() + "/WebKit";
    auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // The pages shown are the home's (the about page lives in its caches) or remote ones (login pages).
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_add_path_to_sandbox(context.get(), root.c_str(), TRUE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context.get()),
        (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return context;
}

int g_pumpings = 0;
uint64_t g_turnObserver = 0;
uint64_t g_waitCap = 0;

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
        gdk_set_allowed_backends("x11");
        if (gtk_init_check(nullptr, nullptr)) return true;
        fnd::log(fnd::LogLevel::Warning, "Web pages cannot be shown: there is no display; web views stay blank");
        return false;
    }();
    return started;
}

GObjectRef<WebKitWebContext> WebContext::forPresentHome()
{
    if (!gtkStarted()) return {};
    static HomeContext* present = new HomeContext;
    const uint64_t generation = fnd::AppHome::generation();
    if (!present->context || present->generation != generation) {
        present->context = makeContext(fnd::AppHome::root());
        present->generation = generation;
    }
    return GObjectRef<WebKitWebContext>::retain(present->context.get());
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
}

void GLibPumping::runDue()
{
    for (int i = 0; i < kMaxDispatchesPerTurn && g_main_context_iteration(nullptr, FALSE); ++i) { }
}

} // namespace lumentra::web
