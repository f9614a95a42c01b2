// Books made to hurt: every command of lumentra-tool ends on them, within a bounded memory, with the answer or a
// clear error. Each row is one crafted book, the command run on it, the exit status and a piece of what it prints
// (standard output and standard error together).
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/epub/EpubTestSupport.h"
#include "foundation/Sanitizers.h"

namespace lumentra {
namespace {

using test::shellQuote;

// A memory ceiling for the command: AddressSanitizer's own (its shadow memory rules out a limit on address
// space), else the shell's.
std::string withMemoryCeiling(const std::string& command)
{
#if defined(LUMENTRA_ADDRESS_SANITIZER)
    // Null when the variable is not set. Options already in the environment are kept, with the
    // ceiling added after them.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + shellQuote(std::string(inherited ? inherited : "") + ":hard_rss_limit_mb=1536") + " "
        + command;
#else
    // The shell counts in KiB: 1572864 KiB is 1536 MiB, the same figure as above. With "&&" the
    // command does not run at all when the limit cannot be set.
    return "ulimit -v 1572864 && " + command;
#endif
}

// The body goes in as it is, unescaped, so a caller can pass any markup. The link leads from
// OEBPS/text to OEBPS/style.css, the sheet that selectors() replaces.
std::string xhtml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/></head><body>"
        + body + "</body></html>";
}

std::string repeat(const std::string& piece, size_t times)
{
    std::string out;
    // The whole size is reserved at once, since some callers ask for tens of megabytes.
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The sample book with the given files replaced or added.
test::BookFiles bookWith(const test::BookFiles& changes)
{
    test::BookFiles files = test::sampleBookFiles();
    // A name the sample book already has is overwritten and a new one is added; the other files
    // stay, so the book differs from a good one only in what the case is about.
    for (const auto& [name, bytes] : changes) files[name] = bytes;
    return files;
}

// `count` entries, all of the whole file.
std::string ncxEntries(size_t count, const std::string& file)
{
    std::string navMap;
    navMap.reserve(count * 100);
    // Ids and play orders count from 1, so each entry is distinct although all lead to the same
    // file.
    for (size_t i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        navMap += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" + n
            + "</text></navLabel><content src=\"" + file + "\"/></navPoint>\n";
    }
    return test::ncxWith(navMap);
}

// Each section has a title and a paragraph; their 54 bytes fit the 60 reserved for each. The body
// is opened here and closed in the return statement.
std::string fb2Sections(size_t count)
{
    std::string body = "<body>";
    body.reserve(count * 60);
    for (size_t i = 0; i < count; ++i) body += "<section><title><p>S</p></title><p>Text.</p></section>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FictionBook "
           "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
           "<description><title-info><book-title>Many</book-title></title-info></description>"
        + body + "</body></FictionBook>\n";
}

// Case takes the fixture by reference, and the fixture takes Case as its parameter, so one of them
// has to be declared ahead.
class HostileBookToolTest;

// One crafted book and the command run on it: `arguments` makes the book (in the test's own folder) and answers the
// command's arguments.
struct Case {
    // It becomes part of the GoogleTest name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name; // the test's name
    const char* label;
    // Runs inside the test, not when the table is built. An empty answer means that the book could
    // not be made.
    std::function<std::string(HostileBookToolTest&)> arguments;
    int status;
    std::string printed; // a piece of the output
};

class HostileBookToolTest : public test::EpubTest, public ::testing::WithParamInterface<Case> {
public:
    struct Outcome {
        int status;
        std::string printed;
    };

    // The arguments go to the shell as they are, so callers quote each path in them. Both output
    // streams end up in one file, where an expected piece is found whichever stream it was printed
    // to.
    Outcome runTool(const std::string& arguments)
    {
        const std::string out = m_place.file("out.txt");
        // No command may run on; one that hangs shows as status 124 rather than as the suite's time-out.
        const int status
            = test::run(withMemoryCeiling("timeout 300 " + shellQuote(test::lumentraTool()) + " " + arguments) + " >"
                + shellQuote(out) + " 2>&1");
        return { status, test::readFile(out) };
    }

    // Writes the book into the test's own folder and answers its path, not yet quoted for the
    // shell.
    std::string epub(const std::string& name, const test::BookFiles& files)
    {
        const std::string path = m_place.file(name);
        test::zipBook(path, files);
        return path;
    }
    std::string file(const std::string& name) const { return m_place.file(name); }

    // A Python program run on `path`; true when it ran.
    static bool python(const std::string& program, const std::string& path)
    {
        // The path reaches the program as sys.argv[1], so it needs no escaping inside the Python
        // text.
        return test::run("/usr/bin/python3 -c " + shellQuote(program) + " " + shellQuote(path)) == 0;
    }

    // All openings come before the first closing, so the quotes lie 100000 deep, and the text at
    // each level gives every one of them something to lay out.
    std::string nestedQuotes()
    {
        return epub("nested-quotes.epub",
            bookWith({ { "OEBPS/text/ch1.xhtml",
                xhtml(repeat("<blockquote>a line ", 100000) + repeat("</blockquote>", 100000)) } }));
    }
    // One paragraph is 36 bytes, so 1500000 of them make 54 million bytes. They lie side by side:
    // here the size is the burden, not the depth.
    std::string hugeChapter()
    {
        return epub("huge-chapter.epub",
            bookWith({ { "OEBPS/text/ch1.xhtml", xhtml(repeat("<p>Some words of a long chapter.</p>", 1500000)) } }));
    }
    // The chapter is a single short paragraph, so what weighs is the number of entries and not the
    // text they lead to.
    std::string contentsEntries(size_t count)
    {
        return epub("entries.epub",
            bookWith({ { "OEBPS/toc.ncx", ncxEntries(count, "text/ch1.xhtml") },
                { "OEBPS/text/ch1.xhtml", xhtml("<p>One short paragraph.</p>") } }));
    }
    // `count` times "p," and a last "p" make count + 1 selectors on one rule. At two bytes each, 5
    // << 20 of them come to 10 MiB and 1 << 20 to 2 MiB.
    std::string selectors(size_t count)
    {
        return epub("selectors.epub",
            bookWith({ { "OEBPS/style.css", repeat("p,", count) + "p { color: red }" },
                { "OEBPS/text/ch1.xhtml", xhtml("<p>Styled.</p>") } }));
    }

protected:
    // GoogleTest makes a new fixture for each test, so cases that use the same file names do not
    // meet.
    test::TempDir m_place;
};

TEST_P(HostileBookToolTest, EndsWithAnAnswerOrAClearError)
{
    const Case& row = GetParam();
    SCOPED_TRACE(row.label);
    const std::string arguments = row.arguments(*this);
    // Stops here when the book could not be made, so that a failure of Python is not taken for an
    // answer of the tool.
    ASSERT_FALSE(arguments.empty()) << "the book could not be made";
    const Outcome outcome = runTool(arguments);
    // The output is cut to 2000 characters in the message, as a crafted book can make it very
    // long.
    EXPECT_EQ(outcome.status, row.status) << outcome.printed.substr(0, 2000);
    EXPECT_NE(outcome.printed.find(row.printed), std::string::npos) << outcome.printed.substr(0, 2000);
}

// Each book made for its own test, so that the suite's entries share the slow ones out (cmake PARTS).
const Case kCases[] = {
    { "NestedDivs", "100000 nested divs",
        [](HostileBookToolTest& t) {
            // The only text is in the innermost div, so the pages depend on getting through all
            // 100000 levels.
            return "paginate "
                + shellQuote(t.epub("nested-divs.epub",
                    bookWith({ { "OEBPS/text/ch1.xhtml",
                        xhtml(repeat("<div>", 100000) + "deep" + repeat("</div>", 100000)) } })));
        },
        0, "\"pages\"" },
    { "NestedQuotes", "100000 nested blockquotes, each with text",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.nestedQuotes()); }, 0, "\"pages\"" },
    { "NestedQuotesText", "styled text of the nested blockquotes",
        [](HostileBookToolTest& t) { return "inspect " + shellQuote(t.nestedQuotes()) + " --text"; }, 0, "runs" },
    { "ManyContentsEntries", "20000 contents entries into one file",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.contentsEntries(20000)); }, 0, "\"pages\"" },
    { "TooManyContentsEntries", "70000 contents entries",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.contentsEntries(70000)); }, 2,
        "more than 65536 contents entries" },
    { "AMillionContentsEntries", "a million contents entries",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.contentsEntries(1000000)); }, 2,
        "a book's container, package or contents file may hold" },
    { "HugeSelectorList", "a 10 MB selector list",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.selectors(5 << 20)); }, 0,
        "a style sheet may hold" },
    { "HugeSheetInspected", "the same sheet inspected",
        [](HostileBookToolTest& t) {
            // The text that selectors() puts into a book, here as a bare file. In a book the sheet
            // is reported and the pages still come, with status 0; inspected on its own it fails
            // the command with status 1.
            test::writeFile(t.file("huge.css"), repeat("p,", 5 << 20) + "p { color: red }");
            return "inspect --css " + shellQuote(t.file("huge.css"));
        },
        1, "a style sheet may hold" },
    { "AMillionSelectors", "a selector list of a million rules",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.selectors(1 << 20)); }, 0,
        "rest of it is not read" },
    { "HugeChapter", "a 50 MB chapter",
        [](HostileBookToolTest& t) { return "paginate " + shellQuote(t.hugeChapter()); }, 3, "a chapter may hold" },
    { "HugeChapterRendered", "a 50 MB chapter rendered",
        [](HostileBookToolTest& t) {
            // The chapter that makes paginate end with status 3 makes render end with 1; the
            // message has the same piece in both.
            return "render " + shellQuote(t.hugeChapter()) + " --chapter 0 --page-size 200x300 --out "
                + shellQuote(t.file("pages"));
        },
        1, "a chapter may hold" },
    { "HugeCover", "a 16384 x 16384 cover",
        [](HostileBookToolTest& t) -> std::string {
            // As a real book had: a palette PNG of two colours (33 MB of rows).
            const std::string cover = t.file("cover.png");
            // One bit a pixel: a row is a filter byte and 16384 / 8 = 2048 bytes, half of them
            // zeros and half ones, so the left half has the first colour and the right half the
            // second. 16384 rows of 2049 bytes are the 33 MB, which deflate to a small file.
            if (!HostileBookToolTest::python(R"(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
side = 16384
row = b'\0' + b'\x00' * (side // 16) + b'\xff' * (side // 16)
rows = zlib.compress(row * side, 6)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 1, 3, 0, 0, 0))
png += chunk(b'PLTE', b'\xcc\x22\x22\x22\x22\xcc') + chunk(b'IDAT', rows) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)",
                    cover))
                return "";
            // Only the cover's bytes change; the package still names the same file.
            test::BookFiles withCover = test::sampleBookFiles();
            withCover["OEBPS/images/cover.png"] = test::readFile(cover);
            return "inspect " + shellQuote(t.epub("large-cover.epub", withCover)) + " --cover "
                + shellQuote(t.file("c.png"));
        },
        0, "\"coverSize\"" },
    { "InflationBomb", "an entry inflating to 200 MB",
        [](HostileBookToolTest& t) -> std::string {
            // An EPUB of some 2 MB whose one entry inflates to 200 MB.
            const std::string bomb = t.file("bomb.epub");
            // The chapter is written in steps of 1 MiB, so Python never holds the 200 MB. Equal
            // bytes deflate far better than a hundred to one, which puts the entry well past the
            // ratio in the expected message.
            if (!HostileBookToolTest::python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', compression=zipfile.ZIP_DEFLATED) as z:
    z.writestr('mimetype', 'application/epub+zip', compress_type=zipfile.ZIP_STORED)
    with z.open('OEBPS/text/ch1.xhtml', 'w') as f:
        for i in range(200):
            f.write(b' ' * (1 << 20))
)",
                    bomb))
                return "";
            // The archive has no container or package file either; the answer expected is the one
            // about the inflation.
            return "inspect " + shellQuote(bomb);
        },
        2, "inflates to more than 100 times" },
    { "EntryOutsideTheBook", "an entry whose file lies outside the book",
        [](HostileBookToolTest& t) {
            // The contents file lies in OEBPS, so the first "../" reaches the book's root and the
            // other two climb above it.
            const std::string outside = t.epub("outside.epub",
                bookWith({ { "OEBPS/toc.ncx",
                    test::ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Out</text></navLabel>"
                                  "<content src=\"../../../outside.xhtml\"/></navPoint>\n") } }));
            return "render " + shellQuote(outside) + " --chapter 0 --page-size 200x300 --out "
                + shellQuote(t.file("o"));
        },
        1, "names no file inside the book" },
    { "ChapterInABadEncoding", "a chapter that its encoding cannot read",
        [](HostileBookToolTest& t) {
            // Byte 0x98 stands for no character in windows-1251, while the 0xC0, 0xC1 and 0xC2
            // around it are letters: one bad byte is enough to refuse the chapter.
            return "paginate "
                + shellQuote(t.epub("bad-encoding-chapter.epub",
                    bookWith({ { "OEBPS/text/ch1.xhtml",
                        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<html><body><p>\xc0\xc1 \x98 "
                        "\xc2</p></body></html>" } })));
        },
        3, "ch1.xhtml cannot be laid out" },
    { "ContentsInABadEncoding", "a contents file that its encoding cannot read",
        [](HostileBookToolTest& t) {
            // The same unassigned byte, now in a label. The second entry is sound, yet the whole
            // book is refused with status 2, where a bad chapter gives 3.
            return "inspect "
                + shellQuote(t.epub("bad-encoding-toc.epub",
                    bookWith({ { "OEBPS/toc.ncx",
                        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ncx "
                        "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\">"
                        "<navMap><navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>\xc0\x98</text></navLabel>"
                        "<content src=\"text/ch1.xhtml\"/></navPoint><navPoint id=\"n2\" playOrder=\"2\"><navLabel>"
                        "<text>B</text></navLabel><content src=\"text/ch2.xhtml\"/></navPoint></navMap></ncx>" } })));
        },
        2, "STRING_INVALID_EPUB" },
    { "ManyFb2Sections", "25000 FB2 sections",
        [](HostileBookToolTest& t) {
            // This book is one plain XML file, so it is written directly and not zipped.
            const std::string manySections = t.file("many-sections.fb2");
            test::writeFile(manySections, fb2Sections(25000));
            return "inspect " + shellQuote(manySections);
        },
        0, "\"contents\"" },
};

// The row's name replaces the index in the test's name, as in
// Books/HostileBookToolTest.EndsWithAnAnswerOrAClearError/NestedDivs, so one case can be picked by
// a filter.
INSTANTIATE_TEST_SUITE_P(Books, HostileBookToolTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumentra
