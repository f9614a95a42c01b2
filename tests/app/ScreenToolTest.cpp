// lumentra-tool screen over books written by others, on phones and tablets at both scales with the buttons shown
// and hidden: the summary it prints, and probes of the frame it writes (the page's background, the spine's
// shadow, ink only where text, bands, buttons and the slider belong, a picture, a note's colour); and how it
// fails.
#include <gtest/gtest.h>

#include "ScreenProbes.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

using test::RGBA;
using test::ScreenProfile;

std::string tool()
{
    return LUMENTRA_TOOL_PATH;
}

// The number or string printed for `key` in the tool's JSON; "" when absent.
std::string field(const std::string& json, const std::string& key)
{
    // The quotes and colon are part of the search, so "page" does not match "pagesInBook".
    size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    // The 3 stands for the two quotes and the colon: the pattern for "page" is 7 characters long,
    // and the value starts at the next character that is not a space.
    at = json.find_first_not_of(' ', at + key.size() + 3);
    // A string is returned with its quotes, which is why callers compare against quoted text.
    // Other values end before a comma, newline or closing brace, so this suits plain numbers,
    // strings and null, not nested objects.
    const size_t end = json[at] == '"' ? json.find('"', at + 1) + 1 : json.find_first_of(",\n}", at);
    return json.substr(at, end - at);
}

struct Case {
    const char* book;
    int page;
    ScreenProfile profile;
    bool hud;
};

const RGBA kWhite { 255, 255, 255, 255 };

bool isInk(const RGBA& c)
{
    // The channel furthest from white decides, and alpha is ignored: a grey of 207 is 48 away and
    // still counts as background, while 206 counts as ink.
    return std::max({ std::abs(c[0] - 255), std::abs(c[1] - 255), std::abs(c[2] - 255) }) > 48;
}
bool isColourful(const RGBA& c)
{
    // Measures the spread between the channels, so black and grey text give 0 however dark they
    // are, while (200, 170, 150) gives 50 and counts.
    return std::max({ c[0], c[1], c[2] }) - std::min({ c[0], c[1], c[2] }) > 40;
}

// Where a page may show ink: its text, its title or page-number band, and, with the HUD, its buttons and the
// slider's band.
bool inkAllowed(const test::ShownPage& page, gfx::Point p, bool hud, double s)
{
    // A hyphen or a glyph's edge may stand a few pixels past its frame.
    auto near = [&](const gfx::Rect& r) { return r.insetBy(-5 * s, -3 * s).contains(p); };
    // near grows a rectangle by 5 points sideways and 3 up and down, which is 10 and 6 pixels at
    // scale 2. The page number's band is allowed with the HUD shown or hidden.
    if (near(page.text) || near(page.layout.pageNumberRect)) return true;
    // The title's band is allowed only while the HUD is hidden; with the HUD shown, the buttons
    // and slider are tested instead.
    if (!hud) return near(page.layout.titleRect);
    for (const auto& button : page.layout.buttons)
        if (button && near(*button)) return true;
    // A centre of 33 and a height of 25 give 20.5 to 45.5 points, rounded outwards here; at scale
    // 2 the band is 40 to 92 pixels from the foot.
    return p.y >= 20 * s && p.y <= 46 * s; // the slider: 33 points up, 25 tall
}

class ScreenTool : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { LUMENTRA_REQUIRE_CORPUS(); }
    // googletest builds a new fixture for each case, so no case starts with a library or a note
    // left by another.
    test::TempDir m_home;
};

TEST_P(ScreenTool, WritesTheReadingSurfaceOfTheBook)
{
    const Case& c = GetParam();
    const std::string book = test::corpusDir() + "/" + c.book;
    // Drops the folder: "epub/wasteland.epub" becomes "wasteland.epub". The special probes for the
    // note and the picture are chosen by this name, so renaming a book in the case list switches
    // them off.
    const std::string name = std::string(c.book).substr(std::string(c.book).find('/') + 1);
    // The page number is not part of the file name, so two cases that differ only in their page
    // would write the same image.
    const std::string png
        = test::artifactsDir() + "/screen-" + name + "-" + c.profile.name() + (c.hud ? "-hud" : "") + ".png";
    const bool withNote = name == "wasteland.epub";
    // Standard error is discarded so that messages cannot mix with the JSON that field reads.
    const std::string command = tool() + " screen " + test::shellQuote(book) + " --out " + test::shellQuote(png)
        + c.profile.options() + " --page " + std::to_string(c.page) + " --hud " + (c.hud ? "on" : "off") + " --home "
        + test::shellQuote(m_home.path()) + " 2>/dev/null";
    std::string out;
    if (withNote) {
        // The note is written as another program would: the book opened once for its folder, then a marks file
        // with a green note over the first chapter's opening lines.
        ASSERT_EQ(test::run(command, &out), 0) << out;
        // The colour is a keyed archive nested in the note as binary data: the root refers to
        // object 1, the colour, whose class refers to object 2. Location 30 and length 60 cover
        // characters 30 to 89, and the page shown must include some of them for the green count
        // below to pass.
        test::plistPython(R"(
import time
colour = plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
    "$objects": ["$null", {"UIColorComponentCount": 4, "UIRed": 0.1, "UIGreen": 0.8, "UIBlue": 0.2, "UIAlpha": 0.5,
        "NSColorSpace": 2, "$class": plistlib.UID(2)}, {"$classname": "UIColor", "$classes": ["UIColor", "NSObject"]}]},
    fmt=plistlib.FMT_BINARY)
note = {"chapter": 0, "type": 2, "location": 30, "lenght": 60, "date": time.time() - 978307200,
    "description": "a note", "color": colour}
with open(path + "/Library/Caches/.wasteland folder/marks.plist", "wb") as f:
    plistlib.dump([note], f)
)",
            m_home.path());
    }
    // In the note's case this is the second run in the same home; it replaces the first run's
    // image, and its output is what the checks read.
    ASSERT_EQ(test::run(command, &out), 0) << out;
    const PageGeometry g = pageGeometry(c.profile.idiom(), c.profile.orientation(), false);
    const double s = c.profile.scale;
    EXPECT_EQ(field(out, "file"), "\"" + png + "\"");
    EXPECT_EQ(field(out, "width"), std::to_string(int(g.viewFrame.width() * s)));
    // The image is 20 points taller than viewFrame, and the sum is scaled as a whole: a height of
    // 460 would give 960 pixels at scale 2.
    EXPECT_EQ(field(out, "height"), std::to_string(int((g.viewFrame.height() + 20) * s)));
    EXPECT_EQ(field(out, "mode"), std::to_string(g.mode));
    EXPECT_EQ(field(out, "page"), std::to_string(c.page));
    EXPECT_GT(std::stoi(field(out, "pagesInBook")), c.page);
    EXPECT_FALSE(field(out, "chapter").empty());
    EXPECT_GT(std::stod(field(out, "paintMs")), 0);

    test::Screen screen(png);
    ASSERT_TRUE(screen.ok());
    // These three add up over both pages of a spread, while numbered and titled below start again
    // on each page.
    int text = 0, colourful = 0, green = 0;
    for (const test::ShownPage& page : test::shownPages(c.profile)) {
        const double w = page.frame.width(), h = page.frame.height();
        // The left page of a spread has its spine in its last column; the right page and a lone
        // page have it in column 0.
        const double spine = page.leftHand ? w - 1 : 0, outer = page.leftHand ? 0 : w - 1;
        EXPECT_EQ(screen.at(page, outer, h / 2), kWhite) << "the outer margin";
        // White reads 255, so a red value below 215 means that the spine's column has been
        // darkened by at least 41 levels.
        EXPECT_LT(screen.at(page, spine, 2 * s)[0], 215) << "the spine's shadow";
        bool numbered = false, titled = false;
        // 25 points are left out at both sides so that the spine's shadow is not taken for stray
        // ink. On a page 640 pixels wide at scale 2, x runs from 50 to 589.
        for (double y = 0; y < h; ++y)
            for (double x = 25 * s; x < w - 25 * s; ++x) {
                const RGBA pixel = screen.at(page, x, y);
                if (!isInk(pixel)) continue;
                const gfx::Point p(x, y);
                if (!inkAllowed(page, p, c.hud, s)) {
                    // The first stray pixel ends the whole case; going on could report thousands
                    // of neighbours. The checks further down are then not reached.
                    ADD_FAILURE() << "ink at " << x << ", " << y;
                    return;
                }
                // Counts against the exact text rectangle, without the margin that inkAllowed
                // grants.
                text += page.text.contains(p);
                colourful += page.text.contains(p) && isColourful(pixel);
                // The note's colour at half alpha over white blends to about (140, 230, 153),
                // which clears the margin of 60 by 89 over red and 77 over blue.
                green += pixel[1] > pixel[0] + 60 && pixel[1] > pixel[2] + 60;
                numbered |= page.layout.pageNumberRect.insetBy(-2, -2).contains(p);
                titled |= page.layout.titleRect.contains(p);
            }
        // The scan above only forbids ink in wrong places and would pass on a blank page; this and
        // the counts below prove that something was drawn.
        EXPECT_TRUE(numbered);
        if (!c.hud) {
            EXPECT_TRUE(titled);
            continue;
        }
        // A single page must carry all seven buttons. A spread shares them out, with two on the
        // left page and four on the right, and Lock is not looked for there.
        const std::vector<HudButton> offered = g.mode == 0
            ? std::vector<HudButton> { HudButton::Library, HudButton::Contents, HudButton::Brightness,
                  HudButton::Search, HudButton::Font, HudButton::Bookmark, HudButton::Lock }
            : page.leftHand
            ? std::vector<HudButton> { HudButton::Library, HudButton::Contents }
            : std::vector<HudButton> { HudButton::Bookmark, HudButton::Font, HudButton::Brightness, HudButton::Search };
        for (HudButton b : offered) {
            const std::optional<gfx::Rect>& r = page.layout.buttons[size_t(b)];
            // A layout may leave a button without a rectangle; such a button is passed over, not
            // failed.
            if (!r) continue;
            int ink = 0;
            for (double y = r->minY(); y < r->maxY(); ++y)
                for (double x = r->minX(); x < r->maxX(); ++x) ink += isInk(screen.at(page, x, y));
            // More than one pixel in twenty must be ink: a button of 40 by 40 pixels needs over 80
            // of its 1600.
            EXPECT_GT(ink, r->width() * r->height() / 20) << "button " << int(b);
        }
    }
    EXPECT_GT(text, 200);
    if (name == "israelsailing.epub") {
        EXPECT_GT(colourful, 20000) << "the picture";
    }
    if (withNote) {
        EXPECT_GT(green, 200) << "the note's colour";
    }
    if (c.hud) {
        // The slider's track crosses the foot of the surface along its centre line.
        const int lineY = int(screen.height() - 1 - 33 * s);
        int track = 0;
        // Skips 50 points at either end. At a width of 640 and scale 2, 440 columns are read and
        // more than 320 of them must be ink.
        for (int x = int(50 * s); x < screen.width() - int(50 * s); ++x) track += isInk(screen.at(x, lineY));
        EXPECT_GT(track, screen.width() / 2);
    }
}

// The values are in the order of the struct's fields: pad, landscape, scale.
const ScreenProfile kPhone { false, false, 1 }, kPhone2 { false, false, 2 }, kPadSpread { true, true, 1 },
    kPadSpread2 { true, true, 2 };

// Each book runs at both scales and with the HUD both shown and hidden, but only the first goes
// through all four profiles.
INSTANTIATE_TEST_SUITE_P(Corpus, ScreenTool,
    ::testing::Values(Case { "epub/war-and-peace-1.epub", 10, kPhone, false },
        Case { "epub/war-and-peace-1.epub", 10, kPhone2, true },
        Case { "epub/war-and-peace-1.epub", 11, kPadSpread, true },
        Case { "epub/war-and-peace-1.epub", 11, kPadSpread2, false },
        Case { "epub/israelsailing.epub", 1, kPhone, false }, Case { "epub/israelsailing.epub", 1, kPadSpread2, true },
        Case { "fb2/ru-features-test.fb2", 3, kPhone2, false },
        Case { "fb2/ru-features-test.fb2", 3, kPadSpread, true }, Case { "epub/wasteland.epub", 3, kPhone, false },
        Case { "epub/wasteland.epub", 2, kPhone2, true }));

TEST(ScreenToolFailures, ReportUsageBooksThatDoNotOpenAndMissingGL)
{
    test::TempDir dir;
    const std::string sample = test::sourceDir() + "/resources/books/sample.epub";
    // The file exists but is no archive, so the run gets past the arguments and fails on opening
    // the book, with status 2 rather than the 64 of wrong usage.
    test::writeFile(dir.file("broken.epub"), "not a zip");
    // environment is pasted straight before the command, so it must end in a space. error holds
    // the quotes that field returns, and an empty one means that just the status is checked. The
    // first row lacks --out and the second asks for a scale of 3.
    struct Failure {
        std::string arguments;
        std::string environment;
        int status;
        std::string error;
    } cases[] = {
        { test::shellQuote(sample), "", 64, "" },
        { test::shellQuote(sample) + " --out x.png --scale 3", "", 64, "" },
        { test::shellQuote(dir.file("broken.epub")) + " --out " + dir.file("x.png"), "", 2, "\"STRING_UNZIP_FAILED\"" },
        // No EGL vendor to be found: no context.
        { test::shellQuote(sample) + " --out " + dir.file("x.png"), "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json ",
            4, "\"gl\"" },
    };
    for (const Failure& f : cases) {
        SCOPED_TRACE(f.arguments);
        std::string out;
        const int status = test::run(f.environment + tool() + " screen " + f.arguments + " 2>/dev/null", &out);
        EXPECT_EQ(status, f.status) << out;
        if (!f.error.empty()) {
            EXPECT_EQ(field(out, "error"), f.error) << out;
        }
    }
    // The last two rows name this file as their output, and neither may leave an image behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

// --select, --loupe and --search on the sample book: the selection printed is the chapter's text at that range
// (as `inspect --text` gives it) cut to the page, and the frame shows the hit's yellow.
TEST(ScreenToolSelection, SelectsDragsAndHighlightsOnTheShownPage)
{
    // yellow is true for the two rows with --search and false for the others, so the colour of a
    // plain selection must not pass for a search hit.
    struct Row {
        double scale;
        std::string options;
        bool yellow;
    } const rows[] = {
        { 1, "--select 320,40", false },
        { 2, "--select 320,40", false },
        { 1, "--select 320,40 --loupe 150,260", false },
        { 2, "--select 320,40 --loupe 150,260 --search 640,6", true },
        { 1, "--search 420,12", true },
    };
    const std::string sample = test::sourceDir() + "/resources/books/sample.epub";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options + " at scale " + std::to_string(int(row.scale)));
        test::TempDir home;
        // The row's index keeps images of the same scale apart. The subtraction works because the
        // loop binds row by reference; with a copy the address would not lie in the array.
        const std::string png = test::artifactsDir() + "/screen-selection-" + std::to_string(int(row.scale)) + "x-"
            + std::to_string(&row - rows) + ".png";
        std::string out;
        ASSERT_EQ(test::run(tool() + " screen " + test::shellQuote(sample) + " --out " + test::shellQuote(png)
                          + " --scale " + std::to_string(int(row.scale)) + " --page 2 " + row.options + " --home "
                          + test::shellQuote(home.path()) + " 2>/dev/null",
                      &out),
            0)
            << out;
        const bool selects = row.options.find("--select") != std::string::npos;
        if (selects) {
            // Saved to a file because Python's standard input is already taken by the output of
            // inspect.
            test::writeFile(home.file("screen.json"), out);
            std::string checked;
            // A pipe reports the status of its last command, so a failed inspect shows up as
            // Python being unable to parse its input.
            EXPECT_EQ(
                test::run(tool() + " inspect " + test::shellQuote(sample) + " --text --home "
                        + test::shellQuote(home.path()) + " 2>/dev/null | /usr/bin/python3 -c "
                        + test::shellQuote("import json,sys\n"
                                           "chapter = json.load(sys.stdin)['chapters'][0]['text']\n"
                                           "s = json.load(open(sys.argv[1]))['selection']\n"
                                           "text = chapter[s['location']:s['location'] + s['length']]\n"
                                           "print('same' if text == s['text'] and s['length'] > 0 else 'differs')\n"
                                           "print(s['location'] >= 320 and s['length'] > 0)")
                        + " " + test::shellQuote(home.file("screen.json")),
                    &checked),
                0);
            // A selection at location 320 with length 40 is compared with chapter[320:360]. The
            // second line accepts a later start, since the selection may be cut to the page.
            EXPECT_EQ(checked, "same\nTrue\n") << out;
        } else {
            EXPECT_EQ(field(out, "selection"), "null");
        }
        test::Screen screen(png);
        ASSERT_TRUE(screen.ok());
        int yellow = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const RGBA c = screen.at(x, y);
                // Red and green must be high and blue more than 25 below red: (255, 255, 200)
                // counts, while white and (255, 255, 235) do not.
                yellow += c[0] > 220 && c[1] > 220 && c[2] < c[0] - 25;
            }
        // Compares two booleans, so it fails both when a highlight is absent and when yellow
        // appears without a search; up to 50 such pixels are tolerated.
        EXPECT_EQ(yellow > 50, row.yellow) << yellow;
    }
}

} // namespace
} // namespace lumentra
