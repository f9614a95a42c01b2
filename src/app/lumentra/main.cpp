// lumentra: the e-book reader. Opens a book (the bundle's sample when given none) at its saved position on the
// reading surface in a window, as a phone or a tablet, until Escape or the window closes. At start-up the
// library scans for new book files and offers those it finds in the home's "Documents/". --snapshot writes
// the first frame shown once the book is laid out and the start-up scan has ended or asks, and quits.
//
//   lumentra [BOOK] [--pad] [--landscape] [--scale 1|2] [--home DIR] [--snapshot F.png]
#include <cstdio>
#include <optional>
#include <string>

#include "LibraryStartup.h"
#include "StandInReader.h"
#include "app/opening/BookOpening.h"
#include "app/stage/BookStage.h"
#include "app/stage/Startup.h"
#include "engine/book/InvalidBookException.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "host/Host.h"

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

int read(const Options& o, app::BookOpening& opening)
{
    app::startUp();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    app::StandInReader reader(*opening.bookCacheRef());
    app::BookStage::Failure failure;
    std::unique_ptr<app::BookStage> stage
        = app::BookStage::create(*window, opening.bookRef(), opening.bookCache(), &reader, failure);
    if (!stage) {
        std::fprintf(stderr, "lumentra: %s\n", failure.message.c_str());
        return failure.kind == "gl" ? 4 : 1;
    }
    reader.setStage(stage.get());
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(window, "Lumentra", &error);
    if (!host) {
        std::fprintf(stderr, "lumentra: no window: %s\n", error.c_str());
        return 1;
    }
    app::LibraryStartup library;

    int status = 0;
    if (o.snapshot) {
        // The first frame shown once the loader's end reached the surface and the library's start-up scan has
        // ended or put its question up, read back from the window.
        bool taken = false;
        auto take = [&] {
            if (taken) return;
            taken = true;
            std::unique_ptr<gfx::BitmapContext> frame = host->shownFrame();
            if (!frame || !frame->writePNG(*o.snapshot)) {
                std::fprintf(stderr, "lumentra: cannot write %s\n", o.snapshot->c_str());
                status = 1;
            }
            host->quit();
        };
        host->setFrameShownHandler([&] {
            if (stage->loaded() && library.settled()) take();
        });
        // A laid-out book whose frame did not change shows no new frame: take what the window shows.
        int turnsSinceLoaded = 0;
        auto patience = fnd::RunLoop::main().addTimer(kSnapshotPatience, fnd::Repeats::Yes, [&](fnd::Timer&) {
            if (stage->failed()) {
                std::fprintf(stderr, "lumentra: %s\n", "the book could not be laid out");
                status = 3;
                host->quit();
            } else if (stage->loaded() && library.settled() && ++turnsSinceLoaded > 1) {
                take();
            }
        });
        host->run();
        patience->invalidate();
    } else {
        host->run();
    }
    // Before the stage goes: pumping runs whatever else waits on the main loop too, some of it the stage's.
    app::LibraryStartup::finish(fnd::BackgroundWork::kFinishSeconds);
    reader.saveBookState();
    stage.reset();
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
