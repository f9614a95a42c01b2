#include "util/codec/QVDigest.h"

#include <gtest/gtest.h>

using namespace lumentra;

// RFC 1321 appendix A.5, in the upper-case form the device identifier is sent in.
TEST(QVDigestVectors, Rfc1321)
{
    struct Row {
        const char* text;
        const char* digest;
    } rows[] = {
        { "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "a", "0CC175B9C0F1B6A831C399E269772661" },
        { "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest", "F96B697D7CB7938D525A2F31AAF161D0" },
        { "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string text = r.text;
        EXPECT_EQ(QVDigest::md5sum(text), r.digest);
        EXPECT_EQ(QVDigest::md5fromData(fnd::Data(text.begin(), text.end())), r.digest);
    }
}

// The text form stops at the first zero byte; the buffer form takes every byte.
TEST(QVDigestText, EndsAtTheFirstZeroByte)
{
    std::string withZero("abc\0def", 7);
    EXPECT_EQ(QVDigest::md5sum(withZero), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_NE(QVDigest::md5fromData(fnd::Data(withZero.begin(), withZero.end())), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(QVDigest::md5sum("\xd0\x96"), QVDigest::md5fromData({ 0xd0, 0x96 }));
}
