// The start-up sweep of what writers killed part-way in an earlier run left: each writer's temporary files go,
// those of a writer still running (this process, or a fresh one of another live process) stay, and so do the
// files they were writing, other names, links and whatever a link leads to.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Text.h"
#include "shell/launch/LeftoverFiles.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class LeftoverFilesTest : public test::AppHomeTest { };

TEST_F(LeftoverFilesTest, TheStartRemovesEachWritersLeftoversAndNothingElse)
{
    // No process has this number: the kernel gives none past 4194304.
    const std::string gone = "999999999";
    const std::string self = std::to_string(::getpid());
    const std::string live = std::to_string(::getppid());
    struct Row {
        std::string path; // under the home
        bool stays;
    } rows[] = {
        { "Library/.device-identifier." + gone + ".tmp", false },
        { "Library/Caches/Beacon/.beaconCache_session_K_1.archive." + gone + ".3.tmp", false },
        { "Library/Outbox/.20240101-101010-ab12.eml." + gone + ".1.tmp", false },
        { "Library/Outbox/20240101-101010-ab12/.page.png." + gone + ".2.tmp", false },
        { "Library/.Keychain.plist." + gone + ".9f3c2a.tmp", false },

        { "Library/.device-identifier", true },
        { "Library/.device-identifier." + self + ".tmp", true },
        { "Library/.device-identifier." + live + ".tmp", true },
        { "Library/Caches/Beacon/beaconCache_session_K_1.archive", true },
        { "Library/Caches/Beacon/.beaconCache_session_K_1.archive." + self + ".4.tmp", true },
        { "Library/Outbox/20240101-101010-ab12.eml", true },
        { "Library/Outbox/20240101-101010-ab12/page.png", true },
        { "Library/Keychain.plist", true },
        { "Library/.Keychain.plist." + live + ".77aa.tmp", true },
        // Another writer's pattern in a swept folder, and a swept pattern in another folder.
        { "Library/.other.plist." + gone + ".tmp", true },
        { "Library/Preferences/.device-identifier." + gone + ".tmp", true },
    };
    const std::string home = fnd::AppHome::root() + "/";
    for (const Row& row : rows) test::writeFile(home + row.path, "x");
    // Links of the patterns, and a folder in the outbox that is a link to one outside it.
    test::writeFile(home + "Documents/kept.txt", "the user's");
    test::writeFile(home + "Documents/outside/.note.txt." + gone + ".1.tmp", "the user's");
    fs::create_symlink(home + "Documents/kept.txt", home + "Library/.device-identifier.999999998.tmp");
    fs::create_symlink(home + "Documents/kept.txt", home + "Library/.Keychain.plist." + gone + ".ab.tmp");
    fs::create_symlink(home + "Documents/kept.txt", home + "Library/Outbox/.linked.eml." + gone + ".5.tmp");
    fs::create_symlink(home + "Documents/outside", home + "Library/Outbox/20240101-111111-cd34");

    removeLeftoversOfEndedWriters();

    for (const Row& row : rows) EXPECT_EQ(fs::exists(home + row.path), row.stays) << row.path;
    EXPECT_TRUE(fs::is_symlink(home + "Library/.device-identifier.999999998.tmp"));
    EXPECT_TRUE(fs::is_symlink(home + "Library/.Keychain.plist." + gone + ".ab.tmp"));
    EXPECT_TRUE(fs::is_symlink(home + "Library/Outbox/.linked.eml." + gone + ".5.tmp"));
    EXPECT_EQ(test::readFile(home + "Documents/kept.txt"), "the user's");
    EXPECT_TRUE(fs::exists(home + "Documents/outside/.note.txt." + gone + ".1.tmp"));
}

} // namespace
} // namespace lumentra
