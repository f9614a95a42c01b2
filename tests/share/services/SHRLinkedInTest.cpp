// LinkedIn against the loopback OAuth peer, which checks every signature with oauthlib and reads the share with
// Python's xml.etree: the login's token steps with the callback and the verifier, the share of a link or a text as
// the service reads it, and the replies that go wrong, each ending the share once with the sharer let go. Logins
// live in the home's keychain file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLRequest.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRLinkedIn.h"
#include "share/services/ShareServices.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "util/json/jsoncodec/JSONDecoder.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

constexpr double kPatience = 60;
// Drives the setup, the cleanup and the test that takes each address away in turn, so a name added
// here is covered by all three.
const char* const kOrigins[] = { "LUMENTRA_LINKEDIN_API_ADDRESS", "LUMENTRA_LINKEDIN_WEB_ADDRESS" };

// What a share came to, as its delegate heard it.
struct Outcome : SHRSharerDelegate {
    std::vector<std::string> events;
    void sharerStartedSending(SHRSharer&) override { events.push_back("start"); }
    void sharerFinishedSending(SHRSharer&) override { events.push_back("finish"); }
    // Flattens a failure into one string, such as "fail reason (relogin)", so a test can compare
    // the order, the text and the request for a new login in one go.
    void sharerFailedWithError(SHRSharer&, const fnd::Error& error, bool relogin) override
    {
        events.push_back("fail " + error.localizedDescription() + (relogin ? " (relogin)" : ""));
    }
    void sharerCancelledSending(SHRSharer&) override { events.push_back("cancel"); }
    // Only the last event counts, and a cancellation is no end here: a wait on a cancelled share
    // would run into its time limit. The search limited to position 0 is a test for the prefix
    // "fail".
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0); }
};

class SHRLinkedInTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        // The query in the callback is deliberate: its ? and = must survive the encoding in the
        // signed request as part of one value.
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/linkedin?x=1";
        for (const char* name : kOrigins) setenv(name, origin.c_str(), 1);
        m_configurator = test::TestConfigurator::install();
        m_configurator->put("linkedInConsumerKey", fnd::Value("li-Ck7Q2w"));
        m_configurator->put("linkedInSecret", fnd::Value("li-s3cr&t/+x"));
        m_configurator->put("linkedInCallbackUrl", fnd::Value(m_callback));
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // Tells the peer this run's callback and asks for no faults.
        control("");
    }
    void TearDown() override
    {
        // Repeated here because a failed assertion leaves a test early, and a shortened timeout
        // would then carry over to the tests that follow.
        fnd::setIdleTimeoutScaleForTesting(1);
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        for (const char* name : kOrigins) unsetenv(name);
    }
    // Faults are appended as they stand, in the form "share=401", so they must already be fit for
    // a query. The callback goes along each time, and an empty string adds no stray &.
    void control(const std::string& faults)
    {
        fetchText(
            m_peer.url("/control?callback=" + fnd::percentEscape(m_callback) + (faults.empty() ? "" : "&" + faults)));
    }
    std::string peerLog() { return fetchText(m_peer.url("/control/log")); }
    // The last "share" line the peer logged, as the service read it.
    fnd::Value lastShare()
    {
        const std::string log = peerLog();
        // The log holds the shares of earlier rows too, so the search runs from the end.
        const size_t at = log.rfind("share {");
        if (at == std::string::npos) return fnd::Value();
        // "share " is six characters, so at + 6 is the opening brace. With the match at 10 and the
        // line break at 40, 24 characters from 16 to 39 are taken. Without a line break the length
        // becomes huge and substr stops at the end of the log.
        const std::string line = log.substr(at + 6, log.find('\n', at) - at - 6);
        auto value = JSONDecoder::decoder()->objectWithData(fnd::Data(line.begin(), line.end()));
        // Text that can't be decoded gives a null value, the same as no share at all, and callers
        // notice it by asking for a dictionary first.
        return value ? *value : fnd::Value();
    }
    static std::string fetchText(const std::string& url)
    {
        fnd::HTTPURLResponse response;
        fnd::Error error;
        auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), &response, &error);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // Puts a login in place without going through the web page. The slash and the space in the
    // token's secret must be percent-encoded for the signature to hold.
    static void storeAccessToken()
    {
        SHRCredentials::setAuthValue("370773112-AcCeSs", "accessKey", "SHRLinkedIn");
        SHRCredentials::setAuthValue("acs-9d/e f", "accessSecret", "SHRLinkedIn");
    }
    bool spinnerShown()
    {
        // Moves the clock before looking, so an indicator that is just fading out isn't taken for
        // one that is stuck. Calling this therefore has an effect on whatever else is timed.
        m_driver.advance(2);
        const SHRActivityIndicator& indicator = SHRActivityIndicator::currentIndicator();
        return indicator.superview() && !indicator.isHidden() && indicator.alpha() > 0.01;
    }
    // Sends the item with the stored token, quietly; the events once the share ended, the sharer let go.
    std::vector<std::string> send(SHRItem item)
    {
        auto outcome = std::make_shared<Outcome>();
        // The weak pointer outlives the inner block, which holds the test's only strong reference.
        // From there on the sharer must keep itself alive until the reply is in, and then let go.
        std::weak_ptr<SHRLinkedIn> weak;
        {
            auto sharer = std::make_shared<SHRLinkedIn>();
            weak = sharer;
            sharer->setShareDelegate(outcome);
            // A quiet sharer sends without the composer, so nothing has to be tapped.
            sharer->setQuiet(true);
            sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
            EXPECT_TRUE(sharer->isAuthorized());
            EXPECT_TRUE(sharer->send());
        }
        EXPECT_TRUE(m_driver.runUntil([&] { return outcome->ended(); }, kPatience));
        // Leaves time for the sharer to be released and for a wrongly repeated event to arrive.
        // Such an event would show up in the returned list.
        m_driver.advance(0.5);
        EXPECT_TRUE(weak.expired()) << "the hold is released";
        return outcome->events;
    }
    // The login view the presenter shows, wherever it is wrapped.
    static SHROAuthView* shownLoginView()
    {
        // The local reference ends with this function, so the raw pointer it returns is good only
        // while the presenter keeps the view.
        auto current = SHR::currentHelper().currentView();
        if (!current) return nullptr;
        if (auto* view = dynamic_cast<SHROAuthView*>(current.get())) return view;
        auto* wrapper = dynamic_cast<ui::NavigationController*>(current.get());
        return wrapper ? dynamic_cast<SHROAuthView*>(wrapper->topViewController()) : nullptr;
    }

    // Declared before the driver and so destroyed after it, which keeps the peer answering until
    // the driver is gone.
    test::HttpPeer m_peer { "oauth_provider.py" };
    std::string m_callback;
    std::shared_ptr<test::TestConfigurator> m_configurator;
    ui::TestDriver m_driver;
};

} // namespace

TEST_F(SHRLinkedInTest, IsRegisteredListedAndFailsAtOnceWithoutItsOrigins)
{
    // Fills the process-wide registry, which is why the test takes the class out again at its end.
    registerShareServices();
    auto answers = SHRSharerRegistry::classAnswers("SHRLinkedIn");
    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(answers->sharerTitle, "LinkedIn");
    EXPECT_TRUE(answers->canShareText && answers->canShareURL && answers->canShare);
    EXPECT_FALSE(answers->canShareImage);
    EXPECT_TRUE(answers->isConfigured);
    bool listed = false;
    for (const fnd::Value& service : SHR::sharersDictionary().get("services").asArray())
        listed = listed || (service.isString() && service.asString() == "SHRLinkedIn");
    EXPECT_TRUE(listed) << "the stock menu offers it";

    for (const char* missing : kOrigins) {
        SCOPED_TRACE(missing);
        // A copy is required, as the pointer from getenv may no longer be valid after unsetenv.
        // SetUp has set both names, so the pointer isn't null here.
        const std::string kept = *std::getenv(missing) ? std::getenv(missing) : "";
        unsetenv(missing);
        EXPECT_FALSE(SHRSharerRegistry::classAnswers("SHRLinkedIn")->isConfigured);
        auto outcome = std::make_shared<Outcome>();
        auto sharer = std::make_shared<SHRLinkedIn>();
        sharer->setShareDelegate(outcome);
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("a passage")));
        sharer->share();
        m_driver.runPending();
        // Exactly one event means that the failure came before any "start", so the sharer refused
        // before it tried to send.
        ASSERT_EQ(outcome->events.size(), 1u);
        EXPECT_TRUE(outcome->events[0].starts_with("fail ")) << outcome->events[0];
        EXPECT_FALSE(SHR::currentHelper().currentView()) << "no login page opens";
        // An alert is not demanded, but one that is open must be closed, or it would still be
        // there in the next pass.
        if (m_driver.visibleAlert()) {
            EXPECT_TRUE(m_driver.pressAlertButton("Close"));
        }
        m_driver.runPending();
        // Restored before the next pass, so that each pass misses just one of the two addresses.
        setenv(missing, kept.c_str(), 1);
    }
    // Since the peer stays up throughout, the missing request shows that the sharer stopped by
    // itself and not because nobody answered.
    EXPECT_EQ(peerLog().find("request_token"), std::string::npos) << "nothing went out";
    SHRSharerRegistry::unregisterClass("SHRLinkedIn");
}

// The page's answer is handed to the sharer directly instead of being tapped through, so rows can
// return what a real page would not, such as no verifier.
TEST_F(SHRLinkedInTest, TheLoginSignsTheCallbackAndTheVerifierAndKeepsTheToken)
{
    struct Row {
        std::string callback; // configured
        std::map<std::string, std::string> returned; // by the login page
        std::string logged;
    };
    const std::string callback = m_callback;
    const Row rows[] = {
        { callback, { { "oauth_token", "rq-7f1c" }, { "oauth_verifier", "v-5e" } },
            "access_token callback=" + callback + " verifier=v-5e" },
        // Neither an unset callback nor a missing verifier goes out as an empty parameter.
        { "", { { "oauth_token", "rq-7f1c" }, { "oauth_verifier", "v-5e" } },
            "access_token callback=(none) verifier=v-5e" },
        { callback, { { "oauth_token", "rq-7f1c" } }, "access_token callback=" + callback + " verifier=(none)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logged);
        // Must come before the sharer is used, because the callback is read from the
        // configuration.
        m_configurator->put("linkedInCallbackUrl", fnd::Value(row.callback));
        auto sharer = std::make_shared<SHRLinkedIn>();
        sharer->promptAuthorization();
        SHROAuthView* login = nullptr;
        // The condition also stores the view it finds, so the pointer is ready once the wait
        // succeeds.
        ASSERT_TRUE(m_driver.runUntil([&] { return (login = shownLoginView()) != nullptr; }, kPatience)) << peerLog();
        ASSERT_TRUE(login->webView().request().has_value());
        // The request token in the address comes from the peer, so the first token step was over
        // before the page was asked for.
        EXPECT_EQ(login->webView().request()->url(),
            "http://127.0.0.1:" + std::to_string(m_peer.port()) + "/uas/oauth/authorize?oauth_token=rq-7f1c");
        EXPECT_EQ(sharer->authorizeCallbackURL(), row.callback);
        // What the page's redirect to the callback hands over.
        sharer->tokenAuthorizeView(*login, true, row.returned, std::nullopt);
        // The token exchange runs on after the call above has returned, and the stored key is the
        // sign that it is done.
        ASSERT_TRUE(m_driver.runUntil(
            [&] { return SHRCredentials::getAuthValueForKey("accessKey", "SHRLinkedIn").has_value(); }, kPatience))
            << peerLog();
        const std::string log = peerLog();
        EXPECT_NE(log.find(row.logged + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("bad-signature"), std::string::npos) << log;
        EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessSecret", "SHRLinkedIn"), "acs-9d/e f");
        EXPECT_FALSE(spinnerShown());
        // A new object knows nothing of the login just made, so its answer has to come from the
        // stored credentials.
        EXPECT_TRUE(std::make_shared<SHRLinkedIn>()->isAuthorized());
        // Also needed by the next row: with the old key still stored, its wait for a key would end
        // at once and prove nothing.
        std::make_shared<SHRLinkedIn>()->logout();
        EXPECT_FALSE(std::make_shared<SHRLinkedIn>()->isAuthorized());
        SHR::currentHelper().resetForTesting();
        m_driver.runPending();
    }
}

TEST_F(SHRLinkedInTest, AShareArrivesAsTheServiceReadsIt)
{
    storeAccessToken();
    struct Row {
        SHRItem item;
        std::string comment;
        std::optional<std::string> url;
        std::string visibility;
        std::vector<std::string> elements;
    };
    SHRItem link = SHRItem::withURL(
        *fnd::URL::withString("https://example.org/b?a=1&b=%22q%22"), "Tolstoy <War & Peace> \"1869\"");
    // Text that looks escaped must come back unchanged: &lt; has to travel as &amp;lt;, or the
    // service would read a plain < instead.
    SHRItem escapedAlready = SHRItem::withText("a &lt; b, and a tab\there");
    // Characters XML forbids are left out, so the document stays readable.
    SHRItem controls = SHRItem::withText(std::string("bell\x07, nul") + '\0' + " and \xEF\xBF\xBF gone");
    SHRItem restricted = SHRItem::withText("for my connections");
    // Overrides the "anyone" that the other rows get by default.
    restricted.setCustomValue(fnd::Value("connections-only"), "visibility.code");
    const std::vector<std::string> withLink { "comment", "content", "visibility" };
    const std::vector<std::string> textOnly { "comment", "visibility" };
    // In the third row each forbidden character goes but the spaces beside it stay. The last one,
    // U+FFFF in UTF-8, stood between two spaces, hence the double space before "gone". The null is
    // added as a single char, because a literal would end there.
    const Row rows[] = {
        { link, "Tolstoy <War & Peace> \"1869\"", "https://example.org/b?a=1&b=%22q%22", "anyone", withLink },
        { escapedAlready, "a &lt; b, and a tab\there", std::nullopt, "anyone", textOnly },
        { controls, "bell, nul and  gone", std::nullopt, "anyone", textOnly },
        { restricted, "for my connections", std::nullopt, "connections-only", textOnly },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comment);
        EXPECT_EQ(send(row.item), (std::vector<std::string> { "start", "finish" })) << peerLog();
        const fnd::Value share = lastShare();
        // Stops the test here when no share was logged, since the lookups below need a dictionary.
        ASSERT_TRUE(share.isDictionary()) << peerLog();
        EXPECT_TRUE(share.get("parseError").isNull()) << peerLog();
        EXPECT_EQ(share.get("contentType").asString(), "text/xml;charset=UTF-8");
        EXPECT_EQ(share.get("root").asString(), "share");
        EXPECT_EQ(share.get("comment").asString(), row.comment);
        if (row.url) {
            EXPECT_EQ(share.get("url").asString(), *row.url);
        } else {
            EXPECT_TRUE(share.get("url").isNull());
        }
        EXPECT_EQ(share.get("visibility").asString(), row.visibility);
        std::vector<std::string> elements;
        for (const fnd::Value& element : share.get("elements").asArray()) elements.push_back(element.asString());
        // Compared as a list, so the order of the elements counts as well as their presence: a
        // text must have no "content" at all, not an empty one.
        EXPECT_EQ(elements, row.elements);
    }
    EXPECT_EQ(peerLog().find("bad-signature"), std::string::npos) << peerLog();
}

TEST_F(SHRLinkedInTest, TheDocumentIsWrittenWithoutSpaceAndEscapesTheAmpersandFirst)
{
    // If the quotes were replaced first, the & of &quot; would be escaped again and give
    // &amp;quot;. The expected text is one string, as adjacent literals are joined, so a single
    // space between elements would fail.
    EXPECT_EQ(SHRLinkedIn::shareDocument("a &lt; \"b\"", std::string("https://h/?a=1&b=2"), "anyone"),
        R"(<?xml version="1.0" encoding="UTF-8"?><share><comment>a &amp;lt; &quot;b&quot;</comment>)"
        R"(<content><submitted-url>https://h/?a=1&amp;b=2</submitted-url></content>)"
        R"(<visibility><code>anyone</code></visibility></share>)");
}

TEST_F(SHRLinkedInTest, EveryFailureEndsTheShareOnceWithoutAskingForALogin)
{
    storeAccessToken();
    struct Row {
        const char* fault;
        std::string failure;
    };
    const std::string why = std::string("fail ") + SHRLinkedIn::RefusedShareText;
    // Only the two refusals by status have a text fixed here. An empty string stands for failures
    // whose wording is left open, and those are checked for their form instead.
    const Row rows[] = {
        { "share=401", why },
        { "share=500", why },
        { "share=drop", "" },
        { "share=stall", "" },
        { "share=huge", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        control(row.fault);
        // A stall ends in half a second rather than the ten of a real one.
        fnd::setIdleTimeoutScaleForTesting(std::string(row.fault) == "share=stall" ? 0.05 : 1);
        const std::vector<std::string> events = send(SHRItem::withText("a passage"));
        // Reset before the assertions, which may leave the test at once.
        fnd::setIdleTimeoutScaleForTesting(1);
        // Two events, start and failure, show that the share ended once. The size is asserted
        // first because both places are read below.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], "start");
        if (!row.failure.empty()) {
            EXPECT_EQ(events[1], row.failure);
        } else {
            // The ending matters as much as the beginning: "(relogin)" would mean that a broken
            // connection is taken for a lost login.
            EXPECT_TRUE(events[1].starts_with("fail ") && !events[1].ends_with("(relogin)")) << events[1];
        }
        m_driver.advance(1);
        EXPECT_FALSE(spinnerShown());
        EXPECT_FALSE(SHR::currentHelper().currentView()) << "no login page opens";
    }
    // The rows include a 401, so even a refusal for want of authorization leaves the stored key in
    // place.
    EXPECT_TRUE(SHRCredentials::getAuthValueForKey("accessKey", "SHRLinkedIn").has_value()) << "the login is kept";
}

TEST_F(SHRLinkedInTest, TheComposerEditsTheLinksTitleOrTheTextAndSends)
{
    storeAccessToken();
    struct Row {
        SHRItem item;
        std::string shown;
        bool hasLink;
        std::string typed;
    };
    const Row rows[] = {
        { SHRItem::withURL(*fnd::URL::withString("https://example.org/b"), "War and Peace"), "War and Peace", true,
            " (1869)" },
        { SHRItem::withText("A passage"), "A passage", false, ", read aloud" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        auto outcome = std::make_shared<Outcome>();
        auto sharer = std::make_shared<SHRLinkedIn>();
        sharer->setShareDelegate(outcome);
        sharer->setItem(std::make_shared<SHRItem>(row.item));
        // Unlike the quiet sends, this opens the composer. Nothing is sent until the button is
        // pressed.
        sharer->share();
        SHRFormControllerLargeTextField* composer = nullptr;
        // The cast gives null as long as another controller, or none, is on top, so the assignment
        // doubles as the condition.
        ASSERT_TRUE(m_driver.runUntil(
            [&] { return (composer = dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController())); },
            kPatience));
        m_driver.advance(1);
        EXPECT_EQ(composer->text(), row.shown);
        EXPECT_EQ(composer->hasLink(), row.hasLink);
        EXPECT_EQ(composer->maxTextLength(), SHRLinkedIn::MaximumCommentLength);
        // Replaces the whole text and adds nothing by itself, so the shown part is repeated. The
        // first row then sends "War and Peace (1869)".
        composer->setText(row.shown + row.typed);
        ASSERT_TRUE(m_driver.pressButton("Send to LinkedIn"));
        ASSERT_TRUE(m_driver.runUntil([&] { return outcome->ended(); }, kPatience));
        EXPECT_EQ(outcome->events, (std::vector<std::string> { "start", "finish" }));
        // For a link the edited title arrives as the comment, the same field that carries a plain
        // text.
        EXPECT_EQ(lastShare().get("comment").asString(), row.shown + row.typed);
        // The composer has to be gone before the next row, whose wait and button press must meet
        // its own composer. The clock moves on between hiding and reset to let the removal finish.
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        m_driver.advance(1);
        SHR::currentHelper().resetForTesting();
    }
}

TEST_F(SHRLinkedInTest, ALinkWithoutATitleOrAnotherKindIsNotSent)
{
    storeAccessToken();
    SHRItem untitled = SHRItem::withURL(*fnd::URL::withString("https://example.org/b"));
    SHRItem image = SHRItem::withImage(nullptr, "x");
    // Pointers let the loop run over the two items without copying them into the list. The copy
    // each sharer gets is made below.
    for (SHRItem* item : { &untitled, &image }) {
        auto sharer = std::make_shared<SHRLinkedIn>();
        sharer->setQuiet(true);
        sharer->setItem(std::make_shared<SHRItem>(*item));
        EXPECT_TRUE(sharer->isAuthorized());
        // The sharer is authorized, so the refusal can only be due to the item: the link has no
        // title to serve as the comment, and an image is a kind this service doesn't take.
        EXPECT_FALSE(sharer->send());
    }
    // Gives a request that was sent in spite of the refusal time to reach the peer before the log
    // is read.
    m_driver.advance(1);
    EXPECT_EQ(peerLog().find("share "), std::string::npos);
}
