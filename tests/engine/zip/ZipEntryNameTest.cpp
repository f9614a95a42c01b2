/*
 * Checks how a name's stored bytes become a relative path in UTF-8, a folder flag and a verdict on
 * whether the name may be used, with one table row for each kind of name.
 */
#include "engine/zip/ZipEntryName.h"

#include <gtest/gtest.h>

namespace lumentra {
namespace {

// The stored bytes, followed by the three results expected from decoding them.
struct NameCase {
    std::string stored;
    std::string relativePath;
    bool isDirectory;
    bool isSafe;
};

TEST(ZipEntryName, DecodesSeparatorsAndRefusesNamesThatLeaveTheFolder)
{
    // The explicit length 13 keeps the NUL inside the string; decoding then ends there. The bytes
    // 80 and 94 are not valid UTF-8 and are read as code page 437, giving Ç and ö.
    const NameCase cases[] = {
        { "a.txt", "a.txt", false, true },
        { "OEBPS\\text\\ch1.html", "OEBPS/text/ch1.html", false, true },
        { "OEBPS/text\\ch1.html", "OEBPS/text/ch1.html", false, true },
        { "images/", "images", true, true },
        { "images\\", "images", true, true },
        { "./a//b", "a/b", false, true },
        { "./", "", true, true },
        { "...", "...", false, true },
        { "..a/b..", "..a/b..", false, true },
        { "../evil.txt", "../evil.txt", false, false },
        { "..\\evil.txt", "../evil.txt", false, false },
        { "a/../../evil.txt", "a/../../evil.txt", false, false },
        { "a/..", "a/..", false, false },
        { "/etc/passwd", "etc/passwd", false, false },
        { "\\etc\\passwd", "etc/passwd", false, false },
        { "", "", false, false },
        { ".", "", false, false },
        { std::string("a.txt\0../../x", 13), "a.txt", false, true },
        { "\x80t\x94.txt", "\xC3\x87t\xC3\xB6.txt", false, true },
        { "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0.xhtml", "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0.xhtml", false,
            true },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("stored name: " + c.stored);
        ZipEntryName name = ZipEntryName::decode(c.stored);
        // The path is compared for refused names too: "/etc/passwd" loses its slash but stays
        // refused.
        EXPECT_EQ(name.relativePath, c.relativePath);
        EXPECT_EQ(name.isDirectory, c.isDirectory);
        EXPECT_EQ(name.isSafe, c.isSafe);
    }
}

} // namespace
} // namespace lumentra
