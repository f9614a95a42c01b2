// The one-time move of the documents folder into the caches folder: nested folders, an item the caches folder
// already holds, a link to "/" and a FIFO, compared with diff -r; and the launch runs it once only.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "shell/launch/StorageMove.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string diffOutput(const fs::path& a, const fs::path& b)
{
    const std::string command = "diff -r --no-dereference '" + a.string() + "' '" + b.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class StorageMoveTest : public test::AppHomeTest { };

TEST_F(StorageMoveTest, CopiesWhatTheCachesLackLinksAsLinksAndPassesOverSpecialFiles)
{
    const fs::path documents = m_home.path() + "/docs";
    const fs::path caches = m_home.path() + "/caches";
    writeText(documents / "a.epub", "book a");
    writeText(documents / "shelf/b.fb2", "book b");
    writeText(documents / "shelf/deeper/c.epub", "book c");
    writeText(documents / "kept.epub", "the documents' copy");
    writeText(caches / "kept.epub", "the caches' copy");
    fs::create_symlink("/", documents / "root");
    ASSERT_EQ(mkfifo((documents / "pipe").c_str(), 0600), 0);

    const StorageMoveResult result = moveStorage(documents, caches);

    EXPECT_EQ(result.copied, 6) << "a.epub, root, shelf, shelf/b.fb2, shelf/deeper, shelf/deeper/c.epub";
    EXPECT_EQ(result.skipped, 1) << "the FIFO";
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(fs::is_symlink(caches / "root"));
    EXPECT_EQ(fs::read_symlink(caches / "root"), fs::path("/"));
    EXPECT_EQ(readText(caches / "kept.epub"), "the caches' copy");
    EXPECT_FALSE(fs::exists(caches / "pipe"));
    // Nothing is left under a temporary name.
    for (const auto& entry : fs::recursive_directory_iterator(caches))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    // The rest is the same, file for file and link for link.
    const std::string expected = "diff -r --no-dereference " + (documents / "kept.epub").string() + " "
        + (caches / "kept.epub").string() + "\n1c1\n< the documents' copy\n\\ No newline at end of file\n---\n"
        + "> the caches' copy\n\\ No newline at end of file\nOnly in " + documents.string() + ": pipe\n";
    EXPECT_EQ(diffOutput(documents, caches), expected);
}

// What the enumeration saw as a file may be swapped before its copy opens it: a FIFO there must fail at once (a
// blocking open would wait for a writer that never comes and stall the launch), a link must not be followed.
TEST_F(StorageMoveTest, ACopyTakesOnlyTheRegularFileItOpens)
{
    const fs::path from = m_home.path() + "/from";
    const fs::path to = m_home.path() + "/to";
    writeText(from / "book.epub", "the book");
    writeText(from / "secret", "not a book");
    ASSERT_EQ(mkfifo((from / "pipe").c_str(), 0600), 0);
    fs::create_symlink(from / "secret", from / "link");
    fs::create_directories(to);

    EXPECT_TRUE(copyRegularFile(from / "book.epub", to / "book.epub"));
    EXPECT_EQ(readText(to / "book.epub"), "the book");
    for (const char* name : { "pipe", "link", "missing" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(copyRegularFile(from / name, to / name));
        EXPECT_FALSE(fs::exists(fs::symlink_status(to / name)));
    }
}

} // namespace
} // namespace lumentra
