// lumentra-tool inspect on FB2 books: the record and contents as the independent converter
// (tests/peers/fb2_peer.py) makes them, `--text` reading the section and notes files as the independent chapter
// reader (tests/peers/chapter_text.py) reads the peer's files, and a book that cannot be converted as its
// failure with status 2.
#include <algorithm>
#include <filesystem>

#include "Fb2TestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

// Compares the tool's JSON with the peer's folder and lines; prints "same" or what differs.
const char kCompare[] = R"(import json, plistlib, sys
d = json.load(open(sys.argv[1]))
folder, lines, text_dir = sys.argv[2], sys.argv[3], sys.argv[4]
peer = dict(line.split('\t', 1) for line in open(lines, encoding='utf-8').read().splitlines())
unescape = lambda s: None if s == '\\-' else s.replace('\\n', '\n').replace('\\t', '\t').replace('\\r', '\r').replace('\\\\', '\\')
problems = []
def same(what, mine, theirs):
    if mine != theirs: problems.append('%s: %r != %r' % (what, mine, theirs))
same('format', d['format'], 'fb2')
same('title', d['title'], unescape(peer['title']))
same('author', d['author'], unescape(peer['author']))
same('cover', d['cover'], unescape(peer['cover']))
records = plistlib.load(open(folder + '/contents.plist', 'rb'))
same('contents', [(e['index'], e['readOrder'], e['number'], e['level'], e['title'], e['file'], e['start'], e['finish'], e['shared']) for e in d['contents']],
     [(r['index'], r['readOrder'], r['number'], r['level'], r['title'], r['filename'], None, None, False) for r in records])
if text_dir != '-':
    same('chapters', [c['readOrder'] for c in d['chapters']], [r['readOrder'] for r in records])
    for n, chapter in enumerate(d['chapters']):
        same('text of %s' % records[n]['filename'], chapter['text'], open('%s/%d.text' % (text_dir, n), encoding='utf-8').read())
print('\n'.join(problems) if problems else 'same')
)";

// Adds nothing to the base fixture; its own name only groups these tests apart from the other FB2
// suites.
class InspectFb2Test : public test::Fb2Test { };

// For each book the peer converter and the peer chapter reader run first, then the tool in both
// forms, and compare.py matches its JSON to their output. The preparing steps are ASSERTs, because
// later ones read the files they leave; a mismatch is only an EXPECT, so the remaining books are
// still compared.
TEST_F(InspectFb2Test, PrintsEveryBookAsTheIndependentConvertersMakeIt)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir scratch;
    test::writeFile(scratch.file("compare.py"), kCompare);
    std::vector<fs::path> books;
    for (const auto& entry : fs::directory_iterator(test::corpusDir() + "/fb2"))
        if (entry.path().extension() == ".fb2") books.push_back(entry.path());
    // A directory iterator promises no order; sorting makes each run go through the books alike.
    std::sort(books.begin(), books.end());
    // With no books the loop below would pass without comparing anything.
    ASSERT_FALSE(books.empty());

    for (const fs::path& book : books) {
        const std::string stem = book.stem().string();
        SCOPED_TRACE(stem);
        // The peer writes its converted book into `folder`, contents.plist included. What it
        // prints goes to `lines`: a key, a tab and an escaped value on each line, which compare.py
        // splits at the first tab only.
        const std::string folder = scratch.file(stem), lines = scratch.file(stem + ".lines");
        ASSERT_EQ(test::run("/usr/bin/python3 " + shellQuote(test::sourceDir() + "/tests/peers/fb2_peer.py") + " "
                      + shellQuote(book.string()) + " " + shellQuote(folder) + " >" + shellQuote(lines)),
            0);
        // The peer's chapter files, read by the independent chapter reader.
        std::string list;
        // Collects the file names in the order of the contents records, joined by spaces. They go
        // unquoted into the next command, so that the shell passes each as an argument of its own.
        ASSERT_EQ(test::run("/usr/bin/python3 -c 'import plistlib, sys\n"
                            "print(\" \".join(r[\"filename\"] for r in plistlib.load(open(sys.argv[1], \"rb\"))))' "
                          + shellQuote(folder + "/contents.plist"),
                      &list),
            0);
        // compare.py looks here for 0.text, 1.text and so on, where the number is the chapter's
        // position in the contents records, not its readOrder.
        const std::string textDir = scratch.file(stem + ".text");
        fs::create_directories(textDir);
        ASSERT_EQ(test::run("/usr/bin/python3 " + shellQuote(test::sourceDir() + "/tests/peers/chapter_text.py") + " "
                      + shellQuote(folder) + " " + shellQuote(textDir) + " " + list),
            0);

        // The empty form checks the record and contents alone: `*form` is then the terminating
        // zero, and compare.py gets "-" in place of the text folder, which makes it skip the
        // chapters. The second form repeats those checks and adds the texts.
        for (const char* form : { "", " --text" }) {
            SCOPED_TRACE(form);
            const std::string json = scratch.file(stem + ".json");
            ASSERT_EQ(test::run(shellQuote(test::lumentraTool()) + " inspect " + shellQuote(book.string()) + form + " >"
                          + shellQuote(json) + " 2>/dev/null"),
                0);
            // The script's status is not looked at, because its output decides. Standard error is
            // merged in, so a Python traceback, say from a missing JSON key, also differs from
            // "same" and shows up in the failure message.
            std::string verdict;
            test::run("/usr/bin/python3 " + shellQuote(scratch.file("compare.py")) + " " + shellQuote(json) + " "
                    + shellQuote(folder) + " " + shellQuote(lines) + " " + (*form ? shellQuote(textDir) : "-")
                    + " 2>&1",
                &verdict);
            EXPECT_EQ(verdict, "same\n");
        }
    }
}

// --cover writes the framed cover and reports its size in pixels, as the PNG has it.
TEST_F(InspectFb2Test, WritesTheFramedCover)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir scratch;
    // "None" is how Python prints a JSON null, here for a book without a cover key, which still
    // gets a cover image. Scale 2 doubles 116 x 147 to 232 x 294, and --tablet alone gives the
    // same size. With both flags the height in the last case is still 294, so the two do not
    // multiply.
    struct Case {
        const char* book;
        const char* flags;
        const char* summary; // cover key, coverSize, the PNG's size
    } cases[] = {
        { "moby-dick.fb2", "", "None [116, 147] [116, 147]" },
        { "moby-dick.fb2", " --scale 2", "None [232, 294] [232, 294]" },
        { "moby-dick.fb2", " --tablet", "None [232, 294] [232, 294]" },
        { "en-features-test.fb2", " --scale 2 --tablet", "cover.jpg [201, 294] [201, 294]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.book) + c.flags);
        const std::string png = scratch.file("cover.png");
        // Every case uses the same path. Without this, a run that wrote no image would be measured
        // by the one left from the case before.
        fs::remove(png);
        std::string out;
        // The pipeline's status is Python's, not the tool's, but missing JSON or a missing PNG
        // raises an exception there and gives a status other than 0. json.load reads the pipe to
        // its end before the image is opened. Bytes 16 to 23 of a PNG are its width and height as
        // big-endian 32-bit numbers, behind the 8-byte signature and the length and type of the
        // first chunk.
        const int status = test::run(shellQuote(test::lumentraTool()) + " inspect "
                + shellQuote(test::corpusDir() + "/fb2/" + c.book) + " --cover " + shellQuote(png) + c.flags
                + " 2>/dev/null | /usr/bin/python3 -c 'import json, struct, sys\n"
                  "d = json.load(sys.stdin)\n"
                  "print(d[\"cover\"], d[\"coverSize\"], list(struct.unpack(\">II\", open(sys.argv[1], "
                  "\"rb\").read()[16:24])))' "
                + shellQuote(png),
            &out);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, std::string(c.summary) + "\n");
    }
    // Here --cover is the last argument, since the redirections belong to the shell, so it has no
    // path. That and a scale of 3 must both end with 64, the conventional status for wrong usage.
    EXPECT_EQ(test::run(shellQuote(test::lumentraTool()) + " inspect "
                  + shellQuote(test::corpusDir() + "/fb2/moby-dick.fb2") + " --cover >/dev/null 2>&1"),
        64);
    EXPECT_EQ(test::run(shellQuote(test::lumentraTool()) + " inspect "
                  + shellQuote(test::corpusDir() + "/fb2/moby-dick.fb2") + " --cover x.png --scale 3 >/dev/null 2>&1"),
        64);
}

// The first book is cut after 200 bytes, inside the closing tag of the author's first name, so its
// XML is broken before any body starts. The second is well-formed but its body holds no section,
// and it fails with a different error.
TEST_F(InspectFb2Test, ABookThatCannotBeConvertedPrintsItsFailure)
{
    test::TempDir place;
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        { "truncated.fb2", test::fb2Book("<body><section><p>x</p></section></body>").substr(0, 200),
            test::kFb2Failure },
        { "sectionless.fb2", test::fb2Book("<body><p>x</p></body>"), "STRING_BADTOC" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(place.file(c.name), c.bytes);
        std::string out;
        // Printing the sorted keys proves that the JSON holds the failure and nothing else, such
        // as a title or contents. The message may have any wording as long as it is not empty.
        const int status = test::run(shellQuote(test::lumentraTool()) + " inspect " + shellQuote(place.file(c.name))
                + " 2>/dev/null | /usr/bin/python3 -c 'import json, sys\n"
                  "d = json.load(sys.stdin)\nprint(sorted(d), d[\"error\"], bool(d[\"message\"]))'",
            &out);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, std::string("['error', 'message'] ") + c.error + " True\n");
        // The pipe above hides the tool's own status, so the tool runs once more by itself.
        EXPECT_EQ(test::run(shellQuote(test::lumentraTool()) + " inspect " + shellQuote(place.file(c.name))
                      + " >/dev/null 2>&1"),
            2);
    }
}

} // namespace
} // namespace lumentra
