// The shell's pieces that nothing reaches, each against a loopback server that reads what it gets as a server
// would: the earlier feedback form's report, the form request's body, and the launch statistics.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "shell/unreached/FeedbackController_old.h"
#include "shell/unreached/HttpRequest.h"
#include "shell/unreached/LaunchStatistics.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/textinput/TextView.h"
#include "util/codec/YAJL_PXBase64.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {
namespace {

// Each test talks to its own loopback peer, which keeps the posts it gets and returns them as JSON
// for the test to examine.
class UnreachedTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        driver = std::make_unique<ui::TestDriver>();
        // Fixes the reachability answer, so that the result does not depend on the network of the
        // machine; TearDown lifts it again.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override
    {
        driver.reset();
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        test::AppHomeTest::TearDown();
    }
    // Fetches the posts the peer has received so far. A failed request or an unreadable answer
    // becomes an empty array, so the caller's check of the count fails and nothing is read from a
    // missing value.
    fnd::Value received()
    {
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), nullptr, nullptr);
        return body ? yajl_JSON(fnd::Value::data(*body)).value_or(fnd::Value::array()) : fnd::Value::array();
    }
    // Sets the status for the posts that follow. The call is synchronous, so the peer has its
    // order before the next post leaves.
    void answerWith(int status)
    {
        fnd::URLConnection::sendSynchronousRequest(
            fnd::URLRequest(peer.url("/answer?code=" + std::to_string(status))), nullptr, nullptr);
    }

    // Declared before the driver and so destroyed after it: the server outlasts the user interface
    // that may still be talking to it.
    test::HttpPeer peer { "shell_peer.py" };
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(UnreachedTest, TheEarlierFormSendsItsMessageAndBookAsAReport)
{
    // The record below gives only the file's name, so the copy has to lie in the caches folder
    // under that same name to be found and attached.
    const std::string bookFile = caches() + "/attached.epub";
    fnd::FileManager::defaultManager().createDirectoryAtPath(caches(), fnd::Intermediates::Yes);
    ASSERT_TRUE(fnd::FileManager::defaultManager().copyItemAtPath(
        test::sourceDir() + "/resources/books/sample.epub", bookFile));
    fnd::Value record = fnd::Value::dictionary();
    record.set("id", "b7");
    record.set("name", "Sample");
    record.set("filename", "attached.epub");
    record.set("format", "epub");
    auto book = EMBook::initWithDictionary(record);
    auto form = std::make_shared<FeedbackController_old>(book, std::weak_ptr<BookPickingShelf>());
    // Called for its effect: the form's text fields belong to its view, which has to exist before
    // they are filled or read.
    form->view();

    // With no text the form refuses, returns false and tells the user why. The single post counted
    // later shows that this attempt sent nothing.
    EXPECT_FALSE(form->sendFeedback(peer.url("")));
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message, fnd::localizedString("STRING_FEEDBACK_NOTEXT"));
    ASSERT_TRUE(driver->pressAlertButton("Ok"));

    form->emailText().setText("ann@example.org");
    // "&" and "=" separate fields in a form body, so they would break this message apart if they
    // were sent unescaped.
    form->textText().setText("Pages & pictures = missing");
    ASSERT_TRUE(form->sendFeedback(peer.url("")));
    // sendFeedback returns before the transfer ends; the indicator's count is back at 0 once no
    // request is running.
    ASSERT_TRUE(driver->runUntil([] { return NetworkIndicator::count() == 0; }, 30));

    const fnd::Value posts = received();
    ASSERT_EQ(posts.count(), 1u);
    const fnd::Value post = posts.at(0);
    EXPECT_EQ(post.get("path").asString(), "/stderr");
    const fnd::Value fields = post.get("fields");
    EXPECT_EQ(fields.get("app").asString(), "Lumentra");
    // The time changes with every run, so only its presence is checked.
    EXPECT_FALSE(fields.get("time").asString().empty());
    EXPECT_EQ(fields.get("error").asString(),
        "\nFeedback from:\nann@example.org\ntext:\n\nPages & pictures = missing"
        "\n\nBook id:b7\nbook name:Sample\nfilename:attached.epub\nready:1\nbroken:0");
    // The peer hands file contents back in base64, as JSON cannot carry raw bytes; decoded, they
    // must equal the attached file byte for byte.
    EXPECT_EQ(YAJL_PXBase64::decodeString(post.get("files").get("attach").get("base64").asString()),
        fnd::FileManager::defaultManager().contentsAtPath(bookFile));
}

TEST_F(UnreachedTest, TheFormRequestKeepsEachValueWhole)
{
    int accepted = 0;
    // The scoped observer is removed when the test ends, which matters because its handler counts
    // into a local variable. Only a notification whose "Local" is "ok" adds to the count.
    fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(FeedbackHttpRequest::kFeedbackOk,
            [&](const fnd::Notification& n) { accepted += n.userInfo.get("Local").asString() == "ok"; }));
    struct Case {
        std::string name;
        std::string email;
        std::string message;
    };
    // The form goes without cookies, even one kept for its server.
    auto& cookies = fnd::HTTPCookieStorage::sharedHTTPCookieStorage();
    cookies.setCookie({ "session", "1", "127.0.0.1", "/", false, true, {} });
    // Values that fail if sent raw: "one&two=three" would arrive as the text "one" and a further
    // field "two", and the "+" of the second message would be decoded as a space.
    const Case cases[] = {
        { "Ann & Bob", "a=b@example.org", "one&two=three" },
        { "Plain", "plain@example.org", "50% more + less\nsecond line" },
    };
    for (const Case& c : cases) {
        // The local pointer ends with each pass of the loop while the answer is awaited only after
        // it, so a running request has to keep itself alive.
        auto request = std::make_shared<FeedbackHttpRequest>(peer.url(""), c.name, c.email, c.message);
        ASSERT_TRUE(request->request());
    }
    // The server's {"ok":1} is told to the application and the user.
    ASSERT_TRUE(driver->runUntil([&] { return accepted == int(std::size(cases)); }, 30));
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message, fnd::localizedString("Message was sent"));
    // The two requests run at once and may reach the server in either order.
    const fnd::Value posts = received();
    ASSERT_EQ(posts.count(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Finds the post by its name field. Each field holds a list of values, hence at(0); if
        // none matches, i ends at the count and the assertion stops the test before a wrong index
        // is used.
        size_t i = 0;
        while (i < posts.count() && posts.at(i).get("form").get("name").at(0).asString() != c.name) ++i;
        ASSERT_LT(i, posts.count()) << "no post named " << c.name;
        const fnd::Value form = posts.at(i).get("form");
        EXPECT_EQ(posts.at(i).get("path").asString(), "/app/lumentra/feedback");
        EXPECT_EQ(form.get("email").at(0).asString(), c.email);
        EXPECT_EQ(form.get("text").at(0).asString(), c.message);
        // The exact number matters: a value split at an "&" would show up as an extra field.
        EXPECT_EQ(form.count(), 7u);
        EXPECT_FALSE(posts.at(i).get("headers").contains("Cookie"));
    }
    // The cookie storage is shared by the whole process, so the cookie must not stay for later
    // tests.
    cookies.deleteAllCookies();
}

TEST_F(UnreachedTest, LaunchStatisticsAreKeptUntilTheServerTakesThem)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const std::string address = peer.url("");
    // Nothing listens on this port, so the connection itself fails, unlike the step where the peer
    // is reached but answers 500.
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
    // One launch: its type, where it reports to, what the peer answers, whether a post arrives
    // there, and how many entries remain.
    struct Step {
        int type;
        std::string address;
        int status;
        bool sent;
        size_t kept; // entries left in the record
    };
    // The record grows until a post succeeds. Offline nothing is sent and 1 entry is kept; the
    // refused connection makes it 2; the 500 reaches the peer but still leaves 3; the last launch
    // sends all 4, gets 200 and empties the record.
    const Step steps[] = {
        { LaunchStatistics::Offline, address, 200, false, 1 },
        { LaunchStatistics::WiFi, refused, 200, false, 2 },
        { LaunchStatistics::Mobile, address, 500, true, 3 },
        { LaunchStatistics::WiFi, address, 200, true, 0 },
    };
    size_t posts = 0;
    for (const Step& step : steps) {
        answerWith(step.status);
        // The record is examined right after this call without any waiting, so the attempt to send
        // must be over when it returns.
        LaunchStatistics::addStatistics(step.type, step.address);
        // A true adds 1, so the steps end with 2 posts expected at the peer.
        posts += step.sent;
        const std::optional<std::string> record = defaults.stringForKey(LaunchStatistics::kStatistics);
        // Once the entries are taken the key itself is gone; an empty list left under it would
        // fail here.
        if (step.kept == 0) {
            EXPECT_FALSE(record);
        } else {
            ASSERT_TRUE(record);
            EXPECT_EQ(yajl_JSON(fnd::Value(*record))->count(), step.kept);
        }
    }
    const fnd::Value received = this->received();
    ASSERT_EQ(received.count(), posts);
    // The second post is the successful one and carries the whole record; the first carried three
    // entries and was answered with 500.
    const fnd::Value last = received.at(posts - 1);
    EXPECT_EQ(last.get("path").asString(), LaunchStatistics::kPath);
    EXPECT_EQ(last.get("content_type").asString(), "application/json");
    // The peer returns the body as text, and that text is JSON itself, so it is parsed a second
    // time.
    const fnd::Value body = *yajl_JSON(last.get("body"));
    const fnd::Value data = body.get("data");
    ASSERT_EQ(data.count(), 4u);
    // The entries keep the order of the launches, oldest first.
    const char* types[] = { "offline", "wifi", "mobile", "wifi" };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(data.at(i).get("type").asString(), types[i]);
    // The date depends on the clock, so only its length is compared with that of the pattern, 16
    // characters.
    EXPECT_EQ(data.at(0).get("date").asString().size(), std::string("HH:mm dd.MM.yyyy").size());
    EXPECT_EQ(body.get("udid").asString().size(), 32u);
}

} // namespace
} // namespace lumentra
