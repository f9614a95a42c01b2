/*
 * Checks that an InputStream over memory and one over a file behave alike: no bytes before open,
 * then the content in order, then zero at the end. One table runs both sources, with and without
 * content, through a helper that reads in small steps. A second test covers a file that cannot be
 * opened.
 */
#include "foundation/InputStream.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra::fnd;

namespace {

// Reads the whole stream `step` bytes at a time.
std::string readAll(InputStream& stream, size_t step)
{
    std::string text;
    std::vector<uint8_t> buffer(step);
    for (;;) {
        ptrdiff_t count = stream.read(buffer.data(), buffer.size());
        EXPECT_GE(count, 0);
        // Zero is the end and a negative count an error. Both leave the loop, so a failing stream
        // cannot keep it running.
        if (count <= 0) return text;
        // Takes only the bytes just read, as the rest of the buffer is left over from earlier. The
        // 35 bytes of content in steps of 4 cannot end on a full buffer.
        text.append(buffer.begin(), buffer.begin() + count);
    }
}

TEST(InputStreams, GiveTheirBytesInOrderOnceOpenAndNothingBefore)
{
    lumentra::test::TempDir dir;
    const std::string content = "The harbour at dawn, and the sails.";
    lumentra::test::writeFile(dir.file("picture"), content);
    lumentra::test::writeFile(dir.file("empty"), "");
    struct Row {
        const char* name;
        std::shared_ptr<InputStream> stream;
        std::string expected;
    } rows[] = {
        { "memory", InputStream::withData(Data(content.begin(), content.end())), content },
        { "empty memory", InputStream::withData({}), "" },
        { "file", InputStream::withFileAtPath(dir.file("picture")), content },
        { "empty file", InputStream::withFileAtPath(dir.file("empty")), "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t byte = 0;
        // Reading before open gives zero, the same as the end, and not an error.
        EXPECT_EQ(row.stream->read(&byte, 1), 0);
        ASSERT_TRUE(row.stream->open());
        EXPECT_EQ(readAll(*row.stream, 4), row.expected);
        // The end is stable: another read after it still gives zero.
        EXPECT_EQ(row.stream->read(&byte, 1), 0);
        row.stream->close();
    }
}

TEST(InputStreams, AFileThatCannotBeReadDoesNotOpen)
{
    auto stream = InputStream::withFileAtPath("/nonexistent/picture.jpg");
    EXPECT_FALSE(stream->open());
    uint8_t byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), 0);
}

} // namespace
