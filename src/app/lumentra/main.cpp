// lumentra: the e-book reader, in a window, as a phone or a tablet. It starts on the library: the segment switch
// roots the navigation in the grid shelf (the table shelf beside it), from which a tapped book opens in the
// reading screen and its library button comes back. A BOOK given joins the shelf and opens at once in the reading
// screen (at its saved position) over it. Escape (outside a text field) or closing the window ends the program; R
// turns the device. At start-up the library
// scans for new book files and offers those it finds in the home's "Documents/". --springboard roots the navigation
// in the springboard shelf instead (the library's main catalog controller while it runs). --snapshot writes the first
// frame shown once the book (or, without one, the shelf) is laid out and the start-up scan has ended or asks, and
// quits; --snapshot-after S takes the frame S seconds after that instead.
//
//   lumentra [BOOK] [--springboard] [--pad] [--landscape] [--scale 1|2] [--home DIR] [--snapshot F.png]
//            [--snapshot-after S]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "LibraryStartup.h"
#include "ShelfRoot.h"
#include "UnreadableFilesAlert.h"
#include "app/opening/BookOpening.h"
#include "app/stage/Startup.h"
#include "engine/book/InvalidBookException.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/DeviceProfile.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "host/Host.h"
#include "library/service/BooksManager.h"
#include "library/service/ShellScreens.h"
#include "library/shelf/GridController.h"
#include "library/springboard/epubSpringboardController.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "shell/screens/StandInShellScreens.h"
#include "ui/controllers/NavigationController.h"
#include "ui/core/ApplicationNotifications.h"

using namespace lumentra;

namespace {

constexpr int kUsageStatus = 64;
// Turns of a second after the book is laid out before a snapshot takes what the window shows anyway.
constexpr double kSnapshotPatience = 1;

struct Options {
    std::string book;
    bool pad = false;
    bool landscape = false;
    bool springboard = false;
    double scale = 1;
    double snapshotAfter = 0;
    std::optional<std::string> home;
    std::optional<std::string> snapshot;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (a == "--pad") {
            options.pad = true;
        } else if (a == "--landscape") {
            options.landscape = true;
        } else if (a == "--springboard") {
            options.springboard = true;
        } else if (a == "--snapshot-after" && hasValue) {
            const std::string v = argv[++i];
            char* end = nullptr;
            options.snapshotAfter = std::strtod(v.c_str(), &end);
            ok = end && *end == '\0' && options.snapshotAfter >= 0;
        } else if (a == "--scale" && hasValue) {
            const std::string v = argv[++i];
            ok = v == "1" || v == "2";
            options.scale = v == "2" ? 2 : 1;
        } else if (a == "--home" && hasValue) {
            options.home = argv[++i];
        } else if (a == "--snapshot" && hasValue) {
            options.snapshot = argv[++i];
        } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
            options.book = a;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lumentra: unexpected or bad argument %s\n", a.c_str());
            std::fprintf(stderr,
                "usage: lumentra [BOOK] [--springboard] [--pad] [--landscape] [--scale 1|2] [--home DIR] "
                "[--snapshot F.png] [--snapshot-after S]\n");
            return std::nullopt;
        }
    }
    return options;
}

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

int read(const Options& o, app::BookOpening* opening)
{
    app::startUp();
    // The shell's screens that the shelves open (settings hub, feedback form): its stand-ins for now.
    ShellScreens::install(std::make_shared<StandInShellScreens>());
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(window, "Lumentra", &error);
    if (!host) {
        std::fprintf(stderr, "lumentra: no window: %s\n", error.c_str());
        return 1;
    }
    // Before the library reads its file: a file of the user's that cannot be read is told of in an alert.
    app::UnreadableFilesAlert unreadableFiles;
    app::LibraryStartup library(opening ? opening->bookRef() : nullptr);

    // The root: the segment switch puts the grid shelf at the bottom of the navigation stack, its segmented
    // control (grid, table) as the shelf's title; or, asked for, the springboard shelf alone.
    std::optional<app::ShelfRoot> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<epubSpringboardController> springboard;
    std::shared_ptr<EMBookViewDelegateOwner> owner;
    if (o.springboard) {
        navigation = std::make_shared<ui::NavigationController>();
        springboard = epubSpringboardController::create(BooksManager::manager());
        navigation->setViewControllers({ springboard });
        owner = springboard;
    } else {
        root.emplace(BooksManager::manager());
        navigation = root->navigation();
        owner = root->gridShelf();
    }
    window->setRootViewController(navigation);

    // A book named on the command line opens over the shelf, which its library button comes back to.
    std::shared_ptr<EMBookViewController> reader;
    if (opening) {
        reader = EMBookViewController::initWithCache(opening->bookCacheRef());
        if (!reader) return 1;
        reader->setOwner(std::weak_ptr<EMBookViewDelegateOwner>(owner));
        navigation->pushViewController(reader, false);
    }

    // The shell: the reading screen shown saves its place when the application stops being active.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver resign(
        center, center.addObserver(ui::UIApplicationWillResignActiveNotification, [&](const fnd::Notification&) {
            if (auto* shown = dynamic_cast<EMBookViewController*>(navigation->topViewController()))
                shown->saveBookState();
        }));

    int status = 0;
    if (o.snapshot) {
        Snapshot snapshot(*host, *window, reader.get(), *o.snapshot);
        // A frame is taken once what it waits for held before the frame was composed: the frame that shows it.
        bool heldBefore = false;
        // With a delay the frame is taken that long after the screen first settled.
        bool delayed = false;
        auto settledNow = [&] {
            const bool settled = snapshot.ready() && library.settled();
            if (settled && o.snapshotAfter > 0 && !delayed) {
                delayed = true;
                fnd::RunLoop::main().perform([&snapshot] { snapshot.take(); }, o.snapshotAfter);
            }
            return settled;
        };
        host->setFrameShownHandler([&] {
            if (heldBefore && o.snapshotAfter <= 0) snapshot.take();
            heldBefore = settledNow();
        });
        // A laid-out book whose frame did not change shows no new frame: take what the window shows.
        int turnsSinceReady = 0;
        auto patience = fnd::RunLoop::main().addTimer(kSnapshotPatience, fnd::Repeats::Yes, [&](fnd::Timer&) {
            if (snapshot.failed()) {
                std::fprintf(stderr, "lumentra: %s\n", "the book could not be laid out");
                snapshot.status = 3;
                host->quit();
            } else if (settledNow() && o.snapshotAfter <= 0 && ++turnsSinceReady > 1) {
                snapshot.take();
            }
        });
        host->run();
        patience->invalidate();
        status = snapshot.status;
    } else {
        host->run();
    }
    // Before the screen goes: pumping runs whatever else waits on the main loop too, some of it the screen's.
    app::LibraryStartup::finish(fnd::BackgroundWork::kFinishSeconds);
    // Closing the window or Escape ends reading as leaving the screen does.
    if (auto* shown = dynamic_cast<EMBookViewController*>(navigation->topViewController()); shown && !shown->closed())
        shown->saveBookState();
    host->setFrameShownHandler({});
    window->setRootViewController(nullptr);
    reader.reset();
    owner.reset();
    springboard.reset();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> options = parseOptions(argc, argv);
    if (!options) return kUsageStatus;
    fnd::RunLoop::setMainThread();
    const fnd::InterfaceOrientation orientation
        = options->landscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait;
    fnd::setDeviceProfile(options->pad ? fnd::DeviceProfile::pad(options->scale, orientation)
                                       : fnd::DeviceProfile::phone(options->scale, orientation));
    app::findBundleOfBuildTree();
    const std::string book = options->book;
    const std::string home = options->home ? *options->home : fnd::AppHome::root();
    try {
        std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("lumentra", "app", home);
        if (!opening) return 1;
        if (!book.empty() && !opening->open(book, app::BookOpening::Formats::EPUBAndFB2)) return 1;
        return read(*options, book.empty() ? nullptr : opening.get());
    } catch (const InvalidBookException& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.reason().c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.what());
        return 1;
    }
}
