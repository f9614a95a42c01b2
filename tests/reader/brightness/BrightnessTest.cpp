// The shade: its alpha for a brightness, the level stored across restarts and clamped when read, the fade on
// the virtual clock; the phone's panel: where it hangs, what it posts, and what it does to the covered view's
// recognizers and to itself while it shows and after.
#include <memory>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "reader/brightness/ShadeAnimation.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubFullscreenBrightness.h"
#include "support/TestSupport.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Slider.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

using namespace lumentra;

namespace {

// Gives a test an empty preferences store of its own: the home root moves to a fresh temporary
// directory. Tests declare it first, so it is in place before a driver or shade can read a default
// and is destroyed after them.
struct Home {
    test::TempDir dir;
    Home()
    {
        fnd::AppHome::setRoot(dir.path());
        // Comes after the root is set, so that defaults read from here on come from the new
        // directory and not from values held in memory.
        fnd::UserDefaults::resetStandardUserDefaults();
    }
};

// The page is white so that a pixel under the shade reads directly as 255 * (1 - alpha). The
// result may be dropped, since the window shares ownership of the page.
std::shared_ptr<ui::View> whitePage(ui::TestDriver& driver)
{
    auto page = std::make_shared<ui::View>(gfx::Rect(0, 20, 320, 460));
    page->setBackgroundColor(gfx::Color::whiteColor());
    driver.window().addSubview(page);
    return page;
}

} // namespace

TEST(ShadingWindow, AFreshHomeShowsNoShadeAndTheDarkestLevelLeavesAQuarterOfWhite)
{
    Home home;
    ui::TestDriver driver;
    whitePage(driver);
    ShadingWindow shading;
    EXPECT_EQ(shading.brightness(), 1.0f);
    shading.setShaderVisible(true, false);
    driver.runPending();
    EXPECT_EQ(shading.shader().alpha(), 0);
    EXPECT_EQ(driver.pixelAt({ 160, 240 })[0], 255);
    // The shade is already visible, so the new level must reach its alpha without another call to
    // setShaderVisible. Alpha 0.75 leaves 255 * 0.25 = 63.75 of white, hence 64 give or take 1.
    shading.setBrightness(0);
    driver.runPending();
    EXPECT_DOUBLE_EQ(shading.shader().alpha(), 0.75);
    EXPECT_NEAR(driver.pixelAt({ 160, 240 })[0], 64, 1);
    EXPECT_NEAR(driver.pixelAt({ 160, 240 })[1], 64, 1);
    shading.setShaderVisible(false, false);
    EXPECT_EQ(shading.shader().alpha(), 0) << "a hidden shade shows nothing whatever the level";
}

TEST(ShadingWindow, TheLevelIsStoredOnResigningActiveAndReadClampedByTheNextProcess)
{
    Home home;
    ui::TestDriver driver;
    {
        // The scope ends this shade before the next one is made, so the level can only pass
        // between them through the stored defaults.
        ShadingWindow shading;
        shading.setBrightness(0.4f);
        EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(ShadingWindow::kBrightnessKey).isNumber())
            << "moving the level stores nothing yet";
        fnd::NotificationCenter::defaultCenter().post(ui::UIApplicationWillResignActiveNotification);
    }
    const std::string path = home.dir.path() + "/Library/Preferences/" + fnd::UserDefaults::kFileName;
    // Python's own plist parser reads the file, so the check does not depend on the defaults class
    // that wrote it. The type name shows that a real was stored; rounding hides the error of 0.4f
    // widened to double.
    EXPECT_EQ(test::plistPython(
                  "v = plistlib.load(open(path, 'rb'))['brightness']; print(type(v).__name__, round(v, 4))", path),
        "float 0.4\n");
    // Without this the next shade could find the level in memory and the file would go untested.
    // Its alpha is then 0.75 - 0.75 * 0.4 = 0.45.
    fnd::UserDefaults::resetStandardUserDefaults();
    ShadingWindow next;
    next.setShaderVisible(true, false);
    EXPECT_NEAR(next.shader().alpha(), 0.45, 1e-6);

    struct Row {
        fnd::Value stored;
        float expected;
    };
    // One value above the range, one below, one that is not a number and so falls back to full
    // brightness, and one in range that must come through unchanged. 0.25 is exact in binary, so
    // it can be compared for equality.
    for (const Row& row : { Row { fnd::Value::real(2.5), 1 }, Row { fnd::Value::real(-0.5), 0 },
             Row { fnd::Value("dim"), 1 }, Row { fnd::Value::real(0.25), 0.25f } }) {
        SCOPED_TRACE(row.expected);
        fnd::UserDefaults::standard().setObject(row.stored, ShadingWindow::kBrightnessKey);
        ShadingWindow shading;
        EXPECT_EQ(shading.brightness(), row.expected);
        shading.setShaderVisible(true, false);
        EXPECT_GE(shading.shader().alpha(), 0);
        EXPECT_LE(shading.shader().alpha(), 0.75);
    }
}

TEST(ShadeAnimation, AFadeWithALateStepEndsExactlyAtItsTarget)
{
    Home home;
    ui::TestDriver driver;
    ShadingWindow shading;
    shading.setBrightness(0.4f);
    shading.setShaderVisible(true, true);
    ASSERT_TRUE(shading.currentAnimation());
    EXPECT_EQ(shading.shader().alpha(), 0) << "the fade starts from no shade";
    // The bounds lie strictly between the start, 0, and the target, 0.45, and are loose enough not
    // to fix the exact curve of the fade.
    driver.advance(0.15);
    const double midway = shading.shader().alpha();
    EXPECT_GT(midway, 0.1);
    EXPECT_LT(midway, 0.4);
    // The next step comes long after the end.
    fnd::Clock::advance(2);
    // The clock moved on without the driver, so the pending step sees far more time than the fade
    // lasts. Progress that was not capped would overshoot 0.45.
    driver.runPending();
    EXPECT_FLOAT_EQ(float(shading.shader().alpha()), 0.75f - 0.75f * 0.4f);
    EXPECT_FALSE(shading.currentAnimation()->isRunning());
    shading.setShaderVisible(false, false);
    EXPECT_EQ(shading.shader().alpha(), 0);
}

TEST(FullscreenBrightness, ThePanelHangsUnderTheButtonAndWorksTheSliderWhileTheBookIsStill)
{
    Home home;
    ui::TestDriver driver;
    auto book = std::make_shared<ui::View>(gfx::Rect(0, 20, 320, 460));
    book->setBackgroundColor(gfx::Color::fromBytes(245, 239, 227));
    driver.window().addSubview(book);
    int bookTaps = 0;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++bookTaps; });
    // Disabled before the panel exists, this one shows that closing restores each recognizer's
    // earlier state instead of enabling them all.
    auto paused = std::make_shared<ui::TapGestureRecognizer>();
    paused->setEnabled(false);
    book->addGestureRecognizer(tap);
    book->addGestureRecognizer(paused);
    std::vector<double> posted;
    fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(epubFullscreenBrightness::kBrightnessChangedNotification,
            [&](const fnd::Notification& note) { posted.push_back(note.userInfo.get("brightness").asDouble()); }));

    const gfx::Rect button(250, 5, 30, 30);
    std::weak_ptr<epubFullscreenBrightness> weak;
    {
        auto panel = epubFullscreenBrightness::initWithCurrentBrightness(0.5f, book.get());
        panel->presentFromRect(button);
        // Presenting again while shown must change nothing; the subview count below would reveal a
        // second panel.
        panel->presentFromRect(button);
        // Only a weak reference leaves the scope, so the test itself does not keep the panel
        // alive.
        weak = panel;
    }
    ASSERT_FALSE(weak.expired()) << "the covered view holds the panel while it shows";
    EXPECT_EQ(book->subviews().size(), 1u);
    // The top edge, 35, is the button's bottom edge, 5 + 30.
    EXPECT_EQ(weak.lock()->popoverBackground()->frame(), gfx::Rect(22, 35, 300, 84));
    EXPECT_FALSE(tap->isEnabled());
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/brightness-phone-panel.png");

    // The thumb's rectangle is in the slider's coordinates, while the driver takes window points;
    // converting to a null view gives the latter.
    const gfx::Rect thumb = weak.lock()->slider()->thumbRect();
    const gfx::Point thumbAt = weak.lock()->slider()->convertPointToView({ thumb.midX(), thumb.midY() }, nullptr);
    driver.drag(thumbAt, { thumbAt.x - 60, thumbAt.y }, 0.3, 3);
    // Three moves give three posts. The check is fatal because back() on an empty vector is
    // undefined.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_LT(posted.back(), 0.5);
    EXPECT_EQ(weak.lock()->brightness(), float(posted.back()));
    EXPECT_FALSE(weak.expired()) << "a touch on the panel keeps it";

    // This point is well below the panel. The same tap is repeated once the panel is gone, to show
    // that the book then receives it.
    driver.tap({ 100, 300 });
    EXPECT_EQ(bookTaps, 0) << "the touch that closes the panel does not reach the book";
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(book->subviews().empty());
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_FALSE(paused->isEnabled()) << "a recognizer the view had paused stays paused";
    driver.tap({ 100, 300 });
    EXPECT_EQ(bookTaps, 1);
}

TEST(FullscreenBrightness, ThePanelGoesWithTheViewItCoversAndOneNotYetShownHasNothingLeftToCover)
{
    Home home;
    ui::TestDriver driver;
    auto book = std::make_shared<ui::View>(gfx::Rect(0, 20, 320, 460));
    driver.window().addSubview(book);
    const gfx::Rect button(250, 5, 30, 30);
    std::weak_ptr<epubFullscreenBrightness> shown;
    {
        auto panel = epubFullscreenBrightness::initWithCurrentBrightness(0.5f, book.get());
        panel->presentFromRect(button);
        shown = panel;
    }
    const auto late = epubFullscreenBrightness::initWithCurrentBrightness(0.5f, book.get());
    // Makes sure the panel is alive at this point; otherwise its expiry below would prove nothing
    // about the view.
    ASSERT_FALSE(shown.expired());

    book->removeFromSuperview();
    // The window's reference went with the line above and this is the test's own, so the view is
    // destroyed here and releases the panel it held.
    book.reset();
    EXPECT_TRUE(shown.expired()) << "the panel shown goes with the view";
    // The panel was given a plain pointer to the view, yet must report null once the view is gone,
    // so that presenting it afterwards does nothing.
    EXPECT_EQ(late->superView(), nullptr);
    late->presentFromRect(button);
    EXPECT_FALSE(late->isShown());
}
