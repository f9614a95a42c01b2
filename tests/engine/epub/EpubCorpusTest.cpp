// Every EPUB of the corpus opens with the title, author, cover and contents that an independent reader
// (tests/peers/epub_peer.py, over Python's zipfile and expat) finds in it, or fails with the same key.
#include <filesystem>

#include <gtest/gtest.h>

#include "EpubTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/epubBookCache.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

// An absent text as the peer prints it, "\-".
std::string escape(const std::optional<std::string>& text)
{
    return text ? test::peerEscape(*text) : "\\-";
}

std::optional<std::string> relative(const std::optional<std::string>& path, const std::string& root)
{
    if (!path || path->empty()) return std::nullopt;
    return fnd::hasPrefix(*path, root + "/") ? path->substr(root.size() + 1) : "(outside) " + *path;
}

// The book as the engine opens it, in the peer's lines.
std::string openedAsLines(const std::string& name)
{
    auto book = EMBook::initWithFilePath(name);
    epubBookCache cache(book);
    try {
        cache.load();
    } catch (const InvalidBookException& e) {
        return "error\t" + e.messageKey() + "\n";
    }
    std::string root = cache.bookPath();
    std::string out = "format\tepub\ntitle\t" + escape(book->bookName()) + "\nauthor\t" + escape(book->authorName())
        + "\ncover\t" + escape(relative(book->coverPath(), root)) + "\n";
    for (const auto& e : cache.contents()) {
        out += fnd::format("entry\t%d\t%d\t%d\t", e->index(), e->readOrder(), e->level());
        out += escape(e->number()) + "\t" + escape(e->title()) + "\t" + escape(relative(e->fileName(), root)) + "\t"
            + escape(e->startAnchor()) + "\t" + escape(e->finishAnchor()) + "\t"
            + (e->sharesFileWithOtherChapters() ? "1" : "0") + "\n";
    }
    return out;
}

class EpubCorpusTest : public test::EpubTest { };

TEST_F(EpubCorpusTest, EveryBookOpensAsTheIndependentReaderReadsIt)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::vector<fs::path> books = test::corpusBooks("epub");
    ASSERT_FALSE(books.empty());

    const std::string peer = test::sourceDir() + "/tests/peers/epub_peer.py";
    int opened = 0;
    for (const fs::path& path : books) {
        SCOPED_TRACE(path.filename().string());
        const std::string name = path.filename().string();
        fs::copy_file(path, caches() + "/" + name, fs::copy_options::overwrite_existing);
        std::string expected;
        ASSERT_EQ(
            test::run("/usr/bin/python3 " + test::shellQuote(peer) + " " + test::shellQuote(path.string()), &expected),
            0);
        std::string actual = openedAsLines(name);
        EXPECT_EQ(actual, expected);
        if (name == "moby-dick.epub") {
            EXPECT_EQ(actual, "error\tSTRING_NOTOC\n") << "its package names an NCX it lacks";
        }
        if (!fnd::hasPrefix(actual, "error")) ++opened;
        // Opened once more from its folder by a new record, it reads the same; the cover is found only by the
        // unzip, and the library keeps it in its record.
        auto withoutCover = [](const std::string& lines) {
            size_t at = lines.find("\ncover\t");
            return at == std::string::npos ? lines : lines.substr(0, at) + lines.substr(lines.find('\n', at + 1));
        };
        EXPECT_EQ(withoutCover(openedAsLines(name)), withoutCover(actual));
    }
    EXPECT_GE(opened, 7);
}

} // namespace
} // namespace lumentra
