// Files of the user's that cannot be read at start-up (here the library file and the preferences, cut short) are
// kept aside, never written over, and told of in one alert, in the window of lumentra as the user runs it.
#include <filesystem>

#include <gtest/gtest.h>

#include "ScreenProbes.h"
#include "foundation/AppHome.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class UnreadableFilesAlertTest : public test::AppHomeTest { };

// The names of a folder's entries that begin so.
std::vector<std::string> namesBeginning(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().string());
    return names;
}

TEST_F(UnreadableFilesAlertTest, LumentraKeepsUnreadableFilesAsideAndSaysSoOnce)
{
    const std::string library = caches() + "/.Books.plist";
    const std::string preferences = fnd::AppHome::preferencesPath() + "/org.lumentra.plist";
    fs::create_directories(caches());
    fs::create_directories(fnd::AppHome::preferencesPath());
    const std::string cutLibrary = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>id</key>"
                                   "<string>itunes3</string><key>filename</key><string>sample.epub</string>";
    const std::string cutPreferences = "bplist00\xd1\x01\x02\x5citunesNextId";
    test::writeFile(library, cutLibrary);
    test::writeFile(preferences, cutPreferences);

    const std::string shown = test::artifactsDir() + "/app-unreadable-files.png";
    std::string out;
    ASSERT_EQ(test::run("SDL_VIDEODRIVER=offscreen LUMENTRA_LOG=info " LUMENTRA_APP_PATH " --home "
                      + test::shellQuote(m_home.path()) + " --snapshot " + test::shellQuote(shown) + " 2>&1",
                  &out),
        0)
        << out;
    const size_t told = out.find("Telling of files set aside");
    ASSERT_NE(told, std::string::npos) << out;
    EXPECT_EQ(out.find("Telling of files set aside", told + 1), std::string::npos) << "one alert for both";

    const auto libraryAside = namesBeginning(caches(), ".Books.plist.unreadable-");
    const auto preferencesAside = namesBeginning(fnd::AppHome::preferencesPath(), "org.lumentra.plist.unreadable-");
    ASSERT_EQ(libraryAside.size(), 1u);
    ASSERT_EQ(preferencesAside.size(), 1u);
    EXPECT_EQ(test::readFile(libraryAside[0]), cutLibrary);
    EXPECT_EQ(test::readFile(preferencesAside[0]), cutPreferences);
    EXPECT_NE(out.find("\nLibrary/Caches/" + fs::path(libraryAside[0]).filename().string()), std::string::npos) << out;
    test::Screen screen(shown);
    ASSERT_TRUE(screen.ok());
}

} // namespace
} // namespace lumentra
