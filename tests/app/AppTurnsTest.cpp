// The application's window turns pages as a reader turns them with a mouse and the keyboard: a drag of the left
// button from the right edge and the arrow keys, as SDL events pushed to the host on SDL's offscreen driver. The
// log names each page shown, and the frame after a turn is what lumentra-tool screen shows for that page.
#include <SDL.h>

#include <gtest/gtest.h>

#include "ScreenProbes.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"
#include "host/Host.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/support/RendererTestSupport.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra {
namespace {

class AppTurns : public test::RendererTest { };

// The book in the reading screen of a phone, pushed over a placeholder as lumentra pushes it and laid out whole, in
// the window host at its first page.
struct ReaderInTheWindow {
    ui::TestDriver driver { ui::DeviceProfile::phone(1) };
    test::OpenBook book;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<EMBookViewController> reader;
    std::unique_ptr<host::Host> host;

    void show(const std::string& path)
    {
        book = test::openBook(path);
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        driver.window().setRootViewController(navigation);
        reader = EMBookViewController::initWithCache(book.cache);
        navigation->pushViewController(reader, false);
        ASSERT_TRUE(test::pumpUntil([&] {
            return reader->switchesOutstanding() == 0 && reader->bookView() && reader->bookView()->loadingComplete();
        }));
        std::string error;
        host = host::Host::create(driver.windowRef(), "Lumentra", &error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(host->runOnce(0));
        ASSERT_EQ(reader->pager()->currentPageInBook(), 1);
    }
};

SDL_Event mouse(uint32_t type, int x, int y)
{
    SDL_Event event {};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

SDL_Event key(SDL_Keycode code)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    return event;
}

TEST_F(AppTurns, AMouseDragFromTheRightEdgeAndTheArrowKeysTurnPagesNamedInTheLog)
{
    ReaderInTheWindow window;
    ASSERT_NO_FATAL_FAILURE(window.show(test::sampleBookPath()));
    ui::TestDriver& driver = window.driver;
    host::Host* host = window.host.get();
    const epubPager& pager = *window.reader->pager();

    // Each batch of events, then the turn's animation on the clock and a frame shown.
    auto feed = [&](std::vector<SDL_Event> events) {
        for (SDL_Event& event : events) {
            ASSERT_EQ(SDL_PushEvent(&event), 1);
            ASSERT_TRUE(host->runOnce(0));
        }
        driver.advance(0.6);
        ASSERT_TRUE(host->runOnce(0));
    };
    const int w = driver.window().pixelWidth(), h = driver.window().pixelHeight();
    fnd::setLogLevel(fnd::LogLevel::Info);
    ::testing::internal::CaptureStderr();
    std::vector<SDL_Event> drag { mouse(SDL_MOUSEBUTTONDOWN, w - 3, h / 2) };
    for (int i = 1; i <= 6; ++i) drag.push_back(mouse(SDL_MOUSEMOTION, w - 3 - 30 * i, h / 2));
    drag.push_back(mouse(SDL_MOUSEBUTTONUP, w - 183, h / 2));
    feed(drag);
    const int afterDrag = pager.currentPageInBook();
    feed({ key(SDLK_RIGHT) });
    const int afterRight = pager.currentPageInBook();
    feed({ key(SDLK_RIGHT) });
    feed({ key(SDLK_LEFT) });
    const int afterLeft = pager.currentPageInBook();
    const std::string log = ::testing::internal::GetCapturedStderr();
    fnd::setLogLevel(fnd::LogLevel::Off);

    EXPECT_EQ(afterDrag, 2);
    EXPECT_EQ(afterRight, 3);
    EXPECT_EQ(afterLeft, 3);
    const int total = pager.totalPagesInBook();
    std::string expected;
    for (int page : { 2, 3, 4, 3 })
        expected += "page " + std::to_string(page) + " of " + std::to_string(total) + " shown\n";
    std::string shown;
    for (size_t at = log.find("page "); at != std::string::npos; at = log.find("page ", at + 1))
        shown += log.substr(at, log.find('\n', at) + 1 - at);
    EXPECT_EQ(shown, expected);

    // What the window shows now is the screen of that page, below the status bar.
    const std::string frame = test::artifactsDir() + "/app-turns-window.png";
    ASSERT_TRUE(host->shownFrame() && host->shownFrame()->writePNG(frame));
    test::TempDir toolHome;
    const std::string screen = test::artifactsDir() + "/app-turns-screen.png";
    ASSERT_EQ(test::run(std::string(LUMENTRA_TOOL_PATH) + " screen " + test::shellQuote(test::sampleBookPath())
                  + " --page 3 --home " + test::shellQuote(toolHome.path()) + " --out " + test::shellQuote(screen)
                  + " >/dev/null 2>&1"),
        0);
    test::Screen a(frame), b(screen);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    int differing = 0;
    for (int y = 20; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.at(x, y) != b.at(x, y);
    EXPECT_EQ(differing, 0);
}

// A link where a tap on the left edge would land does not take the left arrow: the keys turn pages whatever the
// page holds there ("Brief Contents" sits at mid-height on the third page of this book on a phone).
TEST_F(AppTurns, TheArrowKeysTurnPagesOverALinkAtTheEdge)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string path = test::corpusDir() + "/epub/moby-dick-epub2.epub";
    ReaderInTheWindow window;
    ASSERT_NO_FATAL_FAILURE(window.show(path));
    ui::TestDriver& driver = window.driver;
    host::Host* host = window.host.get();
    const std::shared_ptr<EMBookViewController>& reader = window.reader;
    const epubPager& pager = *reader->pager();
    auto press = [&](SDL_Keycode code) {
        SDL_Event event = key(code);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        ASSERT_TRUE(host->runOnce(0));
        driver.advance(0.6);
        ASSERT_TRUE(host->runOnce(0));
    };
    press(SDLK_RIGHT);
    press(SDLK_RIGHT);
    ASSERT_EQ(pager.currentPageInBook(), 3);
    ASSERT_TRUE(host->shownFrame() && host->shownFrame()->writePNG(test::artifactsDir() + "/app-turns-link-page.png"));
    press(SDLK_LEFT);
    EXPECT_EQ(pager.currentPageInBook(), 2) << "the left arrow turned back over the link";
    EXPECT_FALSE(reader->backButtonView() && !reader->backButtonView()->isHidden()) << "no link was followed";
    press(SDLK_LEFT);
    EXPECT_EQ(pager.currentPageInBook(), 1);
}

TEST_F(AppTurns, TheRKeyTurnsTheReadingScreenToTheLandscapeFrameAtItsPlace)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    driver.window().setRootViewController(navigation);
    std::shared_ptr<EMBookViewController> reader = EMBookViewController::initWithCache(book.cache);
    navigation->pushViewController(reader, false);
    auto idle = [&] { return reader->switchesOutstanding() == 0 && reader->overlayViewRequestCount() == 0; };
    ASSERT_TRUE(test::pumpUntil(idle));
    reader->pager()->nextPage();
    std::shared_ptr<epubContentsElement> entry;
    long offset = 0;
    ASSERT_TRUE(reader->pager()->getCurrentChapterDescription(entry, offset));
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(driver.windowRef(), "Lumentra", &error);
    ASSERT_TRUE(host) << error;

    SDL_Event r = key(SDLK_r);
    ASSERT_EQ(SDL_PushEvent(&r), 1);
    ASSERT_TRUE(host->runOnce(0));
    ASSERT_TRUE(test::pumpUntil(idle));
    ASSERT_TRUE(host->runOnce(0));
    EXPECT_EQ(driver.window().pixelWidth(), 480);
    EXPECT_EQ(driver.window().pixelHeight(), 320);
    ASSERT_TRUE(reader->landscapePager());
    EXPECT_EQ(reader->portraitPager(), nullptr);
    EXPECT_EQ(reader->bookView()->frame().size, gfx::Size(480, 300));
    const DIZIdaPageRef page = reader->pager()->getCurrentPage();
    ASSERT_TRUE(page);
    EXPECT_LE(page->rangeInChapter().location, offset);
    EXPECT_GT(page->rangeInChapter().location + page->rangeInChapter().length, offset);
    std::unique_ptr<gfx::BitmapContext> shown = host->shownFrame();
    ASSERT_TRUE(shown && shown->writePNG(test::artifactsDir() + "/app-turned-by-r.png"));
}

} // namespace
} // namespace lumentra
