// A passage of a real book shared from the reading screen's sheet to Facebook, VKontakte and Evernote, each logged in
// and pointed at its loopback peer: the sheet's button, the service's composer or form, its Send, and what the peer
// received. Snapshots of the sheet and the composers at phone and tablet sizes go to the test artifacts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookSharePresenter.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/SHRXMLEscape.h"
#include "share/core/ShareText.h"
#include "share/services/ShareServices.h"
#include "share/services/facebook/SHRFacebook.h"
#include "share/services/vkontakte/SHRVkontakte.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/ShareSheetPresenter.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "util/json/jsoncodec/JSONDecoder.h"

namespace lumentra {
namespace {

// Shares a passage to three services, each talking to a loopback peer that this fixture starts.
// SetUp points the services at the peers through environment variables, then builds the
// configuration, registers the services and listens for the three ways a send can end. The test
// logs in, sends from the sheet, waits for an outcome in m_outcomes and asks the peer what it
// received. TearDown removes the observers first, then undoes the shared settings and the
// variables.
class ShareServicesFromReaderTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        // One peer plays all four Facebook roles, and the other two services likewise have one
        // peer for both of theirs. The addresses are in place before the configuration is made and
        // the services are registered below.
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), m_graph.url("").c_str(), 1);
        for (const char* role : { "LOGIN", "METHOD" })
            setenv((std::string("LUMENTRA_VKONTAKTE_") + role + "_ADDRESS").c_str(), m_vk.url("").c_str(), 1);
        for (const char* role : { "USERSTORE", "NOTESTORE" })
            setenv((std::string("LUMENTRA_EVERNOTE_") + role + "_ADDRESS").c_str(), m_edam.url("").c_str(), 1);
        // Drops an instance left by an earlier test, so that the next line sets up a new one with
        // this configurator.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHR::initialize();
        SHR::currentHelper().resetForTesting();
        registerShareServices();
        BookSharePresenter::install(std::make_shared<ShareSheetPresenter>());
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // Failure and cancellation are recorded beside success, so a send that goes wrong ends the
        // wait at once instead of running into its time limit.
        for (const char* name : { SHRSendDidFinishNotification, SHRSendDidFailWithErrorNotification,
                 SHRSendDidCancelNotification })
            m_observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { m_outcomes.push_back(name); }));
    }
    void TearDown() override
    {
        // The observers' callbacks hold a pointer to this fixture, so they are removed before the
        // resets below can post anything to them.
        m_observers.clear();
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        BookSharePresenter::install(nullptr);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        // Has to name the same eight variables that SetUp builds from its role lists: four, two
        // and two. A role added there needs its full name here, or its address would stay set for
        // later tests in the process.
        for (const char* name : { "LUMENTRA_FACEBOOK_GRAPH_ADDRESS", "LUMENTRA_FACEBOOK_REST_ADDRESS",
                 "LUMENTRA_FACEBOOK_DIALOG_ADDRESS", "LUMENTRA_FACEBOOK_LOGIN_ADDRESS", "LUMENTRA_VKONTAKTE_LOGIN_ADDRESS",
                 "LUMENTRA_VKONTAKTE_METHOD_ADDRESS", "LUMENTRA_EVERNOTE_USERSTORE_ADDRESS",
                 "LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS" })
            unsetenv(name);
        test::ReaderTest::TearDown();
    }

    // Each service logged in as its login keeps it.
    void logIn()
    {
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        // One day ahead, 86400 seconds, so the stored logins do not run out during the test and no
        // login page comes between the sheet and the composer.
        const double tomorrow = fnd::Date::now().secondsSinceReferenceDate + 86400;
        // The request below gives the Graph peer this same token, so the two strings have to be
        // changed together.
        defaults.setObject(fnd::Value("T0K3N"), SHRFacebook::kAccessTokenKey);
        defaults.setObject(fnd::Value::date(tomorrow), SHRFacebook::kExpiryDateKey);
        get(m_graph, "/token?t=T0K3N");
        defaults.setObject(fnd::Value("42"), kSHRVkontakteUserId);
        defaults.setObject(fnd::Value("T0k3n"), kSHRVkontakteAccessToken);
        defaults.setObject(fnd::Value::date(tomorrow), kSHRVkontakteExpiryDate);
        // Evernote's login is a name and password kept through SHRCredentials, unlike the tokens
        // with expiry dates that the other two keep in the user defaults.
        SHRCredentials::setAuthValue(std::string("reader"), "username", "SHREvernote");
        SHRCredentials::setAuthValue(std::string("secret"), "password", "SHREvernote");
        get(m_vk, "/control?reset=1&dir=" + m_home.path());
        get(m_edam, "/control?reset=1&dir=" + m_home.path());
    }
    static std::string get(test::HttpPeer& peer, const std::string& path)
    {
        auto body = fnd::dataWithContentsOfURL(peer.url(path));
        // A request that fails reads as empty text. That is enough for the logs in a failure
        // message, and the JSON checks then stop at their counts.
        return body ? std::string(body->begin(), body->end()) : "";
    }
    static fnd::Value json(test::HttpPeer& peer, const std::string& path)
    {
        const std::string text = get(peer, path);
        // Text that does not parse becomes an empty value instead of an error, so callers check
        // count before they take a record.
        return JSONDecoder().parseJSONData(fnd::Data(text.begin(), text.end())).value_or(fnd::Value());
    }

    static bool selectAPassage(ui::TestDriver& driver, EMBookViewController& reader)
    {
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        // Starts 120 points down and stops 80 short of the bottom, moving 23 points at a time
        // until a press brings up the menu over selected text.
        for (double y = frame.minY() + 120; y < frame.maxY() - 80; y += 23) {
            driver.longPress({ frame.midX(), y });
            driver.advance(0.3);
            if (driver.visibleMenu() && !reader.bookView()->selectedText().empty()) return true;
            driver.tap({ frame.midX(), frame.maxY() - 30 });
            driver.advance(0.5);
        }
        return false;
    }

    test::HttpPeer m_graph { "graph_peer.py" };
    test::HttpPeer m_vk { "vk_peer.py" };
    test::HttpPeer m_edam { "edam_peer.py" };
    std::vector<std::string> m_outcomes;
    // Declared after m_outcomes, which the callbacks write to. Members are destroyed in reverse
    // order, so even without TearDown the observers would go first.
    std::vector<fnd::ScopedObserver> m_observers;
};

TEST_F(ShareServicesFromReaderTest, APassageReachesFacebookVKontakteAndEvernoteFromTheSheet)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/war-and-peace-1.epub is absent";
    const struct {
        const char* name;
        ui::DeviceProfile profile;
    } devices[] = { { "phone", ui::DeviceProfile::phone(2) }, { "tablet", ui::DeviceProfile::pad(2) } };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.name);
        ui::TestDriver driver(device.profile);
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // Called once for each device, and it resets the VKontakte and Evernote peers, so what
        // they hold afterwards comes from this device alone. The Graph peer is only given its
        // token again.
        logIn();

        for (const char* service : { "Facebook", "ВКонтакте", "Evernote" }) {
            SCOPED_TRACE(service);
            // Leaves out the outcomes of the service before, so the comparison after the send sees
            // this one's alone.
            m_outcomes.clear();
            ASSERT_TRUE(selectAPassage(driver, reader));
            const std::string passage = fnd::toUtf8(reader.bookView()->selectedText());
            ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
            const auto sheet = driver.visibleActionSheet();
            ASSERT_TRUE(sheet);
            if (std::string(service) == "Facebook")
                driver.snapshot(test::artifactsDir() + "/share-sheet-services-" + device.name + "-2x.png");
            ASSERT_TRUE(driver.pressActionSheetButton(service)) << fnd::join(sheet->buttonTitles, ", ");
            // The title, such as Send to Evernote, serves twice: its button's appearance shows
            // that the composer is up, and the same button then sends.
            const std::string send = SHRLocalizedText("Send to %@", { service });
            ASSERT_TRUE(driver.runUntil(
                [&] {
                    // The composer may come up only after the service has answered, so the
                    // driver's time is moved on by a tenth of a second at each look.
                    driver.advance(0.1);
                    return driver.findButton(send) != nullptr;
                },
                30));
            driver.advance(1);
            // The Cyrillic name is replaced by a Latin one to keep file names plain; the others
            // are put in lower case, which gives share-composer-evernote-tablet-2x.png.
            driver.snapshot(test::artifactsDir() + "/share-composer-" + std::string(service == std::string("ВКонтакте")
                                                                                  ? "vkontakte"
                                                                                  : fnd::toLower(service))
                + "-" + device.name + "-2x.png");
            ASSERT_TRUE(driver.pressButton(send));
            ASSERT_TRUE(driver.runUntil([&] { return !m_outcomes.empty(); }, 60))
                << "Graph: " << get(m_graph, "/log") << "\nVK: " << get(m_vk, "/calls") << "\nnote service: "
                << get(m_edam, "/calls") << "\nalert: "
                << (driver.visibleAlert() ? driver.visibleAlert()->title + " / " + driver.visibleAlert()->message : "");
            // The wait ends at the first outcome of whatever kind. This requires it to be success,
            // and the only one.
            EXPECT_EQ(m_outcomes, std::vector<std::string> { SHRSendDidFinishNotification });
            driver.advance(3);

            // What the service's peer received holds the passage.
            // Its first words, cut at a character's start.
            size_t cut = std::min<size_t>(passage.size(), 24);
            while (cut > 0 && cut < passage.size() && (static_cast<unsigned char>(passage[cut]) & 0xC0) == 0x80) --cut;
            // At most 24 bytes, moved back while the cut would fall inside a UTF-8 character. If a
            // two-byte Cyrillic letter takes bytes 23 and 24, counted from zero, the cut goes from
            // 24 to 23 and leaves the letter out. A shorter passage is taken whole.
            const std::string words = passage.substr(0, cut);
            if (std::string(service) == "Facebook") {
                const fnd::Value records = json(m_graph, "/log");
                ASSERT_GE(records.count(), 1u);
                // The last record is this send's. Earlier requests may stand before it, among them
                // those of the phone round, as this log is not reset between devices.
                const fnd::Value& record = records.at(records.count() - 1);
                EXPECT_EQ(record.get("path").asString(), "/me/feed");
                EXPECT_NE(record.get("fields").get("message").asString().find(words), std::string::npos);
                EXPECT_EQ(record.get("fields").get("name").asString(), book.book->bookName());
            } else if (std::string(service) == "ВКонтакте") {
                const fnd::Value calls = json(m_vk, "/calls");
                ASSERT_GE(calls.count(), 1u);
                const fnd::Value& last = calls.at(calls.count() - 1);
                EXPECT_EQ(last.get("path").asString(), "/method/wall.post");
                // The message travels percent-encoded in the query, so Python decodes it before
                // the search. The helper's path argument carries the query text here, not a file
                // name, and the empty end keeps a newline from being added.
                const std::string message = test::plistPython(
                    "from urllib.parse import parse_qs\nprint(parse_qs(path)['message'][0], end='')\n",
                    last.get("query").asString());
                EXPECT_NE(message.find(words), std::string::npos) << message;
            } else {
                const fnd::Value notes = json(m_edam, "/notes");
                // Exactly one, on the tablet too, because logIn reset this peer for the device.
                // Without the reset the phone's note would still be there.
                ASSERT_EQ(notes.count(), 1u);
                EXPECT_EQ(notes.at(0).get("title").asString(), book.book->bookName());
                EXPECT_EQ(notes.at(0).get("check").asString(), "valid");
                // The note's content is XML, so the words are escaped in the same way before the
                // search. Escaping after the cut keeps an entity such as &amp; from being split.
                EXPECT_NE(notes.at(0).get("content").asString().find(SHRXMLEscape(words)), std::string::npos);
            }
        }
    }
}

} // namespace
} // namespace lumentra
