// The library at the application's start: a book file put in the home's documents folder is offered in the
// window, and answering "Добавить" adds it at the head of the shelf. Once as the user runs lumentra (SDL's
// offscreen driver), once in this process through the test driver with the start-up lumentra uses.
#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/launch/LibraryStartup.h"
#include "ScreenProbes.h"
#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"
#include "library/service/LibraryNotifications.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

class LibraryStartupTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        std::filesystem::create_directories(fnd::AppHome::documentsPath());
        // The bundle's Russian sample under a name the library does not hold: a new book.
        std::filesystem::copy_file(test::bundleDir() + "/sample-ru.fb2", documentsBook());
    }
    static std::string documentsBook() { return fnd::AppHome::documentsPath() + "/night-ferry.fb2"; }
    std::string libraryFile() const { return caches() + "/.Books.plist"; }
    // The shelf as the library file lists it: "id filename" lines.
    std::string savedShelf() const
    {
        return test::plistPython(
            "for r in plistlib.load(open(path, 'rb')): print(r['id'], r['filename'])", libraryFile());
    }
};

TEST_F(LibraryStartupTest, LumentraOffersTheBookFoundInDocumentsInItsWindow)
{
    const std::string shown = test::artifactsDir() + "/app-startup-offer.png";
    std::string out;
    ASSERT_EQ(test::run("SDL_VIDEODRIVER=offscreen LUMENTRA_LOG=info " LUMENTRA_APP_PATH " --home "
                      + test::shellQuote(m_home.path()) + " --snapshot " + test::shellQuote(shown) + " 2>&1",
                  &out),
        0)
        << out;
    EXPECT_NE(out.find("Найдено книг: 1. Добавить сейчас?"), std::string::npos) << out;

    // The question stands in the middle of the dimmed window: the dark blue panel.
    test::Screen screen(shown);
    ASSERT_TRUE(screen.ok());
    const test::RGBA middle = screen.at(screen.width() / 2, screen.height() / 2 + 10);
    EXPECT_GT(middle[2], middle[0]) << "the alert's panel";
    EXPECT_GT(middle[2], 60);

    // Not answered: the shelf holds the seed books, and the found book waits in the caches folder.
    EXPECT_EQ(savedShelf(), "lumentra-sample-en sample.epub\nlumentra-sample-ru sample-ru.fb2\n");
    EXPECT_TRUE(std::filesystem::exists(caches() + "/night-ferry.fb2"));
    EXPECT_TRUE(std::filesystem::exists(documentsBook()));
}

// `lumentra --read BOOK` puts the book on the shelf before the start-up scan looks: the scan offers nothing, and the
// book is the library's at the next start too. The terminal shows the pages turned only when asked.
TEST_F(LibraryStartupTest, TheBookOpenedJoinsTheShelfAndIsNotOfferedBack)
{
    std::filesystem::remove(documentsBook());
    test::TempDir downloads;
    const std::string book = downloads.path() + "/night-ferry.fb2";
    std::filesystem::copy_file(test::bundleDir() + "/sample-ru.fb2", book);
    const std::string shown = test::artifactsDir() + "/app-startup-opened.png";
    auto lumentra = [&](const std::string& environment, const std::string& arguments) {
        std::string out;
        EXPECT_EQ(test::run("env -u LUMENTRA_LOG SDL_VIDEODRIVER=offscreen " + environment
                          + " " LUMENTRA_APP_PATH " --home " + test::shellQuote(m_home.path()) + " --snapshot "
                          + test::shellQuote(shown) + " " + arguments + " 2>&1",
                      &out),
            0)
            << out;
        return out;
    };

    std::string out = lumentra("LUMENTRA_LOG=info", "--read " + test::shellQuote(book));
    EXPECT_NE(out.find("createPages"), std::string::npos)
        << "asked for, the reading surface's lines are logged: " << out;
    EXPECT_EQ(out.find("Найдено книг"), std::string::npos) << out;
    EXPECT_EQ(
        savedShelf(), "download0 night-ferry.fb2\nlumentra-sample-en sample.epub\nlumentra-sample-ru sample-ru.fb2\n");

    // The next start, without the book, has nothing to offer either; and, not asked for, no informational line.
    out = lumentra("", "");
    EXPECT_EQ(out, "") << "warnings and errors only";
    out = lumentra("LUMENTRA_LOG=info", "");
    EXPECT_EQ(out.find("Найдено книг"), std::string::npos) << out;
    EXPECT_EQ(
        savedShelf(), "download0 night-ferry.fb2\nlumentra-sample-en sample.epub\nlumentra-sample-ru sample-ru.fb2\n");
}

// Showing pages writes nothing to the terminal unless informational lines are asked for.
TEST_F(LibraryStartupTest, PagesShownAreLoggedOnlyWhenAskedFor)
{
    std::filesystem::remove(documentsBook());
    test::TempDir downloads;
    const std::string book = downloads.path() + "/quiet.epub";
    std::filesystem::copy_file(test::bundleDir() + "/sample.epub", book);
    for (const char* level : { "", "LUMENTRA_LOG=info" }) {
        SCOPED_TRACE(level);
        std::string out;
        ASSERT_EQ(test::run(std::string("env -u LUMENTRA_LOG SDL_VIDEODRIVER=offscreen ") + level
                          + " " LUMENTRA_APP_PATH " --home " + test::shellQuote(m_home.path()) + " --snapshot "
                          + test::shellQuote(test::artifactsDir() + "/app-quiet.png") + " --read " + test::shellQuote(book)
                          + " 2>&1",
                      &out),
            0)
            << out;
        const bool asked = *level != '\0';
        EXPECT_EQ(out.find("createPages") != std::string::npos, asked) << out;
    }
}

// A book given on the command line joins the shelf at its head and the tiles slide aside to make room: the
// snapshot shows them once they have come to rest, three covers apart, each of one width.
TEST_F(LibraryStartupTest, TheSnapshotShowsTheShelfOnceTheTilesABookJoiningMovedAreAtRest)
{
    std::filesystem::remove(documentsBook());
    test::TempDir downloads;
    const std::string book = downloads.path() + "/joining.epub";
    std::filesystem::copy_file(test::bundleDir() + "/sample.epub", book);
    const std::string shown = test::artifactsDir() + "/app-startup-joined.png";
    std::string out;
    ASSERT_EQ(test::run("SDL_VIDEODRIVER=offscreen " LUMENTRA_APP_PATH " --pad --home " + test::shellQuote(m_home.path())
                      + " --snapshot " + test::shellQuote(shown) + " " + test::shellQuote(book) + " 2>&1",
                  &out),
        0)
        << out;
    test::Screen screen(shown);
    ASSERT_TRUE(screen.ok());
    // The covers' spans on a line through the first row of tiles, on the shelf's black.
    std::vector<std::pair<int, int>> covers;
    const int y = 200;
    for (int x = 0; x < screen.width(); ++x) {
        const bool lit = screen.at(x, y) != test::RGBA { 0, 0, 0, 255 };
        if (lit && (covers.empty() || covers.back().second != x)) covers.push_back({ x, x });
        if (lit) covers.back().second = x + 1;
    }
    ASSERT_EQ(covers.size(), 3u) << "three covers apart";
    for (const auto& [from, to] : covers) EXPECT_EQ(to - from, covers[0].second - covers[0].first);
}

TEST_F(LibraryStartupTest, AnsweringTheStartUpQuestionAddsTheBookFirstAndPreOpened)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    size_t scansEnded = 0;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver ended(
        center, center.addObserver(kManagerScanningCompite, [&](const fnd::Notification&) { ++scansEnded; }));
    app::LibraryStartup startup;

    ASSERT_TRUE(driver.runUntil([&] { return startup.settled(); }, 120));
    auto question = driver.visibleAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, "Внимание");
    EXPECT_EQ(question->message, "Найдено книг: 1. Добавить сейчас?");
    EXPECT_EQ(question->buttonTitles, (std::vector<std::string> { "Позже", "Добавить" }));
    EXPECT_EQ(scansEnded, 0u) << "the scan ends with the answer";
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/app-startup-question-phone-2x.png"));

    ASSERT_TRUE(driver.pressAlertButton("Добавить"));
    EXPECT_FALSE(driver.visibleAlert());
    ASSERT_TRUE(driver.runUntil([&] { return scansEnded == 1 && fnd::BackgroundWork::runningCount() == 0; }, 120));
    EXPECT_EQ(
        savedShelf(), "itunes0 night-ferry.fb2\nlumentra-sample-en sample.epub\nlumentra-sample-ru sample-ru.fb2\n");
    EXPECT_TRUE(std::filesystem::exists(caches() + "/.night-ferry.fb2.folder/contents.plist")) << "pre-opened";
    EXPECT_TRUE(app::LibraryStartup::finish(10));
}

} // namespace
} // namespace lumentra
