// The share presenter on the virtual clock: one view at a time, the next 0.02 s after the last is gone, one
// dismissal however often it is asked for, the mail composer's disappearance; the favourites and the style numbers.
#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationBar.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// A sharer that notes when it comes and goes.
class TimedSharer : public test::ScriptedSharer {
public:
    void viewWillAppear(bool animated) override
    {
        test::ScriptedSharer::viewWillAppear(animated);
        appearedAt = fnd::Clock::now();
    }
    // The count and the time are taken before the base handler, so whatever that sets off in the
    // presenter comes after the recorded moment.
    void viewDidDisappear(bool animated) override
    {
        ++disappearances;
        disappearedAt = fnd::Clock::now();
        test::ScriptedSharer::viewDidDisappear(animated);
    }
    // Minus one means the event has not happened, so a test that subtracts these times has to let
    // the clock run past both events first.
    double appearedAt = -1;
    double disappearedAt = -1;
    int disappearances = 0;
};

// A plain view that reports its disappearance, as a web login view does.
class ReportingView : public ui::ViewController {
public:
    void viewDidDisappear(bool animated) override
    {
        ui::ViewController::viewDidDisappear(animated);
        ++disappearances;
        // The view reports itself even when the presenter shows it inside a navigation controller.
        // The presenter has to accept a report from the wrapped view as the end of the wrapper it
        // holds.
        SHR::currentHelper().viewWasDismissed(this);
    }
    int disappearances = 0;
};

// The presenter is one object for the whole process, so it is reset before and after each test;
// otherwise a view left showing or pending would decide how the next test starts.
class SHRPresenter : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        SHR::currentHelper().resetForTesting();
        m_root = std::make_shared<ui::ViewController>();
        // The presenter needs a root controller to present from. The tests also compare
        // presentingViewController with this one, so it is kept in a member.
        m_driver.window().setRootViewController(m_root);
        m_driver.runPending();
    }
    void TearDown() override { SHR::currentHelper().resetForTesting(); }

    ui::TestDriver m_driver;
    std::shared_ptr<ui::ViewController> m_root;
    std::shared_ptr<test::TestConfigurator> m_configurator;
};

} // namespace

TEST_F(SHRPresenter, ASecondViewAppearsJustAfterTheFirstIsGone)
{
    SHR& presenter = SHR::currentHelper();
    auto first = std::make_shared<TimedSharer>();
    auto second = std::make_shared<TimedSharer>();
    presenter.showViewController(first);
    // Asked for while the first still rises: it goes once it is up, then the second comes.
    m_driver.advance(0.05);
    // The request makes the second view pending and marks the first as being dismissed at once,
    // although the first is still on its way up and its dismissal has to wait.
    presenter.showViewController(second);
    EXPECT_EQ(presenter.pendingView(), second);
    EXPECT_TRUE(presenter.isDismissingView());
    // Two seconds cover the rest of the rise, the dismissal, the pause and the second rise.
    m_driver.advance(2);
    EXPECT_EQ(first->disappearances, 1);
    EXPECT_EQ(presenter.currentView(), second);
    EXPECT_EQ(second->presentingViewController(), m_root.get());
    // Both times come from the virtual clock, so the pause can be checked almost exactly: if the
    // first is gone at 1.00, the second has to appear at 1.02.
    EXPECT_NEAR(second->appearedAt - first->disappearedAt, 0.02, 1e-9);
    EXPECT_EQ(presenter.pendingView(), nullptr);
}

TEST_F(SHRPresenter, HidingTwiceDismissesOnce)
{
    SHR& presenter = SHR::currentHelper();
    auto view = std::make_shared<ReportingView>();
    presenter.showViewController(view);
    m_driver.advance(1);
    ASSERT_NE(presenter.currentView(), nullptr);
    EXPECT_NE(presenter.currentView(), view) << "a plain view is wrapped in a navigation controller";
    EXPECT_EQ(view->parentViewController(), presenter.currentView().get());
    presenter.hideCurrentViewControllerAnimated(true);
    // This call comes while the dismissal begun by the first is still running. It must neither
    // start another nor leave the presenter waiting for a second disappearance.
    presenter.hideCurrentViewControllerAnimated(true);
    m_driver.advance(1);
    EXPECT_EQ(view->disappearances, 1);
    EXPECT_EQ(presenter.currentView(), nullptr);
    EXPECT_FALSE(presenter.isDismissingView());
    EXPECT_EQ(m_root->modalViewController(), nullptr);

    // Ready for the next one.
    auto next = std::make_shared<TimedSharer>();
    // Had the double hide left the presenter in its dismissing state, this view would stay pending
    // and never get a presenting controller.
    presenter.showViewController(next);
    m_driver.advance(1);
    EXPECT_EQ(next->presentingViewController(), m_root.get());
}

TEST_F(SHRPresenter, AReportFromAnotherViewIsIgnored)
{
    SHR& presenter = SHR::currentHelper();
    auto shown = std::make_shared<TimedSharer>();
    presenter.showViewController(shown);
    m_driver.advance(1);
    auto stranger = std::make_shared<ui::ViewController>();
    // The stranger was never shown, so its report must not clear the current view. The hide that
    // follows shows that the presenter still holds the right one.
    presenter.viewWasDismissed(stranger.get());
    EXPECT_EQ(presenter.currentView(), shown);
    presenter.hideCurrentViewController();
    m_driver.advance(1);
    EXPECT_EQ(shown->disappearances, 1);
    EXPECT_EQ(presenter.currentView(), nullptr);
}

TEST_F(SHRPresenter, TheMailComposerEndsItsPresentation)
{
    SHR& presenter = SHR::currentHelper();
    auto composer = ui::MailComposeViewController::create();
    ASSERT_NE(composer, nullptr);
    composer->setToRecipients({ "reader@example.org" });
    presenter.showViewController(composer);
    m_driver.advance(1);
    // Unlike a plain view, the composer is the current view itself, with no navigation controller
    // around it.
    ASSERT_EQ(presenter.currentView(), composer);
    auto pending = std::make_shared<TimedSharer>();
    // No hide is called here: asking for another view is enough to dismiss the composer.
    presenter.showViewController(pending);
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), pending) << "the composer's disappearance let the pending view come";
    presenter.hideCurrentViewController();
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), nullptr);
}

TEST_F(SHRPresenter, FavouritesStartAsTheDefaultsAndTakePushedServicesFirst)
{
    EXPECT_EQ(SHR::favoriteSharersForType(2),
        (std::vector<std::string> { "SHRMail", "SHRTwitter", "SHRFacebook", "SHRVkontakte", "SHRLinkedIn" }));
    // Pushing puts the service first and cuts the list to three. The five defaults and the new one
    // would make six, of which Evernote, Mail and Twitter remain.
    SHR::pushOnFavorites("SHREvernote", 2);
    EXPECT_EQ(SHR::favoriteSharersForType(2), (std::vector<std::string> { "SHREvernote", "SHRMail", "SHRTwitter" }));
    // A service already in the list moves to the front and is not repeated: Evernote, Mail,
    // Twitter becomes Twitter, Evernote, Mail.
    SHR::pushOnFavorites("SHRTwitter", 2);
    EXPECT_EQ(SHR::favoriteSharersForType(2), (std::vector<std::string> { "SHRTwitter", "SHREvernote", "SHRMail" }));
    // The key ends in the share type, so each type keeps a list of its own, and the pushes for
    // type 2 leave the defaults of types 4 and 1 as they were.
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("SHR_FAVS_2").count(), 3u);
    EXPECT_EQ(SHR::favoriteSharersForType(4), (std::vector<std::string> { "SHRMail", "SHREvernote" }));
    EXPECT_EQ(SHR::favoriteSharersForType(1),
        (std::vector<std::string> { "SHRTwitter", "SHRFacebook", "SHRReadItLater", "SHRVkontakte" }));
    // A type without defaults gives an empty list, not an error.
    EXPECT_TRUE(SHR::favoriteSharersForType(9).empty());
}

TEST_F(SHRPresenter, ExcludedServicesLeaveTheFavouritesWhicheverWayTheyAreStored)
{
    // In this form the excluded services are the keys, while in the array they are the elements.
    // Both have to filter alike.
    fnd::Value asDictionary = fnd::Value::dictionary();
    asDictionary.set("SHRMail", fnd::Value("1"));
    asDictionary.set("SHRCopy", fnd::Value("1"));
    struct Case {
        const char* name;
        fnd::Value excluded;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "an array", fnd::Value::array({ fnd::Value("SHRMail") }), { "SHRFacebook", "SHRCopy", "SHRVkontakte" } },
        { "the share menu's dictionary", asDictionary, { "SHRFacebook", "SHRVkontakte" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        // The stored list is removed so that the defaults are filtered afresh; otherwise the
        // second case would start from the list the first one stored.
        defaults.removeObject("SHR_FAVS_3");
        defaults.setObject(c.excluded, "SHRExcluded");
        EXPECT_EQ(SHR::favoriteSharersForType(3), c.expected);
        // Asking for the favourites also stores them, so the filtered list is expected under the
        // key without any push.
        fnd::Value stored = defaults.objectForKey("SHR_FAVS_3");
        ASSERT_TRUE(stored.isArray());
        EXPECT_EQ(stored.count(), c.expected.size()) << "stored without the excluded";
    }
}

TEST_F(SHRPresenter, StyleNamesMapToThePlatformsNumbers)
{
    struct Case {
        const char* key;
        const char* value;
        // A pointer to the static reader lets one table cover three settings; each row names the
        // setting it writes and the function that reads it back.
        int (*read)();
        int expected;
    };
    const Case cases[] = {
        { "barStyle", "UIBarStyleBlack", &SHR::barStyle, 1 },
        { "barStyle", "UIBarStyleBlackOpaque", &SHR::barStyle, 1 },
        { "barStyle", "UIBarStyleBlackTranslucent", &SHR::barStyle, 2 },
        { "barStyle", "UIBarStyleDefault", &SHR::barStyle, 0 },
        { "modalPresentationStyle", "UIModalPresentationFullScreen", &SHR::modalPresentationStyle, 0 },
        { "modalPresentationStyle", "UIModalPresentationPageSheet", &SHR::modalPresentationStyle, 1 },
        { "modalPresentationStyle", "UIModalPresentationFormSheet", &SHR::modalPresentationStyle, 2 },
        { "modalPresentationStyle", "anything", &SHR::modalPresentationStyle, 3 },
        { "modalTransitionStyle", "UIModalTransitionStyleFlipHorizontal", &SHR::modalTransitionStyle, 1 },
        { "modalTransitionStyle", "UIModalTransitionStyleCrossDissolve", &SHR::modalTransitionStyle, 2 },
        { "modalTransitionStyle", "UIModalTransitionStylePartialCurl", &SHR::modalTransitionStyle, 3 },
        { "modalTransitionStyle", "UIModalTransitionStyleCoverVertical", &SHR::modalTransitionStyle, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // The readers look at the configuration on each call, so the value put here shows in the
        // very next read with no reset between rows.
        m_configurator->put(c.key, fnd::Value(c.value));
        EXPECT_EQ(c.read(), c.expected);
    }

    // A partial curl is shown as the platform's default rise.
    m_configurator->put("modalTransitionStyle", fnd::Value("UIModalTransitionStylePartialCurl"));
    // The name maps to 1, and the sharer's own navigation bar has to take that style when it is
    // shown, not merely have it reported by the reader.
    m_configurator->put("barStyle", fnd::Value("UIBarStyleBlackOpaque"));
    auto sharer = std::make_shared<test::ScriptedSharer>();
    SHR::currentHelper().showViewController(sharer);
    m_driver.advance(1);
    EXPECT_EQ(sharer->presentingViewController(), m_root.get());
    EXPECT_EQ(sharer->navigationBar().barStyle(), ui::BarStyle::Black);
}

TEST_F(SHRPresenter, LogoutReachesTheServicesOfTheBundlesList)
{
    std::vector<std::string> services;
    for (const fnd::Value& id : SHR::sharersDictionary().get("services").asArray()) services.push_back(id.asString());
    // Only these names are looked for, so the list may hold other services too.
    for (const char* id : { "SHRTwitter", "SHRFacebook", "SHREvernote", "SHRVkontakte" })
        EXPECT_NE(std::find(services.begin(), services.end(), id), services.end()) << id;

    // The service is registered but not in the bundle's list, which sets the two logouts apart:
    // logoutOfAll goes by the list and leaves its login, while logoutOfService finds it by name.
    SHRSharerRegistry::registerClass<test::ScriptedSharer>("ScriptedSharer");
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader", "username", "ScriptedSharer"));
    SHR::logoutOfService("SHRNoSuchService");
    SHR::logoutOfAll();
    EXPECT_TRUE(SHRCredentials::getAuthValueForKey("username", "ScriptedSharer").has_value()) << "not in the list";
    SHR::logoutOfService("ScriptedSharer");
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey("username", "ScriptedSharer").has_value());
    // This fixture's TearDown does not unregister the class, so the test does it.
    SHRSharerRegistry::unregisterClass("ScriptedSharer");
}

TEST_F(SHRPresenter, TheComposersSendEndsItsPresentationOnce)
{
    SHR& presenter = SHR::currentHelper();
    test::ScriptedSharer::answers() = {};
    int sends = 0;
    // The comma counts the call and answers true, so the send counts as started although no start
    // or finish is ever reported.
    test::ScriptedSharer::answers().send = [&sends](SHRSharer&) { return ++sends, true; };
    auto sharer = std::make_shared<test::ScriptedSharer>();
    // The item starts empty, so the text found in it at the end is exactly what was typed.
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("")));
    auto composer = std::make_shared<SHRFormControllerLargeTextField>(sharer);
    presenter.showViewController(composer);
    m_driver.advance(1);
    ASSERT_NE(presenter.currentView(), nullptr);
    EXPECT_EQ(composer->parentViewController(), presenter.currentView().get()) << "wrapped";
    ASSERT_TRUE(m_driver.typeText("A passage"));
    // Saving has to write the typed text into the sharer's item, take the wrapped composer down
    // and send once.
    composer->save();
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), nullptr);
    EXPECT_FALSE(presenter.isDismissingView());
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(sharer->item()->text, "A passage");

    auto next = std::make_shared<TimedSharer>();
    // A presentation ended twice, or not fully, would show here as a view that stays pending or
    // goes again.
    presenter.showViewController(next);
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), next);
}

TEST_F(SHRPresenter, AViewWithNothingToPresentFromLeavesThePresenterIdle)
{
    SHR& presenter = SHR::currentHelper();
    // Without a root controller there is nothing to present from. The presenter must then forget
    // the view, since no disappearance will ever come to clear it.
    m_driver.window().setRootViewController(nullptr);
    m_driver.runPending();
    auto lost = std::make_shared<TimedSharer>();
    presenter.showViewController(lost);
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), nullptr) << "nothing shows, so nothing holds the next view up";

    m_driver.window().setRootViewController(m_root);
    m_driver.runPending();
    auto next = std::make_shared<TimedSharer>();
    presenter.showViewController(next);
    m_driver.advance(1);
    EXPECT_EQ(presenter.currentView(), next);
    EXPECT_EQ(next->presentingViewController(), m_root.get());
}
