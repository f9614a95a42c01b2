// Every chapter of every real book reads as an independent reader (tests/peers/chapter_text.py) reads it.
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "foundation/Text.h"

#include "ChapterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace lumentra {
namespace {

// Keeps a value on one line of the meta text. Backslashes are doubled first; in the other order
// the backslash written for a newline would be doubled as well. A newline becomes the two
// characters \n, while a real backslash followed by n becomes \\n, so the two stay distinct.
std::string escaped(std::string_view s)
{
    return fnd::replaceAll(fnd::replaceAll(s, "\\", "\\\\"), "\n", "\\n");
}
std::string escaped(const std::u16string& s)
{
    return escaped(fnd::toUtf8(s));
}

// The same lines the peer writes.
std::string metaOf(const epubXMLParser& chapter)
{
    // This line is present for every chapter; title, css and style lines appear only when the
    // chapter has such a value. The result is compared as one string, so the order of the lines
    // counts as much as their content.
    std::string meta = fnd::format("failed %d\n", chapter.failed() ? 1 : 0);
    if (chapter.chapterTitle()) meta += "title " + escaped(*chapter.chapterTitle()) + "\n";
    if (chapter.cssFile()) meta += "css " + escaped(*chapter.cssFile()) + "\n";
    if (chapter.inlineStyle()) meta += "style " + escaped(*chapter.inlineStyle()) + "\n";
    for (const auto& [id, position] : chapter.anchors())
        meta += fnd::format("anchor %zu ", position) + escaped(id) + "\n";
    for (const auto& [range, target] : chapter.footnotes())
        meta += fnd::format("footnote %zu %zu ", range.location, range.length) + escaped(target) + "\n";
    for (const auto& image : chapter.images()) {
        // Makes the path relative to the book folder, the extra 1 dropping the slash: with the
        // folder "/t/b", the source "/t/b/OPS/p.png" is cut at 5 and gives "OPS/p.png". It relies
        // on the source being a path under that folder.
        std::string src = image->src().substr(chapter.bookFolder().size() + 1);
        meta += fnd::format("image %zu ", image->textPosition()) + escaped(src) + "\n";
    }
    return meta;
}

// Unzips each book, runs the peer once over all its chapter files, then parses the same files here
// and compares text and meta byte for byte.
TEST(ChapterTextPeer, EveryChapterOfEveryBookReadsAsThePeerReadsIt)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    std::string peer = test::sourceDir() + "/tests/peers/chapter_text.py";
    int chapters = 0, withLinks = 0, withPictures = 0;
    std::vector<std::filesystem::path> books;
    for (const auto& entry : std::filesystem::directory_iterator(test::corpusDir() + "/epub"))
        if (entry.path().extension() == ".epub") books.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the books run in the same order each
    // time.
    std::sort(books.begin(), books.end());
    for (const auto& book : books) {
        std::string folder = dir.file(book.stem().string());
        // The peer's output goes beside the book's folder, not into it, so it stays apart from the
        // files collected below.
        std::string out = folder + ".peer";
        std::filesystem::create_directories(out);
        ASSERT_EQ(test::run("unzip -q -o " + test::shellQuote(book.string()) + " -d " + test::shellQuote(folder)), 0);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::string ext = entry.path().extension().string();
            // Other extensions are passed over, so style sheets, pictures and the package's own
            // XML files are not handed to either reader.
            if (ext == ".xhtml" || ext == ".html" || ext == ".htm")
                files.push_back(entry.path().string().substr(folder.size() + 1));
        }
        std::sort(files.begin(), files.end());
        std::string command
            = "python3 " + test::shellQuote(peer) + " " + test::shellQuote(folder) + " " + test::shellQuote(out);
        // The order of the arguments matters: the peer's results are looked up by position,
        // "0.text" and "0.meta" for the first file, so the loop below must walk this same list in
        // this same order.
        for (const auto& file : files) command += " " + test::shellQuote(file);
        ASSERT_EQ(test::run(command), 0) << command;

        for (size_t n = 0; n < files.size(); ++n) {
            SCOPED_TRACE(book.filename().string() + ": " + files[n]);
            auto chapter = epubXMLParser::createUnstyled(folder + "/" + files[n], gfx::Size(600, 800), 16);
            ASSERT_TRUE(chapter);
            EXPECT_FALSE(chapter->failed());
            ASSERT_TRUE(chapter->text());
            // The chapter holds UTF-16 text and the peer's file is read as bytes, hence the
            // conversion before comparing.
            EXPECT_EQ(fnd::toUtf8(*chapter->text()), test::readFile(out + "/" + std::to_string(n) + ".text"));
            EXPECT_EQ(metaOf(*chapter), test::readFile(out + "/" + std::to_string(n) + ".meta"));
            ++chapters;
            if (!chapter->footnotes().empty()) ++withLinks;
            if (!chapter->images().empty()) ++withPictures;
        }
    }
    // These minimums keep the test from passing on nothing, for instance when the corpus folder
    // holds no books or no chapter yields a link or a picture.
    EXPECT_GT(chapters, 350);
    EXPECT_GT(withLinks, 10);
    EXPECT_GT(withPictures, 5);
}

#ifdef LUMENTRA_TOOL_PATH
// `lumentra-tool inspect BOOK --text` gives every chapter's text, anchors, links and pictures as the peer reads
// the chapter's file, positions in UTF-16 code units.
TEST(ChapterTextPeer, InspectTextGivesWhatThePeerReads)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    const std::string peer = test::sourceDir() + "/tests/peers/chapter_text.py";
    int books = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::corpusDir() + "/epub")) {
        if (entry.path().extension() != ".epub") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string book = test::shellQuote(entry.path().string());
        const std::string folder = dir.file(entry.path().stem().string());
        const std::string home = dir.file(entry.path().stem().string() + ".home");
        ASSERT_EQ(test::run("unzip -q -o " + book + " -d " + test::shellQuote(folder)), 0);
        // Quoted once here, since it is pasted into two shell commands: the tool writes to it and
        // the peer then reads it as standard input.
        const std::string json = test::shellQuote(folder + ".json");
        // A book that does not open (no contents) is the opening's business, not the chapters'.
        if (test::run(test::shellQuote(LUMENTRA_TOOL_PATH) + " inspect " + book + " --text --home "
                + test::shellQuote(home) + " >" + json + " 2>/dev/null")
            != 0)
            continue;
        // Receives what the peer prints, so that a failed comparison shows the differences and not
        // just an exit status.
        std::string differences;
        EXPECT_EQ(
            test::run("python3 " + test::shellQuote(peer) + " --compare " + test::shellQuote(folder) + " <" + json,
                &differences),
            0)
            << differences;
        // Reached only by books that the tool opened, so the minimum below fails if too many were
        // skipped by the continue above.
        ++books;
    }
    EXPECT_GE(books, 6);
}
#endif

} // namespace
} // namespace lumentra
