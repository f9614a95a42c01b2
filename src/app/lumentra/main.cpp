// lumentra: the e-book reader. Opens a book (the bundle's sample when given none) in the reading screen at its
// saved position, in a window, as a phone or a tablet, until the library button, Escape or the window closes;
// R turns the device. At start-up the library scans for new book files and offers those it finds in the home's
// "Documents/". --snapshot writes the first frame shown once the book is laid out and the start-up scan has
// ended or asks, and quits.
//
//   lumentra [BOOK] [--pad] [--landscape] [--scale 1|2] [--home DIR] [--snapshot F.png]
#include <cstdio>
#include <optional>
#include <string>

#include "LibraryStartup.h"
#include "app/opening/BookOpening.h"
#include "app/stage/Startup.h"
#include "engine/book/InvalidBookException.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "host/Host.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "ui/ApplicationNotifications.h"
#include "ui/NavigationController.h"

using namespace lumentra;

namespace {

constexpr int kUsageStatus = 64;
// Turns of a second after the book is laid out before a snapshot takes what the window shows anyway.
constexpr double kSnapshotPatience = 1;

struct Options {
    std::string book;
    bool pad = false;
    bool landscape = false;
    double scale = 1;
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
            std::fprintf(
                stderr, "usage: lumentra [BOOK] [--pad] [--landscape] [--scale 1|2] [--home DIR] [--snapshot F.png]\n");
            return std::nullopt;
        }
    }
    return options;
}

// Until the shelves exist, the reading screen's owner is the program: closing the book ends it.
class ProgramOwner : public EMBookViewDelegateOwner {
public:
    explicit ProgramOwner(host::Host& host)
        : m_host(host)
    {
    }
    void closeBook() override { m_host.quit(); }

private:
    host::Host& m_host;
};

// The first frame shown once the book is laid out and its place reached, read back from the window.
class Snapshot {
public:
    Snapshot(host::Host& host, const EMBookViewController& reader, std::string path)
        : m_host(host)
        , m_reader(reader)
        , m_path(std::move(path))
    {
    }
    bool ready() const
    {
        const auto& pager = m_reader.pager();
        return pager && pager->loadingComplete() && m_reader.switchesOutstanding() == 0
            && m_reader.overlayViewRequestCount() == 0;
    }
    bool failed() const
    {
        return m_reader.pager() && m_reader.pager()->aborted() && !m_reader.pager()->loadingComplete();
    }
    void take()
    {
        if (m_taken) return;
        m_taken = true;
        std::unique_ptr<gfx::BitmapContext> frame = m_host.shownFrame();
        if (!frame || !frame->writePNG(m_path)) {
            std::fprintf(stderr, "lumentra: cannot write %s\n", m_path.c_str());
            status = 1;
        }
        m_host.quit();
    }
    int status = 0;

private:
    host::Host& m_host;
    const EMBookViewController& m_reader;
    std::string m_path;
    bool m_taken = false;
};

int read(const Options& o, app::BookOpening& opening)
{
    app::startUp();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(window, "Lumentra", &error);
    if (!host) {
        std::fprintf(stderr, "lumentra: no window: %s\n", error.c_str());
        return 1;
    }
    app::LibraryStartup library;

    // The shelves come later: a placeholder is the navigation root and the book is pushed over it.
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(navigation);
    std::shared_ptr<EMBookViewController> reader = EMBookViewController::initWithCache(opening.bookCacheRef());
    if (!reader) return 1;
    auto owner = std::make_shared<ProgramOwner>(*host);
    reader->setOwner(owner);
    navigation->pushViewController(reader, false);

    // The stand-in shell: the shown reading screen saves its place when the application stops being active.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver resign(
        center, center.addObserver(ui::UIApplicationWillResignActiveNotification, [&](const fnd::Notification&) {
            if (navigation->topViewController() == reader.get()) reader->saveBookState();
        }));

    int status = 0;
    if (o.snapshot) {
        Snapshot snapshot(*host, *reader, *o.snapshot);
        // A frame is taken once what it waits for held before the frame was composed: the frame that shows it.
        bool heldBefore = false;
        host->setFrameShownHandler([&] {
            if (heldBefore) snapshot.take();
            heldBefore = snapshot.ready() && library.settled();
        });
        // A laid-out book whose frame did not change shows no new frame: take what the window shows.
        int turnsSinceReady = 0;
        auto patience = fnd::RunLoop::main().addTimer(kSnapshotPatience, fnd::Repeats::Yes, [&](fnd::Timer&) {
            if (snapshot.failed()) {
                std::fprintf(stderr, "lumentra: %s\n", "the book could not be laid out");
                snapshot.status = 3;
                host->quit();
            } else if (snapshot.ready() && library.settled() && ++turnsSinceReady > 1) {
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
    if (!reader->closed()) reader->saveBookState();
    host->setFrameShownHandler({});
    window->setRootViewController(nullptr);
    navigation.reset();
    reader.reset();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> options = parseOptions(argc, argv);
    if (!options) return kUsageStatus;
    fnd::RunLoop::setMainThread();
    ui::Device& device = ui::Device::currentDevice();
    device.setUserInterfaceIdiom(options->pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
    device.setScale(options->scale);
    device.setOrientation(
        options->landscape ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait);

    app::findBundleOfBuildTree();
    std::string book = options->book;
    if (book.empty()) book = fnd::Bundle::main().pathForResource("sample", "epub");
    if (book.empty()) {
        std::fprintf(stderr, "lumentra: the bundle has no sample book; name a book to open\n");
        return 1;
    }
    const std::string home = options->home ? *options->home : fnd::AppHome::root();
    try {
        std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("lumentra", "app", home);
        if (!opening || !opening->open(book, app::BookOpening::Formats::EPUBAndFB2)) return 1;
        return read(*options, *opening);
    } catch (const InvalidBookException& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.reason().c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra: %s\n", e.what());
        return 1;
    }
}
