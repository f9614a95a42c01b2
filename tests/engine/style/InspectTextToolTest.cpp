// lumentra-tool inspect BOOK --text: every chapter of the book with the maximal runs of its styled text and its
// pictures' margins. The runs of israelsailing.epub's copyright page and chapter 2 must be the reviewed ones of the
// style golden files, on a phone at scale 1 (the defaults) and on a pad at scale 2 (--pad --scale 2 --page).
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra::test;

namespace {

// Compares the tool's chapters with the golden dumps: the same runs (the dump's "text" aside) and pictures, numbers
// to the golden files' six digits. Prints "ok" or the first difference.
const char* const kCompare = R"(
import json, sys
out, label, golden_dir = sys.argv[1], sys.argv[2], sys.argv[3]
d = json.load(open(out))
files = [e["file"] for e in d["contents"]]
assert len(d["chapters"]) == len(files), (len(d["chapters"]), len(files))

def same(a, b, where):
    if isinstance(a, dict):
        assert isinstance(b, dict) and sorted(a) == sorted(b), (where, a, b)
        for k in a: same(a[k], b[k], where + "." + k)
    elif isinstance(a, list):
        assert isinstance(b, list) and len(a) == len(b), (where, a, b)
        for i, (x, y) in enumerate(zip(a, b)): same(x, y, "%s[%d]" % (where, i))
    elif isinstance(a, float) or isinstance(b, float):
        assert abs(a - b) <= 1e-5 * max(1, abs(a)), (where, a, b)
    else:
        assert a == b, (where, a, b)

for name, file in (("israelsailing-copyright", "OEBPS/copyright.xhtml"),
                   ("israelsailing-chapter2", "OEBPS/chapter2.xhtml")):
    golden = json.load(open("%s/%s-%s.json" % (golden_dir, name, label)))
    chapter = d["chapters"][files.index(file)]
    runs = [{k: v for k, v in r.items() if k != "text"} for r in golden["runs"]]
    same(runs, chapter["runs"], name + ".runs")
    same([i["margins"] for i in golden["images"]], [i["margins"] for i in chapter["images"]], name + ".margins")
print("ok")
)";

} // namespace

TEST(InspectTextTool, RunsOfRealChaptersEqualTheReviewedDumpsOnAPhoneAndAPad)
{
    LUMENTRA_REQUIRE_CORPUS();
    const struct {
        const char* label;
        const char* flags;
    } devices[] = {
        { "phone-1x", "" },
        { "pad-2x", " --pad --scale 2 --page 1536x2048" },
    };
    TempDir scratch;
    writeFile(scratch.file("compare.py"), kCompare);
    for (const auto& device : devices) {
        SCOPED_TRACE(device.label);
        const std::string out = scratch.file(std::string(device.label) + ".json");
        // The shell reports a crash as 128 + the signal.
        ASSERT_EQ(
            run(shellQuote(LUMENTRA_TOOL_PATH) + " inspect " + shellQuote(corpusDir() + "/epub/israelsailing.epub")
                + " --text" + device.flags + " >" + shellQuote(out)),
            0);
        std::string result;
        run("/usr/bin/python3 " + shellQuote(scratch.file("compare.py")) + " " + shellQuote(out) + " " + device.label
                + " " + shellQuote(sourceDir() + "/tests/engine/style/golden") + " 2>&1",
            &result);
        EXPECT_EQ(result, "ok\n");
    }
}

TEST(InspectTextTool, BadDeviceFlagsAreAUsageError)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string book = shellQuote(corpusDir() + "/epub/israelsailing.epub");
    for (const char* flags : { " --scale 0", " --scale x", " --page 320", " --page 0x480", " --scale" }) {
        SCOPED_TRACE(flags);
        std::string out;
        EXPECT_EQ(
            run(shellQuote(LUMENTRA_TOOL_PATH) + " inspect " + book + " --text" + flags + " 2>/dev/null", &out), 64);
        EXPECT_EQ(out, "");
    }
}
