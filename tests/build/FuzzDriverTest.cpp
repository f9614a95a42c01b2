// The fuzz driver keeps the input that crashed a target: it writes it to a file and prints the file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Sanitizers.h"
#include "support/TestSupport.h"

using namespace lumentra;

TEST(FuzzDriver, ACrashingInputIsWrittenToTheArtifactFolderAndNamed)
{
    struct Row {
        const char* input;
    } rows[] = {
        { "abort here" },
        { "throw away" },
        { "null pointer" },
#if defined(LUMENTRA_ADDRESS_SANITIZER)
        { "overflow the buffer" },
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        test::TempDir dir;
        test::writeFile(dir.file("seed"), row.input);
        std::filesystem::create_directory(dir.file("artifacts"));
        std::string output;
        const int status = test::run(test::shellQuote(LUMENTRA_CRASHING_FUZZ_TARGET) + " --seconds=0 --artifacts="
                + test::shellQuote(dir.file("artifacts")) + " " + test::shellQuote(dir.file("seed")) + " 2>&1",
            &output);
        EXPECT_NE(status, 0);
        const std::string marker = "crashing input written to ";
        const size_t at = output.find(marker);
        ASSERT_NE(at, std::string::npos) << output;
        const std::string path = output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.file("artifacts"));
        EXPECT_EQ(test::readFile(path), row.input);
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("artifacts"))) written += entry.exists();
        EXPECT_EQ(written, 1u);
    }
}

TEST(FuzzDriver, InputsThatPassLeaveNothing)
{
    test::TempDir dir;
    test::writeFile(dir.file("seed"), "harmless");
    std::filesystem::create_directory(dir.file("artifacts"));
    // Mutations of "harmless" may turn into no crashing word within a few runs: the driver's generator is seeded.
    EXPECT_EQ(test::run(test::shellQuote(LUMENTRA_CRASHING_FUZZ_TARGET) + " --runs=50 --artifacts="
                  + test::shellQuote(dir.file("artifacts")) + " " + test::shellQuote(dir.file("seed")) + " >/dev/null"),
        0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("artifacts")));
}
