// lumentra-tool paginate: a whole book paginated from the command line, its JSON read back by Python.

#include <gtest/gtest.h>

#include "engine/epub/EpubTestSupport.h"

namespace lumentra {
namespace {

using test::shellQuote;

// Runs the paginate command through the shell on small books built for each test, and checks its
// exit status and its JSON. SetUp writes a good book, one with an unclosed chapter and one without
// its container file. The paginate helper sends the output to a file and has Python print one
// expression over it, so the tests compare plain text.
std::string chapterFile(int paragraphs)
{
    std::string body;
    for (int i = 0; i < paragraphs; ++i)
        body += "<p>Some words that fill a line or two of a small page, and then a few more of them.</p>";
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>";
}

class PaginateToolTest : public test::EpubTest {
protected:
    void SetUp() override
    {
        EpubTest::SetUp();
        // One map serves all three books, each step changing what the last one left. The invalid
        // book therefore still has the unclosed chapter, yet the container error is the one
        // expected for it.
        test::BookFiles files = test::sampleBookFiles();
        files["OEBPS/text/ch1.xhtml"] = chapterFile(40);
        files["OEBPS/text/ch2.xhtml"] = chapterFile(3);
        test::zipBook(m_book = m_place.file("book.epub"), files);
        files["OEBPS/text/ch2.xhtml"] = "<html><body><p>never closed";
        test::zipBook(m_broken = m_place.file("broken.epub"), files);
        files.erase("META-INF/container.xml");
        test::zipBook(m_invalid = m_place.file("invalid.epub"), files);
    }

    // The exit status and Python's reading of the output: `summary` of the parsed object d.
    std::pair<int, std::string> paginate(const std::string& arguments, const std::string& summary)
    {
        // The same file is used for each run; the shell empties it first, so a run that prints
        // nothing cannot pass on older output.
        const std::string out = m_place.file("out.json");
        const int status
            = test::run(test::lumentraTool() + " paginate " + arguments + " >" + shellQuote(out) + " 2>/dev/null");
        std::string read;
        // The summary is pasted into print(), so it must be a single Python expression over d, and
        // the result ends in a newline. Python's own errors are joined to the output and appear in
        // the failed comparison.
        test::run("/usr/bin/python3 -c "
                + shellQuote("import json, sys\nd = json.load(open(sys.argv[1]))\nprint(" + summary + ")") + " "
                + shellQuote(out) + " 2>&1",
            &read);
        return { status, read };
    }

    test::TempDir m_place;
    std::string m_book, m_broken, m_invalid;
};

TEST_F(PaginateToolTest, PrintsThePagesOfEveryChapter)
{
    // sorted(d) lists the top-level keys, so an added or missing key fails as well. Timings vary
    // from run to run, so only their order is checked.
    const std::string whole = "[sorted(d), d['pages'] == sum(c['pages'] for c in d['chapters']), "
                              "[(c['index'], c['readOrder'], c['title']) for c in d['chapters']], "
                              "d['chapters'][0]['pages'] > 1, 0 < d['firstPageMs'] <= d['totalMs']]";
    const std::string expected
        = "[['chapters', 'firstPageMs', 'pages', 'totalMs'], True, [(0, 1, 'One'), (1, 2, 'Two')], "
          "True, True]\n";
    EXPECT_EQ(paginate(shellQuote(m_book), whole), std::make_pair(0, expected));
    // Starting at chapter 1 must still report both chapters, which is why the expected text is the
    // same as for a plain run.
    EXPECT_EQ(paginate(shellQuote(m_book) + " --chapter 1 --font-size 22 --hyphenation off", whole),
        std::make_pair(0, expected));
    // In double-page mode each chapter must have an even page count; a single chapter of 3 pages
    // would print False.
    EXPECT_EQ(paginate(shellQuote(m_book) + " --double-page --page-size 200x300",
                  "all(c['pages'] % 2 == 0 for c in d['chapters'])"),
        std::make_pair(0, std::string("True\n")));
}

TEST_F(PaginateToolTest, FailuresHaveTheirOwnStatus)
{
    // Status 3 is a chapter that cannot be laid out, 2 a book that cannot be opened, 1 a chapter
    // number the two-chapter book lacks, and 64 unusable arguments.
    const struct {
        std::string arguments;
        int status;
        std::string printed; // Python's reading of the output
    } cases[] = {
        { shellQuote(m_broken), 3, "pagerCriticalError\n" },
        { shellQuote(m_invalid), 2, "STRING_NO_CONTAINER_XML\n" },
        { shellQuote(m_book) + " --chapter 7", 1, "" },
        { shellQuote(m_book) + " --page-size 0x5", 64, "" },
        { shellQuote(m_book) + " --hyphenation maybe", 64, "" },
        { "", 64, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto [status, read] = paginate(c.arguments, "d['error']");
        EXPECT_EQ(status, c.status);
        // An empty `printed` means that only the status is checked for that case.
        if (!c.printed.empty()) {
            EXPECT_EQ(read, c.printed);
        }
    }
}

TEST_F(PaginateToolTest, ACriticalErrorSaysWhichFileFailedAndWhy)
{
    auto [status, read] = paginate(shellQuote(m_broken), "d['message']");
    EXPECT_EQ(status, 3);
    EXPECT_NE(read.find("the chapter file book/OEBPS/text/ch2.xhtml cannot be laid out: "), std::string::npos) << read;
    EXPECT_NE(read.find("(line 1)"), std::string::npos) << read;
}

} // namespace
} // namespace lumentra
