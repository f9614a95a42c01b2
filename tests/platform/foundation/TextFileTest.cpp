// Text files read in the encoding their first bytes announce, and refused in any other.
#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "foundation/TextFile.h"

namespace lumentra::fnd {
namespace {

// An empty optional in text means the bytes are refused, which differs from an empty file, read as
// an empty string.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::optional<std::u16string> text;
};

TEST(TextFileDecoding, TheByteOrderMarkOrUtf8DecidesAndAnythingElseIsRefused)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside the UTF-16 rows; a plain literal would end at the
    // first one. In the pair row 3D D8 00 DE is read as D83D DE00, which makes U+1F600. The
    // windows-1251 row has no mark and is not valid UTF-8, and no older code page is tried.
    const DecodeCase cases[] = {
        { "empty", "", u"" },
        { "UTF-8 without mark", "a < b \xD0\xB6", u"a < b \u0436" },
        { "UTF-8 mark removed", "\xEF\xBB\xBFok", u"ok" },
        { "UTF-16LE", "\xFF\xFEh\0i\0\x36\x04"s, u"hi\u0436" },
        { "UTF-16BE", "\xFE\xFF\0h\0i\x04\x36"s, u"hi\u0436" },
        { "UTF-16LE pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, u"\U0001F600" },
        { "UTF-16 odd length", "\xFF\xFEh\0i"s, std::nullopt },
        { "UTF-16 lone high surrogate", "\xFF\xFE\x3D\xD8h\0"s, std::nullopt },
        { "UTF-16 lone low surrogate", "\xFE\xFF\xDE\x00"s, std::nullopt },
        { "windows-1251", "\xEF\xF0\xE8\xE2\xE5\xF2", std::nullopt },
        { "UTF-8 mark before bad bytes", "\xEF\xBB\xBF\xC3", std::nullopt },
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextDetectingEncoding(c.bytes), c.text);
    }
}

TEST(TextFileDecoding, AMissingFileReadsAsNothing)
{
    EXPECT_EQ(stringWithContentsOfFile("/nonexistent/lumentra/file.txt"), std::nullopt);
}

} // namespace
} // namespace lumentra::fnd
