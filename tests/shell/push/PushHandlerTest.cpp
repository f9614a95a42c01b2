// The push registration: the token as the push service prints it and as "token" keeps it, the form whose values
// cannot add or cut a field, a reply that is not JSON (or none at all) read without raising, the exact body on a
// loopback publisher; and the payloads that count as a push.
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "shell/push/PushHandler.h"
#include "shell/push/PushPayload.h"
#include "support/AppHomeTest.h"
#include "system/DeviceFacts.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "util/json/yajl/YAJL.h"

namespace lumentra {
namespace {

class PushHandlerTest : public test::AppHomeTest { };

TEST_F(PushHandlerTest, TheTokenIsPrintedInGroupsOfFourBytesAndKeptAsOneRun)
{
    // Nine bytes make two full groups of four and a last group of one, so the short tail is
    // covered as well.
    const fnd::Data token = { 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82 };
    EXPECT_EQ(PushHandler::printedToken(token), "<0a1b2c3d 4e5f6071 82>");
    EXPECT_EQ(PushHandler::tokenText(token), "0a1b2c3d4e5f607182");
    EXPECT_EQ(PushHandler::printedToken({}), "<>");
    // The form for the log keeps two bytes, four digits, and puts an ellipsis for the rest.
    EXPECT_EQ(PushHandler::loggedToken(token), "0a1b…");
}

// The token lets anyone push to this device: the log names its first digits only, the publisher gets it whole.
TEST_F(PushHandlerTest, TheLogShowsOnlyTheTokensFirstDigits)
{
    test::HttpPeer peer("shell_peer.py");
    const fnd::Data token = { 0xde, 0xad, 0xbe, 0xef, 0x01, 0x23 };
    // The line under test is written at the Info level, so the level must be set before the
    // capture and the call.
    fnd::setLogLevel(fnd::LogLevel::Info);
    testing::internal::CaptureStderr();
    PushHandler::sharedInstance().sendToken(token, peer.url(""));
    const std::string logged = testing::internal::GetCapturedStderr();
    fnd::setLogLevel(fnd::LogLevel::Off);
    EXPECT_NE(logged.find("postBody="), std::string::npos) << logged;
    EXPECT_NE(logged.find("token=dead…"), std::string::npos) << logged;
    // "beef" is digits five to eight of the token, the first that the shortened form must drop.
    EXPECT_EQ(logged.find("beef"), std::string::npos) << logged;
    // The peer answers /received with the requests it has had, which shows that the shortening
    // touches the log alone.
    std::optional<fnd::Data> body
        = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), nullptr, nullptr);
    ASSERT_TRUE(body);
    EXPECT_NE(std::string(body->begin(), body->end()).find("token=deadbeef0123"), std::string::npos);
}

TEST_F(PushHandlerTest, FormValuesThatWouldBreakTheFormArePercentEncoded)
{
    // Each value carries a character with a meaning in a form: a bare "+" would be read as a
    // space, "&" would start a new field, "=" would split a name from its value and "%" would
    // start an escape. In the token, "ab&token=evil" must stay one value and not become a second
    // token field.
    PushHandler::Registration r;
    r.appVersion = "1.0+beta";
    r.udid = "ABC";
    r.device = "x86_64 Think&Pad=2";
    r.osVersion = "12 100%";
    r.loc = "en\n";
    r.token = "ab&token=evil";
    EXPECT_EQ(PushHandler::registrationBody(r),
        "app_version=1.0%2Bbeta&udid=ABC&device=x86_64%20Think%26Pad%3D2&os=iOS&os_version=12%20100%25&loc=en%0A"
        "&token=ab%26token%3Devil");
}

TEST_F(PushHandlerTest, AReplyIsReadAsJSONOrIgnoredWithoutRaising)
{
    auto data = [](std::string_view text) { return fnd::Data(text.begin(), text.end()); };
    EXPECT_TRUE(PushHandler::parseReply(data("{\"ok\":1}")));
    // In turn: no bytes at all, an error page in HTML, braces in the wrong order, and bytes that
    // are not valid UTF-8.
    for (std::string_view reply : { "", "<html>Bad gateway</html>", "}{", "\xff\xfe" }) {
        SCOPED_TRACE(std::string(reply));
        EXPECT_NO_THROW(EXPECT_FALSE(PushHandler::parseReply(data(reply))));
    }
}

TEST_F(PushHandlerTest, TheTokenIsStoredAndRegisteredWithThePublisher)
{
    test::HttpPeer peer("shell_peer.py");
    const fnd::Data token = { 0xde, 0xad, 0xbe, 0xef, 0x01 };
    // The checks below follow at once, so the token must be stored and the request delivered by
    // the time this call returns.
    PushHandler::sharedInstance().sendToken(token, peer.url(""));
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("token"), "deadbeef01");
    std::optional<fnd::Data> body
        = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), nullptr, nullptr);
    ASSERT_TRUE(body);
    // A reply that does not parse becomes an empty array, so the count check below fails cleanly
    // instead of an empty optional being read.
    const fnd::Value received = yajl_JSON(fnd::Value::data(*body)).value_or(fnd::Value::array());
    ASSERT_EQ(received.count(), 1u);
    EXPECT_EQ(received.at(0).get("path").asString(), "/app/lumentra/start");
    // The expected body comes from the same builder, so this checks that the body arrives
    // unchanged; the escaping itself is spelled out in the test of the form values.
    EXPECT_EQ(received.at(0).get("body").asString(),
        PushHandler::registrationBody(PushHandler::registrationFor("deadbeef01")));

    // Without a publisher the token is kept and nothing is sent; a publisher that does not answer leaves it too.
    PushHandler::sharedInstance().sendToken({ 0x02 }, "");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("token"), "02");
    PushHandler::sharedInstance().sendToken(
        { 0x03 }, "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()));
    // Nothing listens on the unused port, so the request fails, yet the new token has replaced
    // "02".
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("token"), "03");
}

TEST_F(PushHandlerTest, TheRegistrationSendsTheDeviceModelOfTheSystemsDeviceFacts)
{
    const PushHandler& handler = PushHandler::sharedInstance();
    const std::string model = handler.getDeviceModel();
    EXPECT_FALSE(model.empty());
    // Compared with the system's own answer, not a fixed name, so the test holds on any machine.
    EXPECT_EQ(model, sys::machine());
    EXPECT_EQ(handler.getMachine(), model);
    EXPECT_EQ(PushHandler::registrationFor("ab").device, model);
}

TEST_F(PushHandlerTest, OnlineIsAnyReachableStatusOfTheDefaultRoute)
{
    struct Row {
        const char* name;
        // Zero means flags that were read and are all clear; no value means that reading them
        // failed. Both count as offline.
        std::optional<uint32_t> flags;
        bool online;
    };
    const Row rows[] = {
        { "no route", 0, false },
        { "a route through a gateway", sys::kSCNetworkReachabilityFlagsReachable, true },
        { "a direct route", sys::kSCNetworkReachabilityFlagsReachable | sys::kSCNetworkReachabilityFlagsIsDirect,
            true },
        { "a cellular route", sys::kSCNetworkReachabilityFlagsReachable | sys::kSCNetworkReachabilityFlagsIsWWAN,
            true },
        { "a route that needs a connection first",
            sys::kSCNetworkReachabilityFlagsReachable | sys::kSCNetworkReachabilityFlagsConnectionRequired, false },
        { "flags that cannot be read", std::nullopt, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Unreadable flags need a switch of their own, because passing no value to setTestFlags is
        // also how the tests take their override away.
        sys::ReachabilityTarget::setTestFlagsUnreadable(!row.flags);
        sys::ReachabilityTarget::setTestFlags(row.flags);
        EXPECT_EQ(PushHandler::sharedInstance().isOnline(), row.online);
    }
    // The overrides belong to the class and not to an object, so they would reach later tests if
    // left set.
    sys::ReachabilityTarget::setTestFlagsUnreadable(false);
    sys::ReachabilityTarget::setTestFlags(std::nullopt);
}

TEST(PushPayloadTest, OnlyAJSONObjectOfAtMost4KiBIsAPush)
{
    // The text around the padding is 26 characters long, so the padding is 4070 and the whole
    // comes to exactly 4096 bytes, the largest size accepted. The third row adds one "x", which
    // makes 4097, and is refused.
    const std::string padding(4096 - std::string("{\"type\":\"feedback\",\"p\":\"\"}").size(), 'x');
    const std::string largest = "{\"type\":\"feedback\",\"p\":\"" + padding + "\"}";
    ASSERT_EQ(largest.size(), 4096u);
    struct Row {
        std::string bytes;
        bool push;
    };
    // The array, the string and the number are valid JSON but not objects; the last two rows are
    // an object cut short and no bytes at all.
    const Row rows[] = {
        { "{\"type\":\"feedback\"}", true },
        { largest, true },
        { "{\"type\":\"feedback\",\"p\":\"" + padding + "x\"}", false },
        { "[{\"type\":\"feedback\"}]", false },
        { "\"feedback\"", false },
        { "42", false },
        { "{\"type\":", false },
        { "", false },
    };
    for (const Row& row : rows) {
        // Cut to 40 characters so that a failure does not print the 4 KiB payloads.
        SCOPED_TRACE(row.bytes.substr(0, 40));
        EXPECT_EQ(parsePushPayload(row.bytes).has_value(), row.push);
    }
}

} // namespace
} // namespace lumentra
