// The Facebook service over the loopback Graph peer: a passage to the feed, every reply ending in one event and the
// hold let go once, the feed dialog's answers, the item kept across a login with its picture, and logging out.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLError.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/ScriptedSharer.h"
#include "share/services/ShareServices.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/SHRFacebook.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/Facebook.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controls/NavigationBar.h"
#include "ui/testing/TestDriver.h"
#include "util/json/trace/TRJSON.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Collects the share notifications from its construction on, so a test makes it just before the
// step it watches. The observers capture this object's address, so it must stay where it was made.
struct Events {
    Events()
    {
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification,
                 SHRSendDidFailWithErrorNotification, SHRSendDidCancelNotification, SHRAuthDidFinishNotification })
            observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { names.push_back(name); }));
    }
    // The events that end a send.
    std::vector<std::string> outcomes() const
    {
        // Drops the start and the finished login. What remains is a finish, a failure or a cancel,
        // with repeats kept so that a send ending twice shows as two entries.
        std::vector<std::string> ends;
        for (const auto& name : names)
            if (name != SHRSendDidStartNotification && name != SHRAuthDidFinishNotification) ends.push_back(name);
        return ends;
    }
    std::vector<std::string> names;
    // Declared after the names, so the observers are destroyed first and none can write to a list
    // that is already gone.
    std::vector<fnd::ScopedObserver> observers;
};

gfx::ImageRef picture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    context->setFillColor(gfx::Color(0.8, 0.3, 0.1, 1));
    context->fillRect({ 0, 0, double(width), double(height) });
    return gfx::Image::withContext(*context);
}

class SHRFacebookService : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // The values the service reads come from this object. The fixture keeps it so that a test
        // can change one later, as the test of the actions does.
        m_configurator = test::TestConfigurator::install();
        m_configurator->put("facebookAppId", "502719384620157");
        m_configurator->put("appName", "Lumentra");
        m_configurator->put("appURL", "https://lumentra.org/reader/#lumentra");
        const std::string origin = m_peer.url("");
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        // The share helper and the Facebook client are shared by the whole process. They are put
        // back to a known state here, or a token or a screen left by the previous test would
        // decide how the next one goes.
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        // Reachability is set by hand, so a send does not depend on the machine's network. The
        // loopback peer answers without one.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // The shared client may still hold a token from an earlier test. It is flushed so that a
        // test starts logged out unless it stores a token itself.
        SHRFacebook::flushAccessToken();
        SHRFacebook::facebook().setAppId("502719384620157");
    }
    void TearDown() override
    {
        // No value takes the forced flags off again, so later tests in the process see the real
        // ones.
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        // A failed assertion can leave a test while the scale is still shortened, so it is put
        // back here as well.
        fnd::setIdleTimeoutScaleForTesting(1);
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            unsetenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str());
    }
    std::string get(const std::string& path)
    {
        auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(m_peer.url(path)), nullptr, nullptr);
        return body ? std::string(body->begin(), body->end()) : "";
    }
    fnd::Value log()
    {
        TRJSON json;
        return json.objectWithString(get("/log")).value_or(fnd::Value::array());
    }
    // Writes the token only to the defaults, as an earlier run of the application would have left
    // it. The shared client gets it when a sharer is asked isAuthorized(), which is why the tests
    // ask that before they send.
    void storeToken(double secondsAhead)
    {
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        defaults.setObject(fnd::Value("T0K3N"), SHRFacebook::kAccessTokenKey);
        defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + secondsAhead),
            SHRFacebook::kExpiryDateKey);
        get("/token?t=T0K3N");
    }
    // Sends as the share flow does: the flow keeps the sharer until the send's outcome.
    static bool send(const std::shared_ptr<SHRFacebook>& sharer)
    {
        // The hold comes before the send, so it is already there to be released if the send ends
        // inside the call.
        SHRShareFlow::shared().keep(sharer);
        return sharer->send();
    }
    // Pumps until the flow has let go of the sharer (its last reference goes a turn later).
    void settle(const std::shared_ptr<SHRFacebook>& sharer)
    {
        // Finishing is judged by the flow's hold and not by an event, because some sends end
        // without one. A hold that is not released shows as a time-out here.
        EXPECT_TRUE(m_driver.runUntil([&] { return !SHRShareFlow::shared().isRunning(*sharer); }, 60));
        m_driver.runPending();
        m_driver.runPending();
    }

    test::HttpPeer m_peer { "graph_peer.py" };
    ui::TestDriver m_driver;
    std::shared_ptr<test::TestConfigurator> m_configurator;
};

} // namespace

TEST_F(SHRFacebookService, APassageGoesToTheFeedWholeWithTheGetAction)
{
    // The registry makes a sharer from its class name, so the services have to be registered
    // first. The application's own class and the one it builds on are both found.
    registerShareServices();
    auto made = SHRSharerRegistry::create("QVSHRFacebook");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sharerTitle(), "Facebook");
    EXPECT_TRUE(SHRSharerRegistry::create("SHRFacebook") != nullptr);
    storeToken(3600);
    // Built in UTF-16 so that the length is counted in characters. Cyrillic letters take one unit
    // each, so the cut at exactly 4000 cannot split one, as a cut in the UTF-8 text could.
    std::u16string cyrillic;
    while (cyrillic.size() < 4000) cyrillic += u"Всё смешалось в доме Облонских. ";
    cyrillic.resize(4000);
    std::string passage = fnd::toUtf8(cyrillic);
    auto sharer = std::make_shared<QVSHRFacebook>();
    SHRItem item = SHRItem::withText(passage);
    item.title = "Анна \"Каренина\"";
    // The part after # has to be escaped in the query, or it would end the address there and take
    // the following parameters with it.
    item.URL = fnd::URL::withString("http://lumentra.example.org/reader/#lumentra");
    sharer->setItem(std::make_shared<SHRItem>(item));
    Events events;
    EXPECT_TRUE(sharer->isAuthorized());
    EXPECT_TRUE(send(sharer));
    // The reply has not been handled yet, so the flow must still hold the sharer after send()
    // returns.
    EXPECT_TRUE(SHRShareFlow::shared().isRunning(*sharer));
    settle(sharer);
    // The whole list is compared and not just the outcome, so a second start or a login event
    // would fail too.
    EXPECT_EQ(events.names, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));

    const fnd::Value records = log();
    ASSERT_EQ(records.asArray().size(), 1u);
    const fnd::Dictionary& record = records.asArray()[0].asDictionary();
    EXPECT_EQ(record.at("path").asString(), "/me/feed");
    EXPECT_TRUE(record.at("problems").asArray().empty());
    // The name is "Get " with the configured application name after it. The link keeps its slashes
    // unescaped, and the text is compared byte for byte.
    const std::string actions = R"({"name":"Get Lumentra","link":"https://lumentra.org/reader/#lumentra"})";
    // The same parameters go in the body and in the address, so both copies are checked.
    for (const char* where : { "fields", "query" }) {
        SCOPED_TRACE(where);
        const fnd::Dictionary& sent = record.at(where).asDictionary();
        EXPECT_EQ(sent.at("message").asString(), passage);
        EXPECT_EQ(sent.at("name").asString(), "Анна \"Каренина\"");
        EXPECT_EQ(sent.at("link").asString(), "http://lumentra.example.org/reader/#lumentra");
        EXPECT_EQ(sent.at("actions").asString(), actions);
        TRJSON json;
        EXPECT_TRUE(json.objectWithString(sent.at("actions").asString()).has_value());
    }
}

TEST_F(SHRFacebookService, TheActionsAreWrittenByTheJSONWriter)
{
    // The name is Lu"men\tra with a real quote and a real backslash. The JSON must put a backslash
    // before each, giving Lu\"men\\tra, while the slashes in the address stay as they are.
    m_configurator->put("appName", "Lu\"men\\tra");
    m_configurator->put("appURL", "https://x.test/a/b");
    EXPECT_EQ(SHRFacebook::actionsJSON(), R"({"name":"Get Lu\"men\\tra","link":"https://x.test/a/b"})");
}

TEST_F(SHRFacebookService, EveryReplyEndsTheSendOnceAndAFailureLogsOut)
{
    struct Case {
        std::string mode;
        bool fails;
    };
    const Case cases[] = {
        { "ok", false }, { "true", false }, { "false", true }, { "error", true }, { "error_code", true },
        { "garbage", false }, { "html500", true }, { "drop", true }, { "huge", true }, { "loop", true },
        { "stall", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        get("/reply?mode=" + c.mode);
        storeToken(3600);
        // The shared client forgets its token while the defaults keep theirs. isAuthorized() can
        // then be true only by reading the stored one.
        SHRFacebook::facebook().setAccessToken(std::nullopt);
        auto sharer = std::make_shared<QVSHRFacebook>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("A passage")));
        ASSERT_TRUE(sharer->isAuthorized());
        Events events;
        // Watches the sharer without keeping it alive, so the end of the row can tell whether
        // something still holds it.
        std::weak_ptr<QVSHRFacebook> weak = sharer;
        // Only a stalled reply meets a short idle time-out; every other send has the whole of its own.
        const bool stalls = c.mode == "stall";
        if (stalls) fnd::setIdleTimeoutScaleForTesting(0.002);
        ASSERT_TRUE(send(sharer));
        settle(sharer);
        if (stalls) fnd::setIdleTimeoutScaleForTesting(1);
        EXPECT_EQ(events.outcomes(),
            std::vector<std::string> { c.fails ? SHRSendDidFailWithErrorNotification : SHRSendDidFinishNotification });
        // The client outlives the row, so this shows whether the reply cost the session its token.
        EXPECT_EQ(SHRFacebook::facebook().isSessionValid(), !c.fails);
        if (c.fails) {
            // The fallback value makes a missing alert a plain mismatch of titles. The button then
            // closes the alert, so the next row does not begin behind it.
            EXPECT_EQ(m_driver.visibleAlert().value_or(ui::VisibleAlert {}).title, "Error");
            m_driver.pressAlertButton(m_driver.visibleAlert()->buttonTitles.front());
        }
        // The hold is gone: the last reference is the test's.
        sharer.reset();
        m_driver.runPending();
        // Neither the flow nor the shared client may keep the sharer once its send is over, after
        // a failure as after a success.
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(SHRFacebookService, TheFeedDialogsAnswersEndTheSendOnce)
{
    // The quiet flag is whether the sharer ends without telling the reader. The relogin flag marks
    // the row where the failure leads on to a new login.
    struct Case {
        std::string url;
        std::vector<std::string> outcomes;
        bool quiet;
        bool relogin;
    };
    // A success without a post_id still finishes, but quietly, since nothing was posted. An error
    // code counts as a failure on a success address as much as on a cancel one, and 190 alone asks
    // for a new login.
    const Case cases[] = {
        { "fbconnect://success?post_id=1_2", { SHRSendDidFinishNotification }, false, false },
        { "fbconnect://success", { SHRSendDidFinishNotification }, true, false },
        { "fbconnect://cancel", { SHRSendDidCancelNotification }, false, false },
        { "fbconnect://cancel?error_code=5&error_msg=Nope", { SHRSendDidFailWithErrorNotification }, false, false },
        { "fbconnect://success?error_code=190&error_msg=Expired", { SHRSendDidFailWithErrorNotification }, false,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        storeToken(3600);
        SHRFacebook::facebook().setAccessToken(std::nullopt);
        auto sharer = std::make_shared<SHRFacebook>();
        sharer->setItem(std::make_shared<SHRItem>(
            SHRItem::withURL(*fnd::URL::withString("http://lumentra.example.org/book"), std::nullopt)));
        ASSERT_TRUE(sharer->isAuthorized());
        Events events;
        ASSERT_TRUE(send(sharer));
        auto dialog = SHRFacebook::facebook().fbDialog();
        ASSERT_NE(dialog, nullptr);
        // The item has no title, so its address is used as the name.
        EXPECT_EQ(dialog->params().text("name"), "http://lumentra.example.org/book");
        EXPECT_EQ(dialog->params().text("access_token"), "T0K3N");
        // The answer is handed straight to the method the web view would ask, so no page has to be
        // drawn and no display is needed. False means that the address is acted on but not loaded.
        EXPECT_FALSE(dialog->webViewShouldStartLoadWithRequest(
            *dialog->webView(), fnd::URLRequest(c.url), web::NavigationType::FormSubmitted));
        // The dialog has already ended through its answer. Cancelling it again must add no
        // outcome, which the comparison below would show.
        dialog->cancel();
        // This row cannot use settle(), because the flow keeps the sharer for as long as the login
        // is open and the wait would run out.
        if (c.relogin) {
            // The one new login that follows the failure is a step of the share: the flow keeps it to its end.
            EXPECT_TRUE(m_driver.runUntil([&] { return !events.outcomes().empty(); }, 60));
            m_driver.runPending();
            EXPECT_TRUE(SHRShareFlow::shared().isRunning(*sharer));
        } else {
            settle(sharer);
        }
        EXPECT_EQ(events.outcomes(), c.outcomes);
        EXPECT_EQ(sharer->quiet(), c.quiet);
        if (c.relogin) {
            // The failed token must be gone from the defaults too, or the next isAuthorized()
            // would bring it back.
            EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(SHRFacebook::kAccessTokenKey).isString());
            // The alert, then the one new login, the item waiting for it.
            ASSERT_NE(SHRFacebook::facebook().loginDialog(), nullptr);
            EXPECT_TRUE(SHRFacebook::facebook().loginDialog()->isShown());
            // The item is written to the defaults, so that it is still there to be sent when the
            // login succeeds.
            EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(SHRFacebook::kStoredItemKey).isDictionary());
            // Ends the login without success, so no dialog is left over the next row.
            SHRFacebook::facebook().loginDialog()->dismissWithSuccess(false, false);
        }
        while (m_driver.visibleAlert()) m_driver.pressAlertButton(m_driver.visibleAlert()->buttonTitles.front());
        // Lets the closing dialogs and alerts finish before the next row opens its own.
        m_driver.advance(1);
    }
    // A load cut short tells nothing, and still lets the sharer go.
    storeToken(3600);
    auto sharer = std::make_shared<SHRFacebook>();
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withURL(*fnd::URL::withString("http://x.test/"), "X")));
    ASSERT_TRUE(sharer->isAuthorized());
    Events events;
    ASSERT_TRUE(send(sharer));
    // Both callbacks are called on the sharer by hand, the failed load first and the plain
    // completion after it. Together they must release the hold and post no outcome.
    sharer->dialogDidFailWithError(*SHRFacebook::facebook().fbDialog(), fnd::Error(fnd::NSURLErrorDomain, -999));
    sharer->dialogDidComplete(*SHRFacebook::facebook().fbDialog());
    settle(sharer);
    EXPECT_TRUE(events.outcomes().empty());
    // The dialog itself knows nothing of those two calls and is still open, so it is closed here.
    SHRFacebook::facebook().fbDialog()->dismissWithSuccess(false, false);
}

TEST_F(SHRFacebookService, APictureWaitsForTheLoginAndIsPostedAfterIt)
{
    auto sharer = std::make_shared<QVSHRFacebook>();
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withImage(picture(40, 30), "Cover")));
    // No token has been stored, so the send cannot go ahead. The prompt below saves the item and
    // its picture and opens the login dialog.
    EXPECT_FALSE(sharer->isAuthorized());
    sharer->promptAuthorization();
    const std::string folder = caches() + "/SHRImage";
    // Lists the paths in the picture folder. The check for the folder comes first because a
    // directory iterator throws on a missing one.
    auto storedFiles = [&] {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path());
        return names;
    };
    ASSERT_EQ(storedFiles().size(), 1u);
    const std::string first = storedFiles()[0];
    // A second login replaces the stored item and its picture.
    sharer->promptAuthorization();
    ASSERT_EQ(storedFiles().size(), 1u);
    // One file with a new name: the second prompt wrote its own picture and deleted the one it
    // replaced.
    EXPECT_NE(storedFiles()[0], first);
    SHRFacebook::facebook().loginDialog()->dismissWithSuccess(false, false);

    // Made after both prompts, so only what the login sets off is counted.
    Events events;
    // The scheme is "fb" followed by the application id, and the token stands after the #. An
    // expires_in of 0 means no end, so the date that is kept lies far ahead.
    EXPECT_TRUE(SHRFacebook::handleOpenURL("fb502719384620157://authorize#access_token=T0K3N&expires_in=0"));
    get("/token?t=T0K3N");
    EXPECT_TRUE(m_driver.runUntil([&] { return !events.outcomes().empty(); }, 60));
    settle(sharer);
    EXPECT_EQ(events.outcomes(), std::vector<std::string> { SHRSendDidFinishNotification });
    // Once the picture is posted, neither the file nor the stored item may remain, or a later
    // login would send it again.
    EXPECT_TRUE(storedFiles().empty());
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(SHRFacebook::kStoredItemKey).isDictionary());
    const fnd::Value records = log();
    ASSERT_EQ(records.asArray().size(), 1u);
    const fnd::Dictionary& record = records.asArray()[0].asDictionary();
    // An image goes to the photos address, not to the feed, with the item's title as its caption.
    EXPECT_EQ(record.at("path").asString(), "/me/photos");
    EXPECT_EQ(record.at("fields").asDictionary().at("caption").asString(), "Cover");
    ASSERT_EQ(record.at("files").asArray().size(), 1u);
    const auto& file = record.at("files").asArray()[0].asDictionary();
    EXPECT_EQ(file.at("name").asString(), "picture");
    EXPECT_EQ(file.at("png_size").asArray()[0].asInt(), 40);
    EXPECT_EQ(file.at("png_size").asArray()[1].asInt(), 30);

    // The defaults file keeps the token for this user alone, and Python reads it.
    fnd::UserDefaults::standard().synchronize();
    // Read after the defaults were synchronized, so the file on disk holds the token and date
    // checked below.
    const std::string path = fnd::UserDefaults::standard().path();
    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the nine permission bits. 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string printed;
    // A second reader checks that the file is a proper property list and that the date is a real
    // date with a year. Error output joins the printed text, so a failure shows its reason.
    EXPECT_EQ(test::run("/usr/bin/python3 -c 'import plistlib,sys;d=plistlib.load(open(sys.argv[1],\"rb\"));"
                        "print(d[\"kSHRFacebookAccessToken\"], d[\"kSHRFacebookExpiryDate\"].year)' 2>&1 "
                + test::shellQuote(path),
                  &printed),
        0)
        << printed;
    EXPECT_EQ(printed, "T0K3N 2069\n") << "a token that never expires, kept as far ahead as the file holds";

    // Logging out forgets it all, and a picture left waiting for a login.
    sharer->promptAuthorization();
    SHRFacebook::facebook().loginDialog()->dismissWithSuccess(false, false);
    // Confirms that a picture is waiting, without which the empty folder after logging out would
    // prove nothing.
    ASSERT_EQ(storedFiles().size(), 1u);
    sharer->logout();
    EXPECT_TRUE(storedFiles().empty());
    EXPECT_FALSE(SHRFacebook::facebook().isSessionValid());
    // The token, its date and the waiting item must all be absent. One left behind could log the
    // reader in again or send an old item.
    for (const char* key : { SHRFacebook::kAccessTokenKey, SHRFacebook::kExpiryDateKey, SHRFacebook::kStoredItemKey })
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(key).isNull()) << key;
    // A stored path outside the folder is neither read nor deleted.
    const std::string outside = caches() + "/keep.png";
    // A real, readable PNG is put there, so the null results below come from where the path leads
    // and not from a missing or broken file.
    ASSERT_TRUE(picture(2, 2)->writePNG(outside));
    EXPECT_EQ(SHRFacebook::storedImage(outside), nullptr);
    // This path begins with the folder's own name yet leads to caches()/keep.png, the same file as
    // above. Comparing only the start of the path would let it through.
    EXPECT_EQ(SHRFacebook::storedImage(folder + "/../keep.png"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(SHRFacebookService, TheMeAnswerIsKeptOnlyWithAUsername)
{
    // The answer without a username goes first. In the other order the details kept from "me"
    // could still be there when their absence is checked.
    for (const char* mode : { "me_plain", "me" }) {
        SCOPED_TRACE(mode);
        get(std::string("/reply?mode=") + mode);
        storeToken(3600);
        auto sharer = std::make_shared<SHRFacebook>();
        SHRItem item;
        // An item of this type carries no text or address. Its send only asks for the user's
        // details, which is why it finishes quietly.
        item.shareType = SHRShareTypeUserInfo;
        sharer->setItem(std::make_shared<SHRItem>(item));
        ASSERT_TRUE(sharer->isAuthorized());
        Events events;
        ASSERT_TRUE(send(sharer));
        settle(sharer);
        EXPECT_EQ(events.outcomes(), std::vector<std::string> { SHRSendDidFinishNotification });
        EXPECT_TRUE(sharer->quiet());
        // Both replies finish the send in the same way. The only difference is in what is kept
        // under this key.
        const fnd::Value kept = fnd::UserDefaults::standard().objectForKey(SHRFacebook::kUserInfoKey);
        if (std::string(mode) == "me")
            EXPECT_EQ(kept.asDictionary().at("username").asString(), "reader");
        else
            EXPECT_TRUE(kept.isNull());
    }
}

TEST_F(SHRFacebookService, APassageOpensTheComposerWhoseSendPostsIt)
{
    storeToken(3600);
    auto sharer = std::make_shared<QVSHRFacebook>();
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("Happy families are all alike.")));
    Events events;
    // Goes through the whole flow and not the send() helper, because the composer is a screen that
    // the flow puts up before sending.
    SHRShareFlow::shared().start(sharer);
    m_driver.advance(1);
    // The cast checks the type of the screen on top and gives null for another one, which stops
    // the test before the text is read.
    auto* composer = dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->text(), "Happy families are all alike.");
    EXPECT_FALSE(sharer->navigationBar().tintColor().has_value()) << "the application's own sharer keeps the plain bar";
    // The text is changed from the item's own, so the message in the log shows whether the edited
    // text or the original was posted.
    composer->setText("Happy families.");
    // The button is found by its title and must exist. Only this press sends the passage, so the
    // one record checked below comes from it.
    ASSERT_TRUE(m_driver.pressButton("Send to Facebook"));
    EXPECT_TRUE(m_driver.runUntil([&] { return !events.outcomes().empty(); }, 60));
    settle(sharer);
    EXPECT_EQ(events.outcomes(), std::vector<std::string> { SHRSendDidFinishNotification });
    const fnd::Value records = log();
    ASSERT_EQ(records.asArray().size(), 1u);
    EXPECT_EQ(records.asArray()[0].asDictionary().at("fields").asDictionary().at("message").asString(),
        "Happy families.");
}
