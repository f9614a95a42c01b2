// screen BOOK --out F.png [--pad] [--landscape] [--scale 1|2] [--page N] [--hud on|off] [--select START,LENGTH]
// [--loupe X,Y] [--search START,LENGTH] [--home DIR]: the book opened as `inspect` opens it and shown in the
// reading screen, on a phone or tablet of that profile without a screen: the book laid out to the end, book page N
// shown, and the window's frame written as a PNG, with a summary. --select selects that range of the shown
// chapter's text on the shown page(s); --loupe then drags the selection's end marker to that point of the surface
// (points), the finger kept down, so that the magnifier shows; --search highlights that range as a search hit.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "OpenedBook.h"
#include "Options.h"
#include "app/stage/ReadingScreenStage.h"
#include "app/stage/Startup.h"
#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/epubSearchResult.h"
#include "foundation/Range.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/AttributedString.h"
#include "ui/testing/TestDriver.h"

namespace lumentra::tool {

namespace {

// Returned when the failure is of kind "gl", apart from the 1 that other failures give, so that a
// caller can tell the two cases apart.
constexpr int kNoGLStatus = 4;
// Real seconds the book may take to be laid out.
constexpr double kLoadingTimeout = 600;

// The parsed command line. `book` and `out` stay empty until given, which is how parsing notices a
// missing one; the optional members stay unset when their step is to be skipped.
struct ScreenOptions {
    std::string book;
    std::string out;
    bool pad = false;
    bool landscape = false;
    double scale = 1;
    int page = 1;
    bool hud = false;
    std::optional<txt::Range> select;
    std::optional<gfx::Point> loupe;
    std::optional<txt::Range> search;
    std::optional<std::string> home;
};

// "A,B" as two numbers; none when it is not that.
std::optional<std::pair<double, double>> numberPair(const std::string& text)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // stod stops at the first character it can't use, so `used` tells how much was a number:
    // "12x,5" gives 2 against a comma at 3 and is turned down. With no number at all, as in ",5",
    // stod throws instead, and parseScreenOptions catches that.
    size_t used = 0;
    const double a = std::stod(text.substr(0, comma), &used);
    if (used != comma) return std::nullopt;
    const std::string rest = text.substr(comma + 1);
    const double b = std::stod(rest, &used);
    if (used != rest.size()) return std::nullopt;
    return std::make_pair(a, b);
}

std::optional<txt::Range> rangeArgument(const std::string& text)
{
    const auto pair = numberPair(text);
    if (!pair || pair->first < 0 || pair->second < 0) return std::nullopt;
    // The conversion drops fractions: "10.9,4" becomes location 10, length 4.
    return txt::Range(long(pair->first), long(pair->second));
}

std::optional<ScreenOptions> parseScreenOptions(const Arguments& arguments)
{
    ScreenOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // `a` stays on the option's name while `++i` moves on to its value, so the message below
        // names the option even when its value is what failed.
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
            } else if ((a == "--select" || a == "--search") && hasValue) {
                const auto range = rangeArgument(arguments[++i]);
                ok = range.has_value();
                (a == "--select" ? options.select : options.search) = range;
            } else if (a == "--loupe" && hasValue) {
                const auto pair = numberPair(arguments[++i]);
                ok = pair.has_value();
                if (pair) options.loupe = gfx::Point(pair->first, pair->second);
            } else if (a == "--home" && hasValue) {
                options.home = arguments[++i];
            } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
                options.book = a;
            } else {
                // Reached by an unknown option, a second book, or an option that comes last
                // without its value, as `hasValue` then closes its own branch.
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
            "[--hud on|off] [--select START,LENGTH] [--loupe X,Y] [--search START,LENGTH] [--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

// The characters of the range in the chapter's text (as many as it holds).
std::u16string chapterText(const DIZIdaChapter& chapter, txt::Range range)
{
    const auto source = chapter.sourceText();
    // A start at or past the end, or a chapter without text, gives spaces, so the search result
    // still gets a text of the asked length; a range that merely runs over the end is cut by
    // substr.
    if (!source || range.location >= source->length()) return std::u16string(size_t(range.length), u' ');
    return source->string().substr(size_t(range.location), size_t(range.length));
}

// The range selected on each shown sheet that holds part of it; a spread's two parts are marked partial.
void selectOnShownPages(EMEAGLBookView& surface, txt::Range range)
{
    surface.dropSelection();
    if (surface.mode() == 0) {
        if (EMEAGLPageView* middle = surface.middlePage()) middle->selectTextWithRange(range);
        return;
    }
    EMEAGLPageView* left = surface.leftPage();
    EMEAGLPageView* right = surface.rightPage();
    if (!left || !right) return;
    left->selectTextWithRange(range);
    right->selectTextWithRange(range);
    // Whether the selection crosses the spread is known only after both sheets have tried the
    // range. One that lies on a single sheet leaves the other inactive, and both flags are then
    // false.
    const bool both = left->isSelectionActive() && right->isSelectionActive();
    left->setIsPartialSelection(both);
    right->setIsPartialSelection(both);
}

// A finger comes down on the end marker of the selection and moves to `to` (surface points), and stays down.
void dragEndMarker(ui::TestDriver& driver, EMEAGLBookView& surface, gfx::Point to)
{
    EMEAGLPageView* sheet = nullptr;
    // The first active sheet in this order wins. Right comes before left because a selection that
    // crosses the spread ends on the right sheet.
    for (EMEAGLPageView* candidate : { surface.middlePage(), surface.rightPage(), surface.leftPage() })
        if (candidate && candidate->isSelectionActive() && !sheet) sheet = candidate;
    if (!sheet) return;
    const PageSelection& selection = sheet->selection();
    const gfx::Rect handle
        = surface.convertPageRect(selection.convertTextRectToPageRect(selection.rightMarkerRect()), sheet);
    // The converted rectangle is in pixels and touches are in points, hence the division: at scale
    // 2 a marker centred at x 300 is touched at 150.
    const double s = screenScale();
    const gfx::Point from = surface.convertPointToView({ handle.midX() / s, handle.midY() / s }, nullptr);
    driver.touchDown(from);
    const gfx::Point target = surface.convertPointToView(to, nullptr);
    // Four equal moves rather than one jump, the last landing on the target: from x 100 to 180 the
    // finger passes 120, 140, 160 and 180.
    for (int step = 1; step <= 4; ++step)
        driver.touchMove({ from.x + (target.x - from.x) * step / 4, from.y + (target.y - from.y) * step / 4 });
}

int showBook(const ScreenOptions& o, BookOpening& opening)
{
    // Declared before the stage, which is shown on it, so that the stage is destroyed first on
    // every return.
    ui::TestDriver driver(ui::DeviceProfile { o.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone,
        o.scale, o.landscape ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait });
    app::startUp();

    app::ReadingScreenStage::Failure failure;
    std::unique_ptr<app::ReadingScreenStage> stage
        = app::ReadingScreenStage::show(driver, opening.bookCacheRef(), failure);
    // `failure` is shared by show and the wait, so the checks below serve both. A critical failure
    // during layout is reported from the pager and so needs the stage; other kinds fall through.
    if (stage) {
        stage->surface().setHUDHidden(!o.hud);
        if (!stage->waitUntilLaidOut(kLoadingTimeout, failure) && failure.kind == "critical")
            return reportCriticalError(stage->pager());
    }
    if (failure.kind == "gl") return printError("gl", failure.message, kNoGLStatus);
    if (!failure.kind.empty()) {
        std::fprintf(stderr, "lumentra-tool: screen: %s\n", failure.message.c_str());
        return 1;
    }
    // Work left over from loading is run here, so that it is done before the page is turned and
    // does not count in paintMs.
    driver.runPending();
    const int page = stage->goToPage(o.page);
    EMEAGLBookView& surface = stage->surface();
    if (o.search) {
        // The hit is built on the current chapter, so this has to follow goToPage, and the
        // location counts from that chapter's start. With no current chapter the highlight is left
        // out.
        if (const DIZIdaChapterRef chapter = stage->pager().currentChapter())
            surface.setSearchResult(epubSearchResult::initWithChapter(
                *chapter, size_t(o.search->location), chapterText(*chapter, *o.search)));
    }
    // The selection comes first because the drag looks for an active one; finding none on a shown
    // sheet, it returns without a touch.
    if (o.select) selectOnShownPages(surface, *o.select);
    if (o.loupe) dragEndMarker(driver, surface, *o.loupe);
    // The clock covers running what the page turn, highlight, selection and drag left pending, not
    // those calls themselves nor the writing of the PNG.
    const auto start = std::chrono::steady_clock::now();
    driver.runPending();
    const double paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The picture is written before anything is printed, so a failed write leaves no summary on
    // stdout.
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
    out.integer(surface.mode());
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
    out.key("selection");
    // Read back after the drag instead of taken from the options, so a --loupe that moved the end
    // marker can give a range other than the one in --select. NSNotFound as location stands for no
    // selection and is printed as null.
    const txt::Range selected = surface.menu().selectedRange();
    if (selected.location == long(fnd::NSNotFound)) {
        out.null();
    } else {
        out.beginObject();
        out.key("location");
        out.integer(selected.location);
        out.key("length");
        out.integer(selected.length);
        out.key("text");
        out.string(fnd::toUtf8(surface.selectedText()));
        out.endObject();
    }
    out.key("paintMs");
    out.number(paintMs);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    return 0;
}

} // namespace

int screen(const Arguments& arguments)
{
    std::optional<ScreenOptions> options = parseScreenOptions(arguments);
    if (!options) return kUsageStatus;
    return withOpenedBook("screen", options->home, options->book, BookOpening::Formats::EPUBAndFB2,
        [&](BookOpening& opening) { return showBook(*options, opening); });
}

} // namespace lumentra::tool
