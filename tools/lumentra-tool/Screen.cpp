// screen BOOK --out F.png [--pad] [--landscape] [--scale 1|2] [--page N] [--hud on|off] [--home DIR]: the book
// opened as `inspect` opens it and shown as the reading screen shows it, on a phone or tablet of that profile
// without a screen: the pager and the reading surface laid out by the page geometry, the book laid out to the
// end, book page N shown, and the window's frame written as a PNG, with a summary.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "OpenedBook.h"
#include "Options.h"
#include "app/stage/BookStage.h"
#include "app/stage/Startup.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "ui/TestDriver.h"

namespace lumentra::tool {

namespace {

constexpr int kNoGLStatus = 4;
// Real seconds the book may take to be laid out.
constexpr double kLoadingTimeout = 600;

struct Options {
    std::string book;
    std::string out;
    bool pad = false;
    bool landscape = false;
    double scale = 1;
    int page = 1;
    bool hud = false;
    std::optional<std::string> home;
};

std::optional<Options> parseOptions(const Arguments& arguments)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        try {
            if (a == "--out" && hasValue) {
                options.out = arguments[++i];
            } else if (a == "--pad") {
                options.pad = true;
            } else if (a == "--landscape") {
                options.landscape = true;
            } else if (a == "--scale" && hasValue) {
                const std::string& v = arguments[++i];
                ok = v == "1" || v == "2";
                options.scale = v == "2" ? 2 : 1;
            } else if (a == "--page" && hasValue) {
                options.page = std::stoi(arguments[++i]);
                ok = options.page >= 1;
            } else if (a == "--hud" && hasValue) {
                const std::string& v = arguments[++i];
                ok = v == "on" || v == "off";
                options.hud = v == "on";
            } else if (a == "--home" && hasValue) {
                options.home = arguments[++i];
            } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
                options.book = a;
            } else {
                ok = false;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lumentra-tool: screen: unexpected or bad argument %s\n", a.c_str());
            return std::nullopt;
        }
    }
    if (options.book.empty() || options.out.empty()) {
        std::fprintf(stderr,
            "usage: lumentra-tool screen BOOK --out F.png [--pad] [--landscape] [--scale 1|2] [--page N] "
            "[--hud on|off] [--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

int showBook(const Options& o, BookOpening& opening)
{
    ui::TestDriver driver(ui::DeviceProfile { o.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone,
        o.scale, o.landscape ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait });
    app::startUp();

    app::BookStage::Failure failure;
    std::unique_ptr<app::BookStage> stage
        = app::BookStage::create(driver.window(), opening.bookRef(), opening.bookCache(), nullptr, failure);
    if (!stage) {
        if (failure.kind == "gl") return printError("gl", failure.message, kNoGLStatus);
        std::fprintf(stderr, "lumentra-tool: screen: %s\n", failure.message.c_str());
        return 1;
    }
    stage->surface().setHUDHidden(!o.hud);
    // The loader is a thread of its own: wait in real time, with the main loop turning.
    fnd::RunLoop::main().runUntil([&] { return stage->loaded() || stage->failed(); }, kLoadingTimeout);
    if (stage->failed()) return reportCriticalError(stage->pager());
    if (!stage->loaded()) {
        std::fprintf(stderr, "lumentra-tool: screen: the book was not laid out in time\n");
        return 1;
    }
    driver.runPending();
    const int page = stage->goToPage(o.page);
    const auto start = std::chrono::steady_clock::now();
    driver.runPending();
    const double paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!driver.snapshot(o.out)) {
        std::fprintf(stderr, "lumentra-tool: screen: cannot write %s\n", o.out.c_str());
        return 1;
    }

    JsonOut out;
    out.beginObject();
    out.key("file");
    out.string(o.out);
    out.key("width");
    out.integer(driver.window().pixelWidth());
    out.key("height");
    out.integer(driver.window().pixelHeight());
    out.key("mode");
    out.integer(stage->geometry().mode);
    out.key("page");
    out.integer(page);
    out.key("pagesInBook");
    out.integer(stage->pager().totalPagesInBook());
    out.key("chapter");
    const DIZIdaChapterRef chapter = stage->pager().currentChapter();
    if (chapter && chapter->info())
        out.integer(chapter->info()->index());
    else
        out.null();
    out.key("paintMs");
    out.number(paintMs);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    return 0;
}

} // namespace

int screen(const Arguments& arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    if (!options) return kUsageStatus;
    return withOpenedBook("screen", options->home, options->book, BookOpening::Formats::EPUBAndFB2,
        [&](BookOpening& opening) { return showBook(*options, opening); });
}

} // namespace lumentra::tool
