// The rating prompt on the virtual clock: the counters of a version, the two days and eleven uses, what each
// answer does, the review pages, and uses counted on many threads at once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "shell/rating/RatePrompter.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

constexpr const char* kStoreAddress = "https://store.test";
constexpr const char* kStoreID = "123456789";

// The button titles are looked up by their string keys, so the tests compare and press what the
// current language shows.
std::string later()
{
    return fnd::localizedString("STRING_RATE_LATER_BUTTON");
}

std::string rate()
{
    // The title holds a "%@" that the product's name replaces; without the substitution no button
    // would match.
    return fnd::substituteFormat(fnd::localizedString("STRING_RATE_OK_BUTTON_%@"), { "Lumentra" });
}

std::string decline()
{
    return fnd::localizedString("STRING_RATE_MESSAGE_CANCEL_BUTTON");
}

class RatePrompterTest : public test::AppHomeTest {
protected:
    // The prompter is a shared instance that outlives each test, so its store is set anew here,
    // after the home and the driver exist. The route is made reachable because the prompt is
    // withheld without one.
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        driver = std::make_unique<ui::TestDriver>();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        prompter().setStore(kStoreAddress, kStoreID);
    }
    void TearDown() override
    {
        // Uses may still be counting on threads of their own; they have to finish before the
        // driver and the home go away.
        ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20));
        // Alerts outlive the driver: the next test starts without this one's.
        driver->runPending();
        while (auto alert = driver->visibleAlert()) driver->pressAlertButton(alert->buttonTitles.back());
        driver.reset();
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        test::AppHomeTest::TearDown();
    }
    static RatePrompter& prompter() { return *RatePrompter::sharedInstance(); }
    static fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }

    // `n` uses, each counted as the counting thread counts it, with the prompt allowed.
    void use(int n = 1)
    {
        for (int i = 0; i < n; ++i) prompter().incrementAndRate(true);
        // Handles what the uses left pending, so that prompting() sees an alert they asked for.
        driver->runPending();
    }
    bool prompting() { return driver->visibleAlert().has_value(); }

    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(RatePrompterTest, AsksOnceTwoDaysAndElevenUsesHavePassed)
{
    // The first use starts the two days. Ten uses are one short, and the clock then moves by
    // exactly the wait, so the eleventh use meets both limits at their lowest values.
    use(10);
    driver->advance(RatePrompter::kWaitSeconds);
    use();
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), 11);
    ASSERT_TRUE(prompting());
    const ui::VisibleAlert alert = *driver->visibleAlert();
    // The order matters to TearDown, which presses the last title: that is "later", which neither
    // declines nor rates.
    EXPECT_EQ(alert.buttonTitles, (std::vector<std::string> { decline(), rate(), later() }));
}

TEST_F(RatePrompterTest, ElevenUsesWithinTwoDaysDoNotAsk)
{
    // The uses suffice from the start and only the time is missing: the twelfth use comes one
    // second early, the thirteenth exactly on time.
    use(11);
    driver->advance(RatePrompter::kWaitSeconds - 1);
    use();
    EXPECT_FALSE(prompting());
    driver->advance(1);
    use();
    EXPECT_TRUE(prompting());
}

TEST_F(RatePrompterTest, ANewVersionStartsTheCountersOver)
{
    // A state in which the older version was used often and already answered: were any of it kept,
    // the counts would be wrong or the question would never come.
    defaults().setObject(fnd::Value("0.1-older"), RatePrompter::kCurrentVersion);
    defaults().setInteger(40, RatePrompter::kUseCount);
    defaults().setInteger(3, RatePrompter::kSignificantEventCount);
    defaults().setDouble(1, RatePrompter::kFirstUseDate);
    defaults().setBool(true, RatePrompter::kDeclinedToRate);
    defaults().setBool(true, RatePrompter::kRatedCurrentVersion);
    defaults().setDouble(5, RatePrompter::kReminderRequestDate);
    use();

    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    EXPECT_EQ(defaults().stringForKey(RatePrompter::kCurrentVersion), version.asString());
    // The use that finds the new version is itself counted, so the result is 1, neither 0 nor 41.
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), 1);
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kSignificantEventCount), 0);
    // An exact match is possible because the clock of the test moves only when the driver advances
    // it.
    EXPECT_DOUBLE_EQ(defaults().doubleForKey(RatePrompter::kFirstUseDate), fnd::Date::now().timeIntervalSince1970());
    EXPECT_FALSE(defaults().boolForKey(RatePrompter::kDeclinedToRate));
    EXPECT_FALSE(defaults().boolForKey(RatePrompter::kRatedCurrentVersion));
    EXPECT_EQ(defaults().doubleForKey(RatePrompter::kReminderRequestDate), 0);
    // The old version's uses do not count towards this one's prompt.
    driver->advance(RatePrompter::kWaitSeconds);
    // With the one use above this makes ten, one short; the next is the eleventh.
    use(9);
    EXPECT_FALSE(prompting());
    use();
    EXPECT_TRUE(prompting());
}

TEST_F(RatePrompterTest, LaterAsksAgainTwoDaysAfterTheAnswer)
{
    use(11);
    driver->advance(RatePrompter::kWaitSeconds);
    use();
    ASSERT_TRUE(driver->pressAlertButton(later()));
    // The wait now runs from the answer. The first use is already more than two days old, so a
    // wait measured from there would ask again at once.
    driver->advance(RatePrompter::kWaitSeconds - 1);
    use();
    EXPECT_FALSE(prompting());
    driver->advance(1);
    use();
    EXPECT_TRUE(prompting());
    // Putting the question off must not open the review page.
    EXPECT_TRUE(driver->openedURLs().empty());
}

TEST_F(RatePrompterTest, DecliningOrRatingEndsTheQuestionsOfThisVersion)
{
    struct Case {
        std::string button;
        const char* key;
        bool opensReview;
    };
    // Both cases run in the same home and with the same driver, so the second also shows that a
    // new version clears the first one's refusal.
    for (const Case& c : { Case { decline(), RatePrompter::kDeclinedToRate, false },
             Case { rate(), RatePrompter::kRatedCurrentVersion, true } }) {
        SCOPED_TRACE(c.button);
        // Opened addresses add up over the cases, so each case compares with the count it began
        // with.
        const size_t opened = driver->openedURLs().size();
        use(11);
        driver->advance(RatePrompter::kWaitSeconds);
        use();
        ASSERT_TRUE(driver->pressAlertButton(c.button));
        EXPECT_TRUE(defaults().boolForKey(c.key));
        EXPECT_EQ(driver->openedURLs().size(), opened + (c.opensReview ? 1 : 0));
        // Far past both limits, with twenty uses more, so only the stored answer can be what keeps
        // the question away.
        driver->advance(10 * RatePrompter::kWaitSeconds);
        use(20);
        EXPECT_FALSE(prompting());
        // The next case starts as the first use of a new version.
        defaults().setObject(fnd::Value("0.0-before"), RatePrompter::kCurrentVersion);
    }
    // The rating case runs last, so the last address opened is its review page.
    EXPECT_NE(driver->openedURLs().back().find(kStoreID), std::string::npos);
}

TEST_F(RatePrompterTest, WithoutANetworkTheUseCountsAndNothingAsks)
{
    use(11);
    driver->advance(RatePrompter::kWaitSeconds);
    // Zero stands for flags that were read and show no route; an empty optional would take the
    // override away instead.
    sys::ReachabilityTarget::setTestFlags(0u);
    use();
    EXPECT_FALSE(prompting());
    // The eleven uses before and the one offline make twelve. The missed question is not taken as
    // answered, so the next use with a route asks.
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), 12);
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    use();
    EXPECT_TRUE(prompting());
}

// The shipped build names no store id: "Rate" could open nothing, so the question is never put, and the uses
// still count towards a build that names one.
TEST_F(RatePrompterTest, WithoutAReviewPageNothingAsks)
{
    struct Case {
        const char* address;
        const char* storeID;
    };
    // The id and the address are left out in turn, since either one missing is enough to leave no
    // page to open.
    for (const Case& c : { Case { kStoreAddress, "" }, Case { "", kStoreID } }) {
        SCOPED_TRACE(std::string(c.address) + " " + c.storeID);
        // A different stored version makes the next use start the counters over, so each case
        // counts 11 + 5 = 16 by itself.
        defaults().setObject(fnd::Value("0.0-before"), RatePrompter::kCurrentVersion);
        prompter().setStore(c.address, c.storeID);
        use(11);
        driver->advance(RatePrompter::kWaitSeconds);
        use(5);
        EXPECT_FALSE(prompting());
        EXPECT_FALSE(defaults().boolForKey(RatePrompter::kRatedCurrentVersion));
        EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), 16);
    }
    // The second case's uses and waiting time still stand, so a single use is enough once there is
    // a page.
    prompter().setStore(kStoreAddress, kStoreID);
    use();
    EXPECT_TRUE(prompting());
}

TEST_F(RatePrompterTest, AStartAndARestoreAreEachAUseCountedOnAThreadOfTheirOwn)
{
    RatePrompter::appLaunched(true);
    RatePrompter::appEnteredForeground(true);
    // Both calls hand the counting to other threads, so the count may be read only after these are
    // done.
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20));
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), 2);
}

TEST_F(RatePrompterTest, UsesCountedOnEightThreadsAtOnceAreAllKept)
{
    constexpr int kThreads = 8;
    constexpr int kUsesEach = 12;
    for (int t = 0; t < kThreads; ++t) {
        fnd::Thread::detachNewThread("uses", [] {
            // Eight threads of twelve uses must give 96. If two threads read the same old count
            // and each wrote back one more, a use would be lost and the sum would fall short.
            for (int i = 0; i < kUsesEach; ++i) prompter().incrementAndRate(false);
        });
    }
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(60));
    EXPECT_EQ(defaults().integerForKey(RatePrompter::kUseCount), kThreads * kUsesEach);
}

TEST(RatePrompterReviewPage, NamesTheProductOnThePageThatSuitsTheDevices)
{
    fnd::Value phoneOnly = fnd::Value::dictionary();
    phoneOnly.set("UISupportedInterfaceOrientations", fnd::Value::array());
    // The key for the tablet goes on a copy; phoneOnly must stay without it, as the first case
    // relies on that.
    fnd::Value both = phoneOnly;
    both.set("UISupportedInterfaceOrientations~ipad", fnd::Value::array());
    struct Case {
        fnd::Value info;
        std::string expected;
    };
    const std::string store = std::string(kStoreAddress) + "/WebObjects/MZStore.woa/wa/";
    // Only the general key without the tablet's leads to viewSoftware. A dictionary with neither
    // key gets the same reviews page as one with both.
    for (const Case& c : {
             Case { phoneOnly, store + "viewSoftware?id=" + kStoreID },
             Case { both,
                 store + "viewContentsUserReviews?id=" + kStoreID
                     + "&onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software" },
             Case { fnd::Value::dictionary(),
                 store + "viewContentsUserReviews?id=" + kStoreID
                     + "&onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software" },
         }) {
        // The address is passed with a slash at its end, while the expected one has a single slash
        // before "WebObjects": the slash must not be doubled.
        EXPECT_EQ(RatePrompter::reviewURL(c.info, std::string(kStoreAddress) + "/", kStoreID), c.expected);
    }
    // Without an id or an address the result is an empty string, not a partial address.
    EXPECT_EQ(RatePrompter::reviewURL(phoneOnly, kStoreAddress, ""), "");
    EXPECT_EQ(RatePrompter::reviewURL(phoneOnly, "", kStoreID), "");
}

} // namespace
} // namespace lumentra
