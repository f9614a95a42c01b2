/*
 * Checks Base64 encoding and decoding in the standard and the web-safe alphabet, first on fixed
 * vectors and edge cases, then on random data against Python. The helpers bytes() and text() turn
 * literals into data and optional results into strings, a failure into "<nil>", so that tables can
 * hold successes and failures alike. The buffer tests call the raw encoder and decoder, which
 * report failure as a length of 0. The comparison with Python writes its blobs to a file, runs a
 * script over it and reads the answers back in the same order, with an MD5 digest beside each.
 */
#include "util/codec/YAJL_PXBase64.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/TestSupport.h"
#include "util/codec/QVDigest.h"

using namespace lumentra;

namespace {

// A literal passed here ends at its first zero byte, since the view measures it as a C string.
fnd::Data bytes(std::string_view s)
{
    return fnd::Data(s.begin(), s.end());
}
// The marker stands for no result, so an empty result and a failure stay apart in a comparison.
std::string text(const std::optional<fnd::Data>& d)
{
    return d ? std::string(d->begin(), d->end()) : "<nil>";
}
std::string text(const std::optional<std::string>& s)
{
    return s ? *s : "<nil>";
}

} // namespace

// RFC 4648 section 10, both alphabets (the vectors hold no character where they differ). The empty input is
// refused, not encoded as nothing.
TEST(Base64Vectors, Rfc4648)
{
    struct Row {
        const char* plain;
        const char* encoded;
    } rows[] = {
        { "", "<nil>" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.plain);
        EXPECT_EQ(text(YAJL_PXBase64::stringByEncodingData(bytes(r.plain))), r.encoded);
        // With padding asked for, the web-safe form of these vectors is the same text as the
        // standard one.
        EXPECT_EQ(text(YAJL_PXBase64::stringByWebSafeEncodingData(bytes(r.plain), Padding::Yes)), r.encoded);
        // The empty row's "<nil>" marks a refusal and is no input to decode, so the empty text is
        // tried by itself.
        if (*r.plain) {
            EXPECT_EQ(text(YAJL_PXBase64::decodeString(r.encoded)), r.plain);
            EXPECT_EQ(text(YAJL_PXBase64::webSafeDecodeString(r.encoded)), r.plain);
        } else {
            EXPECT_FALSE(YAJL_PXBase64::decodeString(""));
        }
    }
}

TEST(Base64Encoding, PaddingAsAskedAndEveryEntryPointAgrees)
{
    EXPECT_EQ(text(YAJL_PXBase64::stringByEncodingBytes("abc", 3)), "YWJj");
    EXPECT_EQ(text(YAJL_PXBase64::stringByEncodingBytes("ab", 2)), "YWI=");
    EXPECT_EQ(text(YAJL_PXBase64::stringByEncodingBytes("a", 1)), "YQ==");
    EXPECT_EQ(text(YAJL_PXBase64::stringByWebSafeEncodingBytes("ab", 2, Padding::No)), "YWI");
    EXPECT_EQ(text(YAJL_PXBase64::stringByWebSafeEncodingBytes("a", 1, Padding::No)), "YQ");
    EXPECT_EQ(text(YAJL_PXBase64::encodeData(bytes("abc"))), "YWJj");
    // The bits of FB FF fall into the groups 62, 63 and 60. The first two are where the alphabets
    // differ: "-_8=" here and "+/8=" in the standard one below.
    EXPECT_EQ(text(YAJL_PXBase64::webSafeEncodeData(bytes("\xfb\xff"), Padding::Yes)), "-_8=");
    EXPECT_EQ(text(YAJL_PXBase64::encodeBytes("\xfb\xff", 2)), "+/8=");
    // No bytes give no text, whether they come as empty data or as a null pointer with length 0.
    EXPECT_FALSE(YAJL_PXBase64::encodeData({}));
    EXPECT_FALSE(YAJL_PXBase64::webSafeEncodeBytes(nullptr, 0, Padding::No));
}

TEST(Base64Decoding, EdgeCases)
{
    enum Alphabet { Standard, WebSafe };
    // A last group must leave zero bits over. "YQ==" is 24 and 16, or 011000 010000: eight bits
    // make "a" and the four left are zero. In "YW==" the second value is 22, 010110, which leaves
    // 0110, so it fails. "YWK=" fails in the same way on its last two bits.
    struct Row {
        Alphabet alphabet;
        // A std::string with its length given where needed, as some rows have a zero byte in the
        // middle.
        std::string input;
        const char* expected; // "<nil>" for a failure
    } rows[] = {
        { Standard, "YWJj", "abc" }, { Standard, "Y W\nJ\r\nj", "abc" }, { Standard, "\tYWJj\v\f ", "abc" },
        { Standard, "YWI", "<nil>" }, // padding required
        { WebSafe, "YWI", "ab" }, { WebSafe, "YWI=", "ab" }, { WebSafe, "YQ", "a" },
        { WebSafe, "Y", "<nil>" }, // one character cannot make a byte
        { Standard, "YQ==", "a" }, { Standard, "YQ=", "<nil>" }, // the second pad is missing
        { Standard, "Y===", "<nil>" }, // a pad after one character
        { Standard, "====", "<nil>" }, { Standard, "YWJj=", "<nil>" },
        { Standard, "YW==", "<nil>" }, // left-over bits that are not zero
        { Standard, "YR==", "<nil>" }, { Standard, "YWK=", "<nil>" },
        { Standard, "YQ= =", "a" }, // white space between the pads
        { Standard, "YQ==X", "<nil>" }, // a non-blank after the padding
        { Standard, "YWI=X", "<nil>" }, { Standard, "YQ==  \n", "a" },
        { Standard, std::string("YQ==\0garbage", 12), "a" }, // a zero byte ends the input
        { Standard, std::string("YWJj\0!!", 7), "abc" }, { Standard, std::string("YQ=\0=", 5), "<nil>" },
        { WebSafe, "YW-_", "a\x6f\xbf" }, { WebSafe, "YW+/", "<nil>" }, // standard characters in web-safe input
        { Standard, "YW-_", "<nil>" }, // and the other way round
        { Standard, "YW*j", "<nil>" }, { Standard, "    ", "<nil>" }, // nothing decoded at all
        { Standard, "", "<nil>" }, { Standard, "YWJj\xc2\xa0", "<nil>" }, // a non-ASCII text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.alphabet == Standard ? "standard " : "web-safe ") + r.input);
        auto decoded = r.alphabet == Standard ? YAJL_PXBase64::decodeString(r.input)
                                              : YAJL_PXBase64::webSafeDecodeString(r.input);
        EXPECT_EQ(text(decoded), r.expected);
        // The byte forms get a pointer and a length and have to give the same results as the text
        // forms.
        auto fromBytes = r.alphabet == Standard ? YAJL_PXBase64::decodeBytes(r.input.data(), r.input.size())
                                                : YAJL_PXBase64::webSafeDecodeBytes(r.input.data(), r.input.size());
        // The row with the non-ASCII text is refused by the text forms for not being ASCII, a rule
        // that the byte forms do not share, so their result is not compared.
        if (r.input.find('\xc2') == std::string::npos) {
            EXPECT_EQ(text(fromBytes), r.expected);
        }
    }
}

// The byte forms also skip 160 and 255 as blanks; the text forms never see them (they are not ASCII).
TEST(Base64Decoding, ByteFormsSkipTheTwoHighBlanks)
{
    fnd::Data input = bytes("YW\xa0Jj\xff");
    EXPECT_EQ(text(YAJL_PXBase64::decodeData(input)), "abc");
    EXPECT_EQ(text(YAJL_PXBase64::webSafeDecodeData(input)), "abc");
    // The same high blank that the byte forms skip makes the text form refuse the whole input.
    EXPECT_FALSE(YAJL_PXBase64::decodeString("YW\xa0Jj"));
}

TEST(Base64Buffers, TooSmallDestinationFailsInsteadOfOverrunning)
{
    uint8_t out[3] = {};
    const auto* in = reinterpret_cast<const uint8_t*>("YWJjYWJj");
    // Eight characters decode to six bytes and the buffer holds three. The result is 0, not the
    // three bytes that would have fitted.
    EXPECT_EQ(YAJL_PXBase64::baseDecode(in, 8, out, sizeof out, YAJL_PXBase64::kStandardAlphabet, Padding::Yes), 0u);
    uint8_t encoded[3] = {};
    // Three bytes encode to four characters, one more than the buffer holds.
    EXPECT_EQ(YAJL_PXBase64::baseEncode(reinterpret_cast<const uint8_t*>("abc"), 3, encoded, sizeof encoded,
                  YAJL_PXBase64::kStandardAlphabet, Padding::Yes),
        0u);
}

// Random data of 1 to 1000 bytes against Python's base64 and hashlib, both alphabets, padded and not.
TEST(Base64Peer, RandomDataMatchesPython)
{
    // The seed is fixed, so a failing blob comes back on the next run.
    std::mt19937 rng(20240917);
    std::vector<fnd::Data> blobs;
    // Steps of 1 to 7 keep the lengths from falling on one remainder by three, so the padding
    // varies.
    for (size_t length = 1; length <= 1000; length += 1 + rng() % 7) {
        fnd::Data blob(length);
        for (auto& b : blob) b = static_cast<uint8_t>(rng());
        blobs.push_back(std::move(blob));
    }
    std::ostringstream hex;
    for (const auto& blob : blobs) {
        // Two digits a byte, the high half first, and a line for each blob: 0xAF is written as
        // "af".
        for (uint8_t b : blob) hex << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
        hex << '\n';
    }
    test::TempDir dir;
    test::writeFile(dir.file("blobs.txt"), hex.str());
    std::string out;
    // Without the script's answers there is nothing to compare, so a failure ends the test here.
    ASSERT_EQ(test::run("/usr/bin/python3 " + test::shellQuote(test::sourceDir() + "/tests/peers/codec_peer.py") + " "
                      + test::shellQuote(dir.file("blobs.txt")),
                  &out),
        0);
    std::istringstream lines(out);
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.size());
        std::string standard, padded, unpadded, md5;
        // A line holds the standard, the padded web-safe and the unpadded web-safe text, then the
        // MD5 digest, parted by tabs. They have to be read in this order, and a missing line ends
        // the test.
        ASSERT_TRUE(std::getline(lines, standard, '\t') && std::getline(lines, padded, '\t')
            && std::getline(lines, unpadded, '\t') && std::getline(lines, md5));
        EXPECT_EQ(text(YAJL_PXBase64::stringByEncodingData(blob)), standard);
        EXPECT_EQ(text(YAJL_PXBase64::stringByWebSafeEncodingData(blob, Padding::Yes)), padded);
        EXPECT_EQ(text(YAJL_PXBase64::stringByWebSafeEncodingData(blob, Padding::No)), unpadded);
        // Python's own text is decoded here, not the encoder's, so an error shared by the encoder
        // and the decoder cannot cancel out.
        EXPECT_EQ(YAJL_PXBase64::decodeString(standard), blob);
        EXPECT_EQ(YAJL_PXBase64::webSafeDecodeString(padded), blob);
        EXPECT_EQ(YAJL_PXBase64::webSafeDecodeString(unpadded), blob);
        EXPECT_EQ(QVDigest::md5fromData(blob), md5);
    }
}
