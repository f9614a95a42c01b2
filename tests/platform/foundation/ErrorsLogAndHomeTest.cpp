// Exceptions and error objects as callers catch and show them, the log's level filter, and the app home's
// folders.
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::TempDir;
namespace fs = std::filesystem;

TEST(Exception, CarriesNameReasonAndUserInfoAndIsCaughtAsAStandardException)
{
    try {
        throw Exception(NSInvalidArgumentException, "bad index", Value::dictionary({ { "index", Value::integer(3) } }));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad index");
        // Catching by reference keeps the thrown object whole, so the cast can reach the name and
        // user info that std::exception lacks.
        const auto* named = dynamic_cast<const Exception*>(&e);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->name(), "NSInvalidArgumentException");
        EXPECT_EQ(named->reason(), "bad index");
        EXPECT_EQ(named->userInfo().get("index").asInt(), 3);
    }
}

TEST(Error, DescribesItselfFromItsUserInfoOrItsDomainAndCode)
{
    // With no user info, the text is built from the domain and the code.
    Error plain("WikiRequest", 404);
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (WikiRequest error 404.)");
    EXPECT_FALSE(plain.underlyingError());

    // A description in the user info replaces the built text, and the longer description() quotes
    // it after the domain and code.
    Error described("YAJLErrorDomain", -1, Value::dictionary({ { NSLocalizedDescriptionKey, "unexpected token" } }));
    EXPECT_EQ(described.localizedDescription(), "unexpected token");
    EXPECT_EQ(described.description(), "Error Domain=YAJLErrorDomain Code=-1 \"unexpected token\"");

    // An error carried inside another's user info comes back whole.
    Error outer("Outer", 1, Value::dictionary({ { NSUnderlyingErrorKey, described.toValue() } }));
    std::optional<Error> inner = outer.underlyingError();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->domain(), "YAJLErrorDomain");
    EXPECT_EQ(inner->code(), -1);
    EXPECT_EQ(inner->localizedDescription(), "unexpected token");
    // A value that does not hold an error gives an empty optional.
    EXPECT_FALSE(Error::fromValue(Value("not an error")));
}

TEST(Log, WritesOnlyMessagesAtOrAboveTheLevel)
{
    // The level holds for the whole process, so it is put back after the last row.
    const LogLevel saved = logLevel();
    // Every row sends the same messages, and the output keeps the order of the calls, which is why
    // "warning 4" comes before "error 3". At level Warning the debug and info lines drop out and
    // these two remain.
    struct Row {
        LogLevel level;
        const char* expected;
    } rows[] = {
        { LogLevel::Debug, "lumentra: debug 1\nlumentra: info 2\nlumentra: warning 4\nlumentra: error 3\n" },
        { LogLevel::Info, "lumentra: info 2\nlumentra: warning 4\nlumentra: error 3\n" },
        { LogLevel::Warning, "lumentra: warning 4\nlumentra: error 3\n" },
        { LogLevel::Error, "lumentra: error 3\n" },
        { LogLevel::Off, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.level));
        setLogLevel(row.level);
        // Capture begins after the level is set and ends before the comparison, so the expected
        // text covers this row's messages alone.
        testing::internal::CaptureStderr();
        log(LogLevel::Debug, "debug 1");
        logf(LogLevel::Info, "info %d", 2);
        log(LogLevel::Warning, "warning 4");
        logf(LogLevel::Error, "error %s", "3");
        // Off is a setting for the filter, not a level to write at. This message must stay out in
        // every row, even when the filter is Off too and a plain "at or above" comparison would
        // let it through.
        log(LogLevel::Off, "never written");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected);
    }
    setLogLevel(saved);
}

// Without LUMENTRA_LOG the terminal shows warnings and errors only; informational lines are asked for.
TEST(Log, TheEnvironmentNamesTheLowestLevelWrittenAndWarningsAreTheDefault)
{
    // The text is passed in directly, so the test does not touch the environment. An unset, an
    // empty and an unknown value all give Warning.
    const struct {
        const char* value;
        LogLevel level;
    } rows[] = {
        { nullptr, LogLevel::Warning },
        { "", LogLevel::Warning },
        { "verbose", LogLevel::Warning },
        { "debug", LogLevel::Debug },
        { "info", LogLevel::Info },
        { "warning", LogLevel::Warning },
        { "error", LogLevel::Error },
        { "off", LogLevel::Off },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        EXPECT_EQ(logLevelNamed(row.value), row.level);
    }
}

TEST(AppHome, LaysOutTheDeviceFoldersUnderTheRootItIsGiven)
{
    TempDir dir;
    // Read before the root changes: the number must grow with setRoot, so code that remembers it
    // can tell that paths it kept are out of date.
    const uint64_t before = AppHome::generation();
    AppHome::setRoot(dir.path() + "/home/");
    EXPECT_GT(AppHome::generation(), before);
    const std::string root = dir.path() + "/home";
    EXPECT_EQ(AppHome::root(), root);
    // The path functions are called while this table is filled, so the folders should exist before
    // the loop looks at them.
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        { AppHome::documentsPath(), root + "/Documents" },
        { AppHome::libraryPath(), root + "/Library" },
        { AppHome::cachesPath(), root + "/Library/Caches" },
        { AppHome::preferencesPath(), root + "/Library/Preferences" },
        { AppHome::temporaryPath(), root + "/tmp" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.path, row.expected);
        EXPECT_TRUE(fs::is_directory(row.path));
    }
    // A folder removed while the process runs is made again when it is next asked for.
    fs::remove_all(root + "/Library");
    // Library itself was removed along with Caches, so this call has to make both levels again,
    // although the same path was handed out earlier.
    EXPECT_TRUE(fs::is_directory(AppHome::cachesPath()));
}
