// The Evernote sharer end to end against the loopback note service: the login form (a wrong password keeps it
// open with "Login Error"; the right one is stored), a passage saved as a valid note with its cover, failures of
// every kind ending in one report on the main thread with no spinner left, and twenty sends while the main thread
// keeps drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/services/evernote/SHREvernote.h"
#include "share/services/evernote/SHREvernoteItem.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRSharer.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/testing/TestDriver.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;
using lumentra::test::HttpPeer;

namespace {

// Drives SHREvernote through a test window, from the login and share forms to the notes the peer
// received. Environment variables lead the sharer to the peer, observers collect the send
// notifications in m_events in the order they are posted, and the tests run the driver's loop
// until an end event arrives or this limit is reached. Alerts, spinner and stored login are
// examined along the way. Configuration, helper, reachability flags and idle time-out are shared
// by the process, so SetUp sets them before the window exists and TearDown puts several of them
// back.
constexpr double kNotePatience = 60;

// AppHomeTest supplies m_home, where the peer is told to work. The peer lives as long as the
// suite, while the driver, the events and the observers belong to one test.
class EvernoteSharer : public test::AppHomeTest {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("edam_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        // The base goes first, because m_home is used below.
        test::AppHomeTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(s_peer->port());
        setenv("LUMENTRA_EVERNOTE_USERSTORE_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS", origin.c_str(), 1);
        // An instance left by an earlier test would otherwise stay in place of the one configured
        // next.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHR::currentHelper().resetForTesting();
        // Forced, so that a send does not depend on the network state of the machine that runs the
        // test.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        SHREvernote::setIdleTimeoutForTesting(60);
        control("reset=1&dir=" + m_home.path());
        m_driver = std::make_unique<ui::TestDriver>();
        m_driver->window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver->runPending();
        // name is captured by value, since the loop variable is gone when a notification arrives.
        // this is captured too, so the observers have to go before the fixture does.
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification,
                 SHRSendDidFailWithErrorNotification, SHRSendDidCancelNotification })
            m_observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { m_events.push_back(name); }));
    }
    // Alerts are dismissed one by one, since another may show once the first is gone. The
    // observers go before the driver, so nothing is recorded while the window is taken down.
    void TearDown() override
    {
        while (ui::AlertCenter::defaultCenter().visibleAlert()) ui::AlertCenter::defaultCenter().pressButtonAtIndex(0);
        m_observers.clear();
        m_driver.reset();
        unsetenv("LUMENTRA_EVERNOTE_USERSTORE_ADDRESS");
        unsetenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS");
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHREvernote::setIdleTimeoutForTesting(60);
    }

    static void control(const std::string& query) { fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)); }
    static fnd::Value notes()
    {
        auto body = fnd::dataWithContentsOfURL(s_peer->url("/notes"));
        return body ? JSONDecoder().parseJSONData(*body).value_or(fnd::Value()) : fnd::Value();
    }
    // With a login stored, a share skips the login form; without one, it opens with it.
    static void storeLogin(const char* password = "secret")
    {
        SHRCredentials::setAuthValue(std::string("reader"), "username", "SHREvernote");
        SHRCredentials::setAuthValue(std::string(password), "password", "SHREvernote");
    }
    static gfx::ImageRef cover(int width, int height)
    {
        auto context = gfx::BitmapContext::create(width, height);
        context->setFillColor(gfx::Color { 0.7, 0.2, 0.1, 1 });
        context->fillRect(gfx::Rect { 0, 0, double(width), double(height) });
        return gfx::Image::withContext(*context);
    }
    // Waits for the share's one outcome; false when none came.
    bool waitForOutcome(size_t outcomes = 1)
    {
        // Counts the notifications other than the start, so finish, failure and cancel are alike
        // here; callers look at m_events to learn which came.
        return m_driver->runUntil(
            [&] {
                size_t ended = 0;
                for (const std::string& event : m_events)
                    if (event != SHRSendDidStartNotification) ++ended;
                return ended >= outcomes;
            },
            kNotePatience);
    }
    bool spinnerShown() const
    {
        // An indicator that is up but shows no spinner does not count, so its presence in a window
        // is not enough.
        auto& hud = SHRActivityIndicator::currentIndicator();
        return hud.window() && !hud.isHidden() && hud.spinner() && hud.spinner()->superview();
    }

    static HttpPeer* s_peer;
    std::unique_ptr<ui::TestDriver> m_driver;
    std::vector<std::string> m_events;
    // Declared after m_events, so it is destroyed first and no observer can write into a vector
    // that is gone.
    std::vector<fnd::ScopedObserver> m_observers;
};

HttpPeer* EvernoteSharer::s_peer = nullptr;

} // namespace

TEST_F(EvernoteSharer, AWrongPasswordKeepsTheFormOpenAndTheRightOneIsStored)
{
    // No login is stored yet, so the login form opens first.
    auto sharer = SHRSharer::shareText<SHREvernote>("a passage");
    m_driver->runPending();
    auto* form = dynamic_cast<SHRFormController*>(sharer->topViewController());
    ASSERT_NE(form, nullptr);
    // Selecting a row moves the typing there once pending work has run. erase removes what an
    // earlier try left in the field.
    const auto typeInto = [&](int row, const std::string& text, int erase) {
        form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, row }, false);
        m_driver->runPending();
        for (int i = 0; i < erase; ++i) m_driver->pressBackspace();
        ASSERT_TRUE(m_driver->typeText(text));
    };
    const auto validated = [&] {
        // The spinner has to be up before the loop runs again; after that, its disappearance marks
        // the end of the check, and false means it was still there when the patience ran out.
        form->validateForm();
        EXPECT_TRUE(spinnerShown());
        return m_driver->runUntil([&] { return !spinnerShown(); }, kNotePatience);
    };
    typeInto(0, "reader", 0);
    typeInto(1, "wrong", 0);
    ASSERT_TRUE(validated());
    auto alert = m_driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, SHRLocalizedText("Login Error"));
    EXPECT_EQ(alert->message, SHRLocalizedText("Your username and password did not match"));
    EXPECT_TRUE(m_driver->pressAlertButton(SHRLocalizedText("Close")));
    EXPECT_EQ(sharer->topViewController(), form) << "the form stays";
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey("password", "SHREvernote"));

    // Five backspaces take away the five letters of the wrong password.
    typeInto(1, "secret", 5);
    ASSERT_TRUE(validated());
    EXPECT_FALSE(m_driver->visibleAlert());
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("username", "SHREvernote"), "reader");
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("password", "SHREvernote"), "secret");
    // This part runs just where LUMENTRA_TEST_KEYRING is secret. The pointer is tested first
    // because a std::string cannot be made from null.
    if (const char* store = std::getenv("LUMENTRA_TEST_KEYRING"); store && std::string(store) == "secret") {
        // Another client of the Secret Service finds both.
        for (const auto& [account, value] : { std::pair { "username", "reader" }, { "password", "secret" } }) {
            std::string found;
            EXPECT_EQ(
                test::run(std::string("secret-tool lookup service SHR_AUTH_SHREvernote account ") + account, &found),
                0);
            EXPECT_EQ(found, value);
        }
    }
    // The share goes on to its form.
    const std::string send = SHRLocalizedText("Send to %@", { "Evernote" });
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            // Time has to move on between looks, so that the change from one form to the next can
            // finish.
            m_driver->advance(0.1);
            return m_driver->findButton(send) != nullptr;
        },
        10));
    EXPECT_TRUE(m_driver->pressButton(send));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_events.back(), SHRSendDidFinishNotification);
}

TEST_F(EvernoteSharer, APassageIsSavedAsAValidNoteWithItsCoverInTheDefaultNotebook)
{
    storeLogin();
    SHRItem item = SHRItem::withImage(cover(60, 90), std::string("War & Peace"));
    item.text = "«Well, Prince, so Genoa and Lucca» <a & b>";
    item.URL = fnd::URL::withString("https://lumentra.example.org/reader/#lumentra");
    item.tags = "a  b";
    auto sharer = std::make_shared<SHREvernote>();
    sharer->setItem(std::make_shared<SHRItem>(item));
    ASSERT_TRUE(sharer->send());
    // The test lets go of its reference while the send is under way; the send has to keep what it
    // needs alive until the outcome is posted.
    sharer.reset();
    ASSERT_TRUE(waitForOutcome());
    // The whole list is compared, so a second outcome or a missing start fails too.
    EXPECT_EQ(m_events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));
    const fnd::Value sent = notes();
    ASSERT_EQ(sent.count(), 1u);
    const fnd::Value& note = sent.at(0);
    EXPECT_EQ(note.get("title").asString(), "War & Peace");
    EXPECT_EQ(note.get("check").asString(), "valid");
    EXPECT_EQ(note.get("notebookGuid").asString(), "nb-default");
    const std::string content = note.get("content").asString();
    EXPECT_NE(content.find("<h1><a href=\"https://lumentra.example.org/reader/#lumentra\">War &amp; Peace</a></h1>"
                           "<p><a href=\"https://lumentra.example.org/reader/#lumentra\">"
                           "https://lumentra.example.org/reader/#lumentra</a></p>"
                           "<p>«Well, Prince, so Genoa and Lucca» &lt;a &amp; b&gt;</p>"),
        std::string::npos)
        << content;
    EXPECT_NE(content.find("height=\"90\" width=\"60\""), std::string::npos) << content;
    ASSERT_EQ(note.get("tagNames").count(), 2u);
    const fnd::Value& resource = note.get("resources").at(0);
    EXPECT_TRUE(resource.get("hashMatches").asBool());
    EXPECT_TRUE(resource.get("sizeMatches").asBool());
    // In ENML the hash is what ties an en-media tag to its resource, so the two have to be equal.
    EXPECT_NE(content.find("hash=\"" + resource.get("hash").asString() + "\""), std::string::npos);
    std::string size;
    // djpeg writes a PNM whose second line is width and height. head keeps the first 20 bytes,
    // enough for the header, and sed prints that line: 60 90.
    EXPECT_EQ(test::run("djpeg -pnm " + test::shellQuote(resource.get("file").asString()) + " | head -c 20 | sed -n 2p",
                  &size),
        0);
    EXPECT_EQ(size, "60 90\n");
}

TEST_F(EvernoteSharer, AnItemWithItsOwnNoteKeepsItsFieldsNotebookAndFetchedPicture)
{
    storeLogin();
    // The peer was given m_home in SetUp and serves this file under /files/.
    const std::string picture = m_home.path() + "/cover.jpg";
    test::writeFile(picture, [] {
        const fnd::Data jpeg = cover(40, 30)->jpegData(0.9);
        return std::string(jpeg.begin(), jpeg.end());
    }());
    const std::string address = s_peer->url("/files/cover.jpg");
    edam::EDAMNote prepared;
    prepared.__set_title("Prepared");
    prepared.__set_notebookGuid("nb-chosen");
    prepared.__set_tagNames({ "kept" });
    prepared.__set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"
                           "<en-note><p>Prepared text</p><p><img src=\""
        + address + "\" /></p></en-note>");
    // Just the type and address are set, so the bytes have to be fetched before the note is sent.
    edam::EDAMResource named;
    named.__set_mime("image/jpeg");
    edam::EDAMResourceAttributes attributes;
    attributes.__set_sourceURL(address);
    named.__set_attributes(attributes);
    prepared.__set_resources({ named });
    // Neither this passage nor its tags may show up: the prepared note's fields win over the
    // item's.
    SHRItem plain = SHRItem::withText("the item's own passage");
    plain.tags = "x y";
    auto item = std::make_shared<SHREvernoteItem>(plain);
    item->setNote(prepared);
    auto sharer = std::make_shared<SHREvernote>();
    sharer->setItem(item);
    ASSERT_TRUE(sharer->send());
    sharer.reset();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));

    const fnd::Value sent = notes();
    ASSERT_EQ(sent.count(), 1u);
    const fnd::Value& note = sent.at(0);
    EXPECT_EQ(note.get("title").asString(), "Prepared");
    EXPECT_EQ(note.get("notebookGuid").asString(), "nb-chosen");
    ASSERT_EQ(note.get("tagNames").count(), 1u);
    EXPECT_EQ(note.get("tagNames").at(0).asString(), "kept");
    EXPECT_EQ(note.get("check").asString(), "valid");
    ASSERT_EQ(note.get("resources").count(), 1u);
    const fnd::Value& resource = note.get("resources").at(0);
    EXPECT_TRUE(resource.get("hashMatches").asBool());
    EXPECT_TRUE(resource.get("sizeMatches").asBool());
    const std::string content = note.get("content").asString();
    // The img tag has given way to an en-media tag in the same place, with 40 and 30 read from the
    // fetched picture.
    EXPECT_NE(content.find("<p>Prepared text</p><p><en-media type=\"image/jpeg\" height=\"30\" width=\"40\" hash=\""
                  + resource.get("hash").asString() + "\"/></p>"),
        std::string::npos)
        << content;
    std::string same;
    // Byte for byte equality shows that the picture was passed on without being encoded again. cmp
    // prints nothing on a match, so the echo makes the success visible in the output.
    EXPECT_EQ(test::run("cmp " + test::shellQuote(picture) + " " + test::shellQuote(resource.get("file").asString())
                      + " && echo same",
                  &same),
        0);
    EXPECT_EQ(same, "same\n");
    // The note named its notebook: no search for the default one.
    auto calls = fnd::dataWithContentsOfURL(s_peer->url("/calls"));
    ASSERT_TRUE(calls);
    EXPECT_EQ(std::string(calls->begin(), calls->end()).find("listNotebooks"), std::string::npos);
}

TEST_F(EvernoteSharer, EveryFailureEndsInOneReportWithNoSpinnerLeft)
{
    // Stored once for the whole table: a row that ends in a new login must leave the stored values
    // in place, or the next row would open the login form and find no Send button.
    storeLogin();
    // Codes 8 and 9 ask for the login again, and the outdated version brings an alert of its own
    // before the general one. The others, broken replies included, end in the general error alert
    // alone.
    const struct {
        std::string control;
        bool relogin;
        bool versionAlert;
    } rows[] = {
        { "user_error=createNote:1", false, false },
        { "user_error=createNote:2", false, false },
        { "user_error=createNote:3", false, false },
        { "user_error=createNote:4", false, false },
        { "user_error=createNote:5", false, false },
        { "user_error=createNote:6", false, false },
        { "user_error=createNote:7", false, false },
        { "user_error=authenticate:8", true, false },
        { "user_error=createNote:9", true, false },
        { "user_error=createNote:10", false, false },
        { "version=0", false, true },
        { "system_error=listNotebooks", false, false },
        { "reply=createNote:drop", false, false },
        { "reply=authenticate:garbage", false, false },
        { "reply=listNotebooks:stall", false, false },
        { "reply=createNote:huge", false, false },
        { "reply=checkVersion:redirect", false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        control("reset=1&" + row.control);
        // Cleared before the share starts, so waitForOutcome and the comparison below see this
        // row's events alone.
        m_events.clear();
        // Only a stalled reply meets a short idle time-out; every other call has the whole of its own.
        SHREvernote::setIdleTimeoutForTesting(row.control == "reply=listNotebooks:stall" ? 1 : 60);
        SHRSharer::shareText<SHREvernote>("a passage");
        // The share form first; its save sends.
        const std::string send = SHRLocalizedText("Send to %@", { "Evernote" });
        ASSERT_TRUE(m_driver->runUntil(
            [&] {
                m_driver->advance(0.1);
                return m_driver->findButton(send) != nullptr;
            },
            10));
        EXPECT_TRUE(m_driver->pressButton(send));
        ASSERT_TRUE(waitForOutcome());
        // Lets work still queued run, so a second report would be in the list compared next.
        m_driver->runPending();
        EXPECT_EQ(
            m_events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification }));
        m_driver->advance(1);
        EXPECT_FALSE(spinnerShown());
        std::vector<std::string> titles;
        // Pressing the first button dismisses an alert and lets the next one show, so titles holds
        // them in the order shown.
        while (auto alert = m_driver->visibleAlert()) {
            titles.push_back(alert->title);
            m_driver->pressAlertButton(alert->buttonTitles.front());
        }
        std::vector<std::string> expected;
        if (row.versionAlert) expected.push_back(SHRLocalizedText("EDMA Error"));
        expected.push_back(SHRLocalizedText("Error"));
        EXPECT_EQ(titles, expected);
        if (row.relogin) {
            // The login form comes back.
            m_driver->advance(1);
            auto shown = std::dynamic_pointer_cast<SHRSharer>(SHR::currentHelper().currentView());
            ASSERT_TRUE(shown);
            auto* login = dynamic_cast<SHRFormController*>(shown->topViewController());
            ASSERT_NE(login, nullptr);
            // A password as the last row of the first section tells the login form from the share
            // form.
            EXPECT_EQ(login->sections().front().rows.back().key, "password");
            // Closed here so the next row does not start with this form still on show.
            login->cancel();
            m_driver->advance(1);
        }
        EXPECT_EQ(notes().count(), 0u);
        SHR::currentHelper().resetForTesting();
    }
}

TEST_F(EvernoteSharer, TwentySendsWhileTheMainThreadDraws)
{
    storeLogin();
    // The twenty sends are started before the loop runs again, so no outcome is waited for before
    // the next begins.
    for (int i = 0; i < 20; ++i) {
        auto sharer = std::make_shared<SHREvernote>();
        SHRItem item = SHRItem::withText("passage " + std::to_string(i));
        item.title = "Book " + std::to_string(i);
        sharer->setItem(std::make_shared<SHRItem>(item));
        sharer->setQuiet(true);
        ASSERT_TRUE(sharer->send());
    }
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            // Asks for a redraw at each look, so drawing goes on beside the exchanges.
            m_driver->window().setNeedsDisplay();
            // Finished sends alone are counted: a single failure keeps the count below 20 and the
            // wait runs out.
            return std::count(m_events.begin(), m_events.end(), SHRSendDidFinishNotification) == 20;
        },
        kNotePatience));
    EXPECT_EQ(notes().count(), 20u);
}
