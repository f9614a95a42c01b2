// Inputs that once crashed a fuzz target or a parser under it. Each is replayed through its target, built with
// the replay driver as ctest builds it, and must now end cleanly: the target's own checks pass and no sanitizer
// speaks.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace lumentra {
namespace {

using test::shellQuote;

TEST(FuzzCrashers, EveryInputThatOnceCrashedNowEndsCleanly)
{
    const char* build = std::getenv("LUMENTRA_BUILD_DIR");
    ASSERT_TRUE(build) << "LUMENTRA_BUILD_DIR is not set";
    const struct {
        const char* target;
        const char* input; // under fuzz/crashers/TARGET/
        const char* what;
    } rows[] = {
        { "propertylist", "key-in-header.bin",
            "a dictionary key placed in the header, holding NUL: libplist's assertion aborted the process" },
        { "propertylist", "doubling-chain.bplist",
            "thirty arrays, each naming the next twice: writing the 2^31 values back never ended" },
        { "image", "huge-screen.gif",
            "a GIF screen of 62451 pixels square around a frame of 3: every blank row was summed pixel by pixel" },
        { "edam_reply", "unknown-field-type.bin",
            "a field type byte of 110 in the note service's reply: Thrift's reader made it a type that names nothing" },
        { "edam_reply", "unnamed-error-code.bin",
            "an error code the definition does not name: the stub made it an enumeration value out of range" },
        { "facebook", "login-cancel-with-error-code",
            "a login dialog's cancel address with an error code: the session never heard how the login ended" },
        { "store_catalog", "repeated-item-id.bplist",
            "a store reply with an item id twice: a category kept listing the item the second record replaced" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.target) + "/" + row.input + ": " + row.what);
        const std::string input = test::sourceDir() + "/fuzz/crashers/" + row.target + "/" + row.input;
        std::string printed;
        const int status = test::run(
            shellQuote(std::string(build) + "/fuzz/fuzz_" + row.target) + " --runs=0 " + shellQuote(input) + " 2>&1",
            &printed);
        EXPECT_EQ(status, 0) << printed;
        EXPECT_NE(printed.find("1 seeds, 0 mutated runs, no crash"), std::string::npos) << printed;
    }
}

} // namespace
} // namespace lumentra
