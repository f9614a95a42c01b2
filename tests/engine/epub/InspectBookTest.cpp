// lumentra-tool inspect BOOK: a book opened as the library opens it, printed as JSON; a bad book as its
// message key with exit status 2; anything else a complaint and a non-zero status, never a crash.
#include <filesystem>

#include <gtest/gtest.h>

#include "EpubTestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

struct Result {
    int status = 0;
    std::string out; // standard output, or Python's reading of it
};

// Runs the tool; its output goes through Python's json module, which prints `summary` of the parsed object `d`.
Result inspect(const std::string& arguments, const std::string& summary)
{
    test::TempDir scratch;
    std::string out = scratch.file("out.json");
    Result r;
    // The shell reports a crash as 128 + the signal.
    r.status = test::run(
        shellQuote(test::lumentraTool()) + " inspect " + arguments + " >" + shellQuote(out) + " 2>/dev/null");
    std::string script = "import json, sys\nd = json.load(open(sys.argv[1]))\nprint(" + summary + ")\n";
    test::writeFile(scratch.file("summary.py"), script);
    if (fs::file_size(out) > 0)
        test::run(
            "/usr/bin/python3 " + shellQuote(scratch.file("summary.py")) + " " + shellQuote(out) + " 2>&1", &r.out);
    return r;
}

class InspectBookTest : public test::EpubTest { };

TEST_F(InspectBookTest, PrintsTheOpenedBook)
{
    test::BookFiles files = test::sampleBookFiles();
    files["OEBPS/images/cover.png"] = "png";
    test::TempDir place;
    std::string book = place.file("Small Book.epub");
    test::zipBook(book, files);
    const std::string summary = "[list(d), d['format'], d['title'], d['author'], d['cover'], "
                                "[[e['index'], e['readOrder'], e['number'], e['level'], e['title'], e['file'], "
                                "e['start'], e['finish'], e['shared']] "
                                "for e in d['contents']]]";
    const std::string expected
        = "[['format', 'title', 'author', 'cover', 'contents'], 'epub', 'A Small Book', 'Ann Author', "
          "'OEBPS/images/cover.png', [[0, 1, 'n1', 0, 'One', 'OEBPS/text/ch1.xhtml', None, None, False], "
          "[1, 2, 'n2', 0, 'Two', 'OEBPS/text/ch2.xhtml', None, None, False]]]\n";

    Result first = inspect(shellQuote(book), summary);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, expected);

    // With a home of its own the book is copied and unzipped there, once; the next run reads the same.
    test::TempDir home;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Result r = inspect(shellQuote(book) + " --home " + shellQuote(home.path()), summary);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_TRUE(fs::is_regular_file(home.path() + "/Library/Caches/Small Book.epub"));
        EXPECT_TRUE(
            fs::is_regular_file(home.path() + "/Library/Caches/.Small Book folder/book/META-INF/container.xml"));
    }
}

TEST_F(InspectBookTest, ABadBookPrintsItsKey)
{
    test::TempDir place;
    test::BookFiles files = test::sampleBookFiles();
    files["OEBPS/toc.ncx"] = test::ncxWith("");
    test::zipBook(place.file("empty-toc.epub"), files);
    test::writeFile(place.file("plain.epub"), "no zip at all");

    for (const auto& [name, key] :
        { std::pair { "empty-toc.epub", "STRING_BADTOC" }, { "plain.epub", "STRING_UNZIP_FAILED" } }) {
        SCOPED_TRACE(name);
        Result r = inspect(shellQuote(place.file(name)), "sorted(d), d['error'], bool(d['message'])");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, std::string("['error', 'message'] ") + key + " True\n");
    }
}

TEST_F(InspectBookTest, OtherFailuresAreComplaints)
{
    test::TempDir place;
    test::writeFile(place.file("notes.txt"), "text");
    const std::string cases[] = { shellQuote(place.file("missing.epub")), shellQuote(place.file("notes.txt")),
        shellQuote(place.path()), "", "--home", shellQuote(place.file("missing.epub")) + " --unknown" };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        Result r = inspect(arguments, "d");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, 2);
        EXPECT_LT(r.status, 128) << "no crash";
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(InspectBookTest, EveryCorpusBookGivesJsonOrItsKey)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const auto& entry : fs::directory_iterator(test::corpusDir() + "/epub")) {
        SCOPED_TRACE(entry.path().filename().string());
        Result r = inspect(shellQuote(entry.path().string()), "'error' in d or len(d['contents']) > 0");
        EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status;
        EXPECT_EQ(r.out, "True\n");
    }
}

} // namespace
} // namespace lumentra
