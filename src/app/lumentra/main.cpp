// lumentra: the e-book reader, in a window, as a phone or a tablet. The application's delegate launches it: the
// services come up in their order, the segment switch roots the navigation in the grid shelf (the table shelf
// beside it), from which a tapped book opens in the reading screen and its library button comes back. A PATH or
// URL given is handed to the library: the first, the launch's, joins the shelf without opening; the others are
// handed over as another program would. --read BOOK opens a book file at once over the shelf. --push JSON is the
// push the application was started from. One instance runs per home: a second start hands its URLs to the first
// over the session bus and ends. Escape (outside a text field), closing the window, SIGTERM or SIGINT end the
// program; R turns the device. --springboard roots the navigation in the springboard shelf instead (the library's
// main catalog controller while it runs). --snapshot writes the first frame shown once the book (or, without one,
// the shelf) is laid out and the start-up scan has ended or asks, and quits; --snapshot-after S takes the frame S
// seconds after that instead.
//
//   lumentra [PATH|URL ...] [--push JSON] [--read BOOK] [--springboard] [--pad] [--landscape] [--scale 1|2]
//            [--home DIR] [--snapshot F.png] [--snapshot-after S]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "RunCommand.h"
#include "UnreadableFilesAlert.h"
#include "app/opening/BookOpening.h"
#include "engine/book/InvalidBookException.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DisplayLink.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "host/Host.h"
#include "library/service/BooksManager.h"
#include "library/service/ShellScreens.h"
#include "library/shelf/GridController.h"
#include "library/springboard/epubSpringboardController.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "shell/launch/AppShellServices.h"
#include "shell/launch/ApplicationInstance.h"
#include "shell/launch/LeftoverFiles.h"
#include "shell/launch/LibraryStartup.h"
#include "shell/launch/ShelfRoot.h"
#include "shell/launch/epubAppDelegate.h"
#include "shell/push/UnifiedPushClient.h"
#include "shell/screens/AppShellScreens.h"
#include "system/SessionBus.h"
#include "ui/controllers/NavigationController.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationMain.h"
#include "util/codec/QVDigest.h"

using namespace lumentra;

namespace {

constexpr int kUsageStatus = 64;
// The time the sends of the application's end (the usage upload, the session report) have together.
constexpr double kEndSendsSeconds = 2;
// Turns of a second after the book is laid out before a snapshot takes what the window shows anyway.
constexpr double kSnapshotPatience = 1;
// Seconds a snapshot waits, once all else has settled, for what moves on screen (a book joining the shelf slides the
// tiles aside) to come to rest; what never does (a spinning indicator) is taken as it stands after that.
constexpr double kAnimationPatience = 5;

// The first frame shown once the book is laid out and its place reached (or the shelf is up, without a book),
// read back from the window; at the device's own pixels when the window shows it scaled down to fit the screen.
class Snapshot {
public:
    Snapshot(host::Host& host, const ui::Window& window, const EMBookViewController* reader, std::string path)
        : m_host(host)
        , m_window(window)
        , m_reader(reader)
        , m_path(std::move(path))
    {
    }
    bool ready() const
    {
        if (!m_reader) return true;
        const auto& pager = m_reader->pager();
        return pager && pager->loadingComplete() && m_reader->switchesOutstanding() == 0
            && m_reader->overlayViewRequestCount() == 0;
    }
    bool failed() const
    {
        return m_reader && m_reader->pager() && m_reader->pager()->aborted() && !m_reader->pager()->loadingComplete();
    }
    void take()
    {
        if (m_taken) return;
        m_taken = true;
        std::unique_ptr<gfx::BitmapContext> shown = m_host.shownFrame();
        const bool scaled
            = shown && (shown->width() != m_window.pixelWidth() || shown->height() != m_window.pixelHeight());
        const gfx::BitmapContext* frame = scaled ? &m_window.frame() : shown.get();
        if (!frame || !frame->writePNG(m_path)) {
            std::fprintf(stderr, "lumentra: cannot write %s\n", m_path.c_str());
            status = 1;
        }
        m_host.quit();
    }
    int status = 0;

private:
    host::Host& m_host;
    const ui::Window& m_window;
    const EMBookViewController* m_reader;
    std::string m_path;
    bool m_taken = false;
};

// The first frame on the screen, for those who time the start (bench/launch.sh).
void noteFrameShown()
{
    static bool noted = false;
    if (!std::exchange(noted, true)) fnd::log(fnd::LogLevel::Info, "First frame shown");
}

// The application's services, with the book opened from the command line made the library's as the library
// comes up, so that the launch's scan does not offer it back.
class CommandLineServices : public AppShellServices {
public:
    explicit CommandLineServices(std::shared_ptr<EMBook> opened)
        : m_opened(std::move(opened))
    {
    }
    BooksManager& booksManager() override
    {
        BooksManager& library = AppShellServices::booksManager();
        if (m_opened) library.addOpenedBook(std::exchange(m_opened, nullptr));
        return library;
    }

private:
    std::shared_ptr<EMBook> m_opened;
};

int runSnapshot(host::Host& host, const ui::Window& window, const EMBookViewController* reader,
    const app::LibraryStartup& library, const ui::NavigationController& navigation, const app::RunCommand& o)
{
    Snapshot snapshot(host, window, reader, *o.snapshot);
    // A frame is taken once what it waits for held before the frame was composed: the frame that shows it.
    bool heldBefore = false;
    // With a delay the frame is taken that long after the screen first settled.
    bool delayed = false;
    // When all but the animations had settled; negative while something else is still to come.
    double restingSince = -1;
    auto settledNow = [&] {
        // A screen a push led to is taken once it has slid in, and any screen once nothing on it moves.
        bool settled = snapshot.ready() && library.settled() && !navigation.isTransitioning();
        if (!settled) {
            restingSince = -1;
        } else {
            const double now = fnd::Clock::now();
            if (restingSince < 0) restingSince = now;
            settled = !fnd::DisplayLink::main().isRunning() || now - restingSince >= kAnimationPatience;
        }
        if (settled && o.snapshotAfter > 0 && !delayed) {
            delayed = true;
            fnd::RunLoop::main().perform([&snapshot] { snapshot.take(); }, o.snapshotAfter);
        }
        return settled;
    };
    host.setFrameShownHandler([&] {
        noteFrameShown();
        if (heldBefore && o.snapshotAfter <= 0) snapshot.take();
        heldBefore = settledNow();
    });
    // A laid-out book whose frame did not change shows no new frame: take what the window shows.
    int turnsSinceReady = 0;
    auto patience = fnd::RunLoop::main().addTimer(kSnapshotPatience, fnd::Repeats::Yes, [&](fnd::Timer&) {
        if (snapshot.failed()) {
            std::fprintf(stderr, "lumentra: %s\n", "the book could not be laid out");
            snapshot.status = 3;
            host.quit();
        } else if (settledNow() && o.snapshotAfter <= 0 && ++turnsSinceReady > 1) {
            snapshot.take();
        }
    });
    host.run();
    patience->invalidate();
    host.setFrameShownHandler({});
    return snapshot.status;
}

int run(const app::RunCommand& o, app::BookOpening* opening, ApplicationInstance& instance)
{
    // The shell's screens that the shelves open (settings hub, feedback form, reader settings).
    ShellScreens::install(std::make_shared<AppShellScreens>());
    auto window = std::make_shared<ui::Window>();
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(window, "Lumentra", &error);
    if (!host) {
        std::fprintf(stderr, "lumentra: no window: %s\n", error.c_str());
        return 1;
    }
    // Before the library reads its file: a file of the user's that cannot be read is told of in an alert.
    app::UnreadableFilesAlert unreadableFiles;
    app::LibraryStartup library(app::LibraryStartup::WatchOnly::Yes);
    CommandLineServices services(opening ? opening->bookRef() : nullptr);
    auto delegate = std::make_shared<epubAppDelegate>(services, window, ShellConfiguration::fromBundle());

    fnd::Value launchOptions;
    if (!o.urls.empty() || o.push) {
        launchOptions = fnd::Value::dictionary();
        if (!o.urls.empty()) launchOptions.set(ui::UIApplicationLaunchOptionsURLKey, fnd::Value(o.urls.front()));
        if (o.push) launchOptions.set(ui::UIApplicationLaunchOptionsRemoteNotificationKey, *o.push);
    }

    // URLs handed over by later starts over the same home, and the push service, once the bus is there.
    instance.serve([](const std::vector<std::string>& urls) {
        for (const std::string& url : urls) ui::Application::sharedApplication().deliverOpenURL(url);
    });
    std::unique_ptr<UnifiedPushClient> push;
    if (sys::SessionBus* bus = instance.bus()) {
        const std::string name
            = instance.role() == ApplicationInstance::Role::Primary ? instance.busName() : bus->uniqueName();
        push = std::make_unique<UnifiedPushClient>(*bus, name, QVDigest::md5sum("push " + fnd::AppHome::root()));
        if (push->serveConnector())
            ui::Application::sharedApplication().setRemoteNotificationRegistrar(
                [client = push.get()](unsigned) { client->registerWithDistributor(); });
    }

    std::shared_ptr<EMBookViewController> reader;
    std::shared_ptr<epubSpringboardController> springboard;
    const int status = ui::ApplicationMain(delegate, launchOptions, [&]() -> int {
        app::ShelfRoot& root = *delegate->shelfRoot();
        std::shared_ptr<ui::NavigationController> navigation = root.navigation();
        std::shared_ptr<EMBookViewDelegateOwner> owner = root.gridShelf();
        if (o.springboard) {
            springboard = epubSpringboardController::create(BooksManager::manager());
            navigation->setViewControllers({ springboard });
            owner = springboard;
        }
        // A book named by --read opens over the shelf, which its library button comes back to.
        if (opening) {
            reader = EMBookViewController::initWithCache(opening->bookCacheRef());
            if (!reader) return 1;
            reader->setOwner(std::weak_ptr<EMBookViewDelegateOwner>(owner));
            navigation->pushViewController(reader, false);
        }
        // The rest of the URLs, handed over as another program hands them.
        for (size_t i = 1; i < o.urls.size(); ++i) ui::Application::sharedApplication().deliverOpenURL(o.urls[i]);
        if (o.snapshot) return runSnapshot(*host, *window, reader.get(), library, *navigation, o);
        host->setFrameShownHandler(noteFrameShown);
        host->run();
        host->setFrameShownHandler({});
        return 0;
    });
    // A run that ends of itself (a snapshot taken) ends as cleanly as one the user ends.
    ui::Application::sharedApplication().endRequested();
    // Every transfer ends now but the sends the end itself starts (the usage upload, the session report), which
    // have a moment together; whatever did not go stays queued for the next run.
    const auto endStarted = std::chrono::steady_clock::now();
    const size_t running = fnd::transfersInFlight();
    fnd::endTransfers(kEndSendsSeconds);
    fnd::RunLoop::main().runUntil([] { return fnd::transfersInFlight() == 0; }, kEndSendsSeconds + 0.25);
    // The figures of the end, for whoever wonders what held it: its sends' own time, and what they took of it.
    fnd::logf(fnd::LogLevel::Info,
        "Ending: %zu transfers running; the sends of the end had %g s, and %zu still ran when the wait for them "
        "ended after %.3f s",
        running, kEndSendsSeconds, fnd::transfersInFlight(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - endStarted).count());
    // Before the screen goes: pumping runs whatever else waits on the main loop too, some of it the screen's.
    app::LibraryStartup::finish(fnd::BackgroundWork::kFinishSeconds);
    // Closing the window or Escape ends reading as leaving the screen does.
    if (delegate->shelfRoot()) {
        auto* shown = dynamic_cast<EMBookViewController*>(delegate->shelfRoot()->navigation()->topViewController());
        if (shown && !shown->closed()) shown->saveBookState();
    }
    window->setRootViewController(nullptr);
    reader.reset();
    springboard.reset();
    ui::Application::sharedApplication().setDelegate(nullptr);
    ui::Application::sharedApplication().setRemoteNotificationRegistrar({});
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<app::RunCommand> options = app::parseRunCommand(argc, argv);
    if (!options) return kUsageStatus;
    fnd::RunLoop::setMainThread();
    const fnd::InterfaceOrientation orientation
        = options->landscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait;
    fnd::setDeviceProfile(options->pad ? fnd::DeviceProfile::pad(options->scale, orientation)
                                       : fnd::DeviceProfile::phone(options->scale, orientation));
    app::findBundleOfBuildTree();
    const std::string home = options->home ? *options->home : fnd::AppHome::root();
    try {
        std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("lumentra", "app", home);
        if (!opening) return 1;
        // A later start over the same home hands its URLs to the one running and ends.
        std::unique_ptr<ApplicationInstance> instance = ApplicationInstance::claim(fnd::AppHome::root());
        if (instance->role() == ApplicationInstance::Role::Secondary) return instance->handOver(options->urls) ? 0 : 1;
        removeLeftoversOfEndedWriters();
        if (!options->read.empty() && !opening->open(options->read, app::BookOpening::Formats::EPUBAndFB2)) return 1;
        return run(*options, options->read.empty() ? nullptr : opening.get(), *instance);
    } catch (const InvalidBookException& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.reason().c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.what());
        return 1;
    }
}
