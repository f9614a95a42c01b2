#include "web/WebContext.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

namespace lumentra::web {

namespace {

// Enough for every source due at once; a source that keeps itself due cannot hold a turn for ever.
constexpr int kMaxDispatchesPerTurn = 1000;
// How long the main loop waits at most, each wait a turn that runs the context, when no poller could be started.
constexpr double kPolledWaitCapSeconds = 0.01;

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

// Waits on GLib's main context for the main thread, so that the main loop sleeps while WebKit has nothing for it.
// Each turn the main thread asks the context what it would wait on (its descriptors, among them the descriptor
// another thread's g_main_context_wakeup writes, and its next time-out) and hands that here; the poller waits on
// it on a thread of its own and, when a descriptor is ready or the time-out passed, wakes the main loop once and
// then waits for the next set, which the main thread hands it when it has run what was due. An eventfd of its own
// tells it of a newer set and of its end.
class ContextPoller {
public:
    // Null when no eventfd or thread can be had (logged).
    static std::unique_ptr<ContextPoller> start()
    {
        auto shared = std::make_shared<Shared>();
        shared->signal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (shared->signal < 0) {
            fnd::log(fnd::LogLevel::Warning, "Web pages are polled: no eventfd for their main context's poller");
            return nullptr;
        }
        std::unique_ptr<ContextPoller> poller(new ContextPoller(shared));
        try {
            poller->m_thread = fnd::Thread::startJoinable("web glib poller", [shared] { watch(*shared); });
        } catch (const std::system_error&) {
            fnd::log(fnd::LogLevel::Warning, "Web pages are polled: their main context's poller did not start");
            return nullptr;
        }
        return poller;
    }

    ~ContextPoller()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stopping = true;
        }
        signal();
        if (m_thread.joinable()) m_thread.join();
    }
    ContextPoller(const ContextPoller&) = delete;
    ContextPoller& operator=(const ContextPoller&) = delete;

    // The context's descriptors and its time-out in milliseconds (-1: none), as g_main_context_query gave them.
    void arm(const std::vector<GPollFD>& fds, int timeoutMs)
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->fds.clear();
            for (const GPollFD& fd : fds) m_shared->fds.push_back(pollfd { fd.fd, short(fd.events), 0 });
            m_shared->due.reset();
            if (timeoutMs >= 0)
                m_shared->due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            ++m_shared->generation;
        }
        signal();
    }

private:
    struct Shared {
        ~Shared()
        {
            if (signal >= 0) close(signal);
        }
        std::mutex mutex;
        std::vector<pollfd> fds;
        std::optional<std::chrono::steady_clock::time_point> due;
        uint64_t generation = 0;
        bool stopping = false;
        // Set before the thread starts, closed when the last holder goes.
        int signal = -1;
    };

    explicit ContextPoller(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    void signal()
    {
        const uint64_t one = 1;
        // A full counter (never reached) is as good as a written one: the poller wakes all the same.
        [[maybe_unused]] const ssize_t written = write(m_shared->signal, &one, sizeof one);
    }

    static void watch(Shared& shared)
    {
        using namespace std::chrono;
        std::vector<pollfd> set;
        std::optional<steady_clock::time_point> due;
        uint64_t seen = 0;
        // A set not yet answered by a wake of the main loop.
        bool armed = false;
        // A wait that fails wakes the main loop at once, as a ready descriptor does; said once.
        bool failureLogged = false;
        std::vector<pollfd> polled;
        for (;;) {
            {
                std::lock_guard lock(shared.mutex);
                if (shared.stopping) return;
                if (shared.generation != seen) {
                    seen = shared.generation;
                    set = shared.fds;
                    due = shared.due;
                    armed = true;
                }
            }
            polled.assign(1, pollfd { shared.signal, POLLIN, 0 });
            int timeout = -1;
            if (armed) {
                polled.insert(polled.end(), set.begin(), set.end());
                if (due) {
                    const auto left = ceil<milliseconds>(*due - steady_clock::now()).count();
                    timeout = int(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
                }
            }
            const int ready = poll(polled.data(), polled.size(), timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && polled[0].revents) {
                // A newer set, or the end: taken above.
                uint64_t count;
                [[maybe_unused]] const ssize_t got = read(shared.signal, &count, sizeof count);
                continue;
            }
            if (!armed) continue;
            if (ready < 0 && !failureLogged) {
                failureLogged = true;
                fnd::log(fnd::LogLevel::Warning, "The web pages' main context could not be waited on: "
                        + std::string(std::strerror(errno)));
            } else if (ready == 0 && due && steady_clock::now() < *due)
                continue;
            // The main loop's turn runs what is due in the context and hands over the next set.
            armed = false;
            fnd::RunLoop::main().perform([] { });
        }
    }

    std::shared_ptr<Shared> m_shared;
    fnd::Thread::Joinable m_thread;
};

int g_pumpings = 0;
uint64_t g_turnObserver = 0;
std::unique_ptr<ContextPoller> g_poller;
bool g_contextHeld = false;
// Without a poller, the loop's waits are capped and each ends in a turn that runs the context.
uint64_t g_waitCap = 0;

// Hands the poller what GLib's main context waits on now. Main thread, the context acquired.
void armPoller()
{
    GMainContext* context = g_main_context_default();
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    gint timeout = -1;
    std::vector<GPollFD> fds(8);
    for (;;) {
        const gint count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()));
        if (count <= gint(fds.size())) {
            fds.resize(count);
            break;
        }
        fds.resize(count);
    }
    g_poller->arm(fds, ready ? 0 : timeout);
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
    // Held while pages live: a source that another thread adds then wakes the context (its wakeup descriptor,
    // which the poller waits on), and work another thread invokes on the context comes here to run.
    g_contextHeld = g_main_context_acquire(nullptr);
    if (!g_contextHeld)
        fnd::log(fnd::LogLevel::Warning, "GLib's main context belongs to another thread: web pages may wait");
    g_turnObserver = loop.addTurnObserver(runDue);
    // Only the context's owner may ask it what it waits on.
    if (g_contextHeld) g_poller = ContextPoller::start();
    if (!g_poller) g_waitCap = loop.addWaitCap(kPolledWaitCapSeconds);
    // The poller has its first set by the next turn.
    loop.perform([] {
        if (g_pumpings > 0) runDue();
    });
}

GLibPumping::~GLibPumping()
{
    if (--g_pumpings > 0) return;
    fnd::RunLoop& loop = fnd::RunLoop::main();
    loop.removeTurnObserver(g_turnObserver);
    g_poller.reset();
    if (g_waitCap) loop.removeWaitCap(std::exchange(g_waitCap, 0));
    if (std::exchange(g_contextHeld, false)) g_main_context_release(nullptr);
}

void GLibPumping::runDue()
{
    for (int i = 0; i < kMaxDispatchesPerTurn && g_main_context_iteration(nullptr, FALSE); ++i) { }
    if (!g_poller) return;
    // Work the main loop runs after this (work queued meanwhile, timers, the host's events) is followed by another
    // turn, which asks the context again: what that work gives the context to do is not missed.
    armPoller();
}

} // namespace lumentra::web
