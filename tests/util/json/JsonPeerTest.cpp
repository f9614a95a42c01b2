// Round trips with Python's json: each facility reads what json.dumps writes (with and without ensure_ascii),
// and json.loads reads back what each writer writes, compared under the facility's number rules.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/json/jsoncodec/JCSerializer.h"
#include "util/json/jsoncodec/JSONDecoder.h"
#include "util/json/trace/TRJSON.h"
#include "util/json/yajl/YAJL.h"

using namespace lumentra;

namespace {

// Start of the command line for both modes of the script; the path is quoted so that a space in
// the source directory does not split it.
std::string peer()
{
    return "/usr/bin/python3 " + test::shellQuote(test::sourceDir() + "/tests/peers/json_peer.py");
}

// The seed, profile and depth pick the tree, and check() is given the same three, so Python can
// rebuild it for comparison. The ascii flag changes only how the text is spelled, which is why
// check() does not take it.
std::string generate(int seed, const char* profile, bool ascii, unsigned depth)
{
    std::string out;
    int status = test::run(
        peer() + " generate " + std::to_string(seed) + " " + profile + (ascii ? " 1 " : " 0 ") + std::to_string(depth),
        &out);
    EXPECT_EQ(status, 0);
    return out;
}

// Empty when Python reads `text` back as the seeded tree; else the first difference.
std::string check(int seed, const char* profile, unsigned depth, const std::string& text)
{
    test::TempDir dir;
    // The text travels in a file, so its quotes and escapes never pass through the shell.
    test::writeFile(dir.file("out.json"), text);
    std::string out;
    // Standard error is merged into the output, so a Python traceback becomes part of the reported
    // difference.
    int status = test::run(peer() + " check " + std::to_string(seed) + " " + profile + " " + std::to_string(depth) + " "
            + test::shellQuote(dir.file("out.json")) + " 2>&1",
        &out);
    // A failure that printed nothing still returns its exit status, since an empty string would
    // count as success.
    return status == 0 ? "" : out.empty() ? "exit " + std::to_string(status) : out;
}

// One generated document: the seed of its tree, and whether non-ASCII characters arrive as escapes
// or as raw UTF-8.
struct PeerRun {
    int seed;
    bool ascii;
};
// Seed 1 appears in both spellings, so the same tree is read once from raw UTF-8 and once from
// escapes.
const PeerRun kRuns[] = { { 1, false }, { 1, true }, { 2, false }, { 3, true } };

} // namespace

// yajl's generator stops at 127 open containers, so the yajl round trip nests no deeper; the reading side is
// taken to 512 below.
TEST(JsonPeerYajl, ReadsPythonAndPythonReadsItBack)
{
    const unsigned depth = 127;
    for (const PeerRun& run : kRuns) {
        SCOPED_TRACE(std::to_string(run.seed) + (run.ascii ? " ascii" : " utf-8"));
        std::string text = generate(run.seed, "yajl", run.ascii, depth);
        std::optional<fnd::Error> error;
        std::optional<fnd::Value> value = yajl_JSON(fnd::Value(text), &error);
        // A value alone is not enough here: an error reported beside it also fails the run.
        ASSERT_TRUE(value && !error) << (error ? error->localizedDescription() : "no root");
        EXPECT_EQ(check(run.seed, "yajl", depth, yajl_JSONString(*value)), "");
        // Tab indentation may change the layout but not the tree, so the same seed still has to
        // match.
        EXPECT_EQ(check(run.seed, "yajl", depth, yajl_JSONStringWithOptions(*value, GenBeautify, "\t")), "");
    }
    // Read only, because the generator could not write this depth back.
    std::string deep = generate(4, "yajl", false, 512);
    std::optional<fnd::Error> error;
    EXPECT_TRUE(yajl_JSON(fnd::Value(deep), &error));
    EXPECT_FALSE(error);
}

TEST(JsonPeerJsonCodec, ReadsPythonAndPythonReadsItBack)
{
    const unsigned depth = 512;
    for (const PeerRun& run : kRuns) {
        SCOPED_TRACE(std::to_string(run.seed) + (run.ascii ? " ascii" : " utf-8"));
        std::string text = generate(run.seed, "jsoncodec", run.ascii, depth);
        JSONDecoder decoder;
        std::optional<fnd::Error> error;
        std::optional<fnd::Value> value = decoder.objectWithUTF8String(text.data(), text.size(), &error);
        ASSERT_TRUE(value) << error->localizedDescription();
        std::optional<fnd::Value> mutableValue = decoder.mutableObjectWithUTF8String(text.data(), text.size(), &error);
        ASSERT_TRUE(mutableValue);
        // The same text decoded both ways must compare equal, so equality looks at content and not
        // at mutability.
        EXPECT_EQ(*value, *mutableValue);
        // Compact output, ASCII escapes, and indentation with escaped slashes: three spellings
        // that Python must read as one tree.
        for (unsigned options :
            { 0u, unsigned(JCWriteFlagAsciiOnly), unsigned(JCWriteFlagIndent | JCWriteFlagEscapeSlash) }) {
            SCOPED_TRACE(options);
            std::optional<fnd::Value> written
                = JCSerializer::serializeObject(*value, options, JCOutputAsString, {}, nullptr, nullptr, &error);
            ASSERT_TRUE(written) << error->localizedDescription();
            EXPECT_EQ(check(run.seed, "jsoncodec", depth, written->asString()), "");
        }
    }
}

TEST(JsonPeerTrace, ReadsPythonAndPythonReadsItBack)
{
    const unsigned depth = 512;
    for (const PeerRun& run : kRuns) {
        SCOPED_TRACE(std::to_string(run.seed) + (run.ascii ? " ascii" : " utf-8"));
        std::string text = generate(run.seed, "trace", run.ascii, depth);
        TRJSON json;
        std::optional<fnd::Error> error;
        std::optional<fnd::Value> value = json.objectWithString(text, &error);
        ASSERT_TRUE(value) << error->localizedDescription();
        std::optional<std::string> written = json.stringWithObject(*value, &error);
        ASSERT_TRUE(written) << error->localizedDescription();
        EXPECT_EQ(check(run.seed, "trace", depth, *written), "");
        // The same writer is switched to indented, sorted output after its compact pass; neither
        // layout nor key order may alter what Python reads.
        json.setHumanReadable(true);
        json.setSortKeys(true);
        written = json.stringWithObject(*value, &error);
        ASSERT_TRUE(written);
        EXPECT_EQ(check(run.seed, "trace", depth, *written), "");
    }
}
