// Facebook requests against a loopback Graph peer: what goes out (address, multipart body, the session's
// parameters) and how every kind of reply ends, with one outcome and a session that forgets its token on failure.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLError.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/services/facebook/client/FBRequest.h"
#include "share/services/facebook/client/FBRequestDelegate.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "share/services/facebook/client/Facebook.h"
#include "support/AppHomeTest.h"
#include "util/json/trace/TRJSON.h"

using namespace lumentra;

namespace {

constexpr const char* kRequestAppId = "502719384620157";

// Both endings raise the same counter, so a load followed by a failure counts as two. The start
// has a counter of its own, which shows whether a request was begun at all.
struct RecordingRequest : FBRequestDelegate {
    int loading = 0;
    int outcomes = 0;
    std::optional<fnd::Value> loaded;
    std::optional<fnd::Error> failure;
    void requestLoading(FBRequest&) override { ++loading; }
    void requestDidLoad(FBRequest&, const fnd::Value& result) override
    {
        ++outcomes;
        loaded = result;
    }
    void requestDidFailWithError(FBRequest&, const fnd::Error& error) override
    {
        ++outcomes;
        failure = error;
    }
};

struct RecordingSession : FBSessionDelegate {
    int invalidated = 0;
    int logouts = 0;
    void fbSessionInvalidated() override { ++invalidated; }
    void fbDidLogout() override { ++logouts; }
};

// The fill covers the whole bitmap. The tests look only at the size and kind of the file that
// reaches the peer, so the colour does not matter.
gfx::ImageRef picture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    context->setFillColor(gfx::Color(0.2, 0.4, 0.8, 1));
    context->fillRect({ 0, 0, double(width), double(height) });
    return gfx::Image::withContext(*context);
}

class FacebookRequests : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // One peer plays all four servers, so its single log shows a request whichever address the
        // client picked for it.
        const std::string origin = m_peer.url("");
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
    }
    void TearDown() override
    {
        // The scale is not part of the fixture and would stay shortened for the next test if one
        // ended before putting it back.
        fnd::setIdleTimeoutScaleForTesting(1);
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            unsetenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str());
    }

    std::string get(const std::string& path)
    {
        fnd::HTTPURLResponse response;
        auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(m_peer.url(path)), &response, nullptr);
        return body ? std::string(body->begin(), body->end()) : "";
    }
    // A log that cannot be read becomes an empty array, so the tests' checks on the number of
    // records fail cleanly before an index is used.
    fnd::Value log()
    {
        TRJSON json;
        return json.objectWithString(get("/log")).value_or(fnd::Value::array());
    }
    // Makes the session valid for an hour and tells the peer the same token. The peer's log does
    // not list this call, nor the one that sets a reply: tests that make them still find only the
    // client's own requests there.
    void loggedIn(Facebook& facebook)
    {
        facebook.setAccessToken("T0K3N");
        facebook.setExpirationDate(fnd::Date { fnd::Date::now().secondsSinceReferenceDate + 3600 });
        get("/token?t=T0K3N");
    }
    void finish(RecordingRequest& delegate)
    {
        // Pumps the loop for at most 60 seconds. The result is compared with Finished, so running
        // out of time is reported here and not only by the checks that follow.
        EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return delegate.outcomes > 0; }, 60),
            fnd::RunLoopResult::Finished);
        // A second outcome would come on the loop's next turns.
        fnd::RunLoop::current().runPending();
    }

    test::HttpPeer m_peer { "graph_peer.py" };
};

} // namespace

// Needs neither the fixture nor a peer, since the parser is a static function from bytes to a
// result, an error, both or neither.
TEST(FBRequestAnswers, ReadAsThePlatformAnswersThem)
{
    // The two answers are independent. A reply may carry a result beside an error, and text that
    // is not usable JSON gives neither, which leaves the decision to the caller.
    struct Case {
        std::string text;
        bool result;
        std::optional<long> errorCode;
    };
    // A code is taken from the reply when it has one, also when written as text: "5" gives 5.
    // Otherwise the generic code stands in. A bare false is an error, while a quoted scalar counts
    // as no answer at all.
    const Case cases[] = {
        { "true", true, std::nullopt },
        { "false", false, FBErrorCodeGeneric },
        { R"([1,2])", true, std::nullopt },
        { R"({"id":"1"})", true, std::nullopt },
        { R"({"error":{"message":"x"}})", false, FBErrorCodeGeneric },
        { R"({"error_code":190,"error_msg":"expired"})", false, 190 },
        { R"({"error_code":"5"})", false, 5 },
        { R"({"error_msg":"partly","id":"3"})", true, FBErrorCodeGeneric },
        { R"({"error_reason":"user_denied"})", true, FBErrorCodeGeneric },
        { "<html>no</html>", false, std::nullopt },
        { "", false, std::nullopt },
        { "\"scalar\"", false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto answer = FBRequest::parseJsonResponse(fnd::Data(c.text.begin(), c.text.end()));
        EXPECT_EQ(answer.result.has_value(), c.result);
        // Has to stop the test on a mismatch, because the block below dereferences the error
        // whenever the row expects one.
        ASSERT_EQ(answer.error.has_value(), c.errorCode.has_value());
        if (c.errorCode) {
            EXPECT_EQ(answer.error->domain(), FBErrorDomain);
            EXPECT_EQ(answer.error->code(), *c.errorCode);
            EXPECT_TRUE(answer.error->userInfo().isDictionary());
        }
    }
    // A bare true has no dictionary of its own, so it is wrapped as one whose "result" is the text
    // "true", not a boolean.
    const auto yes = FBRequest::parseJsonResponse(fnd::Data { 't', 'r', 'u', 'e' });
    EXPECT_EQ(yes.result->asDictionary().at("result").asString(), "true");
    // A bare false carries no message, so the parser supplies one under the same key that a real
    // error reply uses.
    const auto no = FBRequest::parseJsonResponse(fnd::Data { 'f', 'a', 'l', 's', 'e' });
    EXPECT_EQ(no.error->userInfo().asDictionary().at("error_msg").asString(), "This operation can not be completed");
}

TEST(FBRequestAddresses, CarryTheTextParametersEscapedAndNeverAPicture)
{
    // The escaping works on UTF-8 bytes: a space becomes %20, the slash %2F, and é, which is two
    // bytes, %C3%A9. The second value holds the characters with a meaning of their own in an
    // address, so one left as it is would change how the query is split.
    FBParams params { { "message", "a b&c=d/é" }, { "name", "!*'();:@&=+$,/?%#[]" } };
    params.set("picture", picture(2, 2));
    EXPECT_EQ(FBRequest::serializeURL("https://g.test/me/feed", params, "POST"),
        "https://g.test/me/feed?message=a%20b%26c%3Dd%2F%C3%A9&name=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    // The address already has a question mark, so the parameter is joined with & and the existing
    // y=1 stays in front.
    EXPECT_EQ(FBRequest::serializeURL("https://g.test/x?y=1", FBParams { { "a", "1" } }), "https://g.test/x?y=1&a=1");
}

TEST_F(FacebookRequests, APhotoGoesAsAPngPartNamedByItsKeyAndTextsGoInTheAddressAndTheBody)
{
    RecordingSession session;
    Facebook facebook(kRequestAppId, &session);
    loggedIn(facebook);
    // A long passage in Cyrillic, as readers share them.
    std::string passage;
    while (passage.size() < 8000) passage += "Война и мир. ";
    // The passage repeats a phrase of 22 bytes (nine letters of two bytes, four of one) until it
    // reaches 8000, which takes 364 rounds and gives 8008. The address is longer still, since a
    // letter such as В is escaped as %D0%92.
    RecordingRequest delegate;
    FBParams params { { "caption", "Обложка" }, { "message", passage } };
    // The sides differ, so a width and height swapped on the way would show in the size the peer
    // reads.
    params.set("picture", picture(37, 21));
    auto request = facebook.requestWithGraphPath("me/photos", params, "POST", &delegate);
    // The delegate hears of the start inside the call itself, before the run loop has turned.
    EXPECT_EQ(delegate.loading, 1);
    finish(delegate);
    EXPECT_EQ(delegate.outcomes, 1);
    EXPECT_FALSE(delegate.failure.has_value());
    EXPECT_EQ(request->state(), FBRequest::Complete);
    // The client drops a request when it ends. The test's own pointer keeps it alive, which is why
    // its state can still be read above.
    EXPECT_TRUE(facebook.requests().empty());

    const fnd::Value records = log();
    ASSERT_EQ(records.asArray().size(), 1u);
    const fnd::Dictionary& record = records.asArray()[0].asDictionary();
    EXPECT_EQ(record.at("path").asString(), "/me/photos");
    EXPECT_EQ(record.at("method").asString(), "POST");
    EXPECT_TRUE(record.at("problems").asArray().empty()) << record.at("problems").asArray().size();
    EXPECT_FALSE(record.at("closing").asBool());
    EXPECT_EQ(record.at("fields").asDictionary().at("message").asString(), passage);
    // The text parameters travel twice, in the address and in the body. Comparing both with the
    // passage shows that neither copy was cut.
    EXPECT_EQ(record.at("query").asDictionary().at("message").asString(), passage);
    EXPECT_EQ(record.at("fields").asDictionary().at("caption").asString(), "Обложка");
    // The picture goes only as a file part. In the address there must not even be an empty entry
    // for it.
    EXPECT_FALSE(record.at("query").asDictionary().contains("picture"));
    ASSERT_EQ(record.at("files").asArray().size(), 1u);
    const fnd::Dictionary& file = record.at("files").asArray()[0].asDictionary();
    EXPECT_EQ(file.at("name").asString(), "picture");
    EXPECT_EQ(file.at("content_type").asString(), "image/png");
    EXPECT_EQ(file.at("png_size").asArray()[0].asInt(), 37);
    EXPECT_EQ(file.at("png_size").asArray()[1].asInt(), 21);
}

TEST_F(FacebookRequests, EveryReplyEndsInOneOutcomeAndAFailureLetsTheTokenGo)
{
    // A row without a failure expects a load. A failure is a domain and a code, where a code of 0
    // means that only the domain is checked.
    struct Case {
        std::string mode;
        std::optional<std::pair<std::string, long>> failure;
    };
    const std::string fb = FBErrorDomain;
    const std::string url = fnd::NSURLErrorDomain;
    const Case cases[] = {
        { "ok", std::nullopt },
        { "true", std::nullopt },
        { "array", std::nullopt },
        // Text that is no JSON reaches the delegate as it came.
        { "garbage", std::nullopt },
        { "false", std::pair { fb, FBErrorCodeGeneric } },
        { "error", std::pair { fb, FBErrorCodeGeneric } },
        { "error_code", std::pair { fb, 190L } },
        { "error_msg", std::pair { fb, FBErrorCodeGeneric } },
        { "html500", std::pair { fb, FBErrorCodeGeneric } },
        { "drop", std::pair { url, 0L } },
        { "cut", std::pair { url, 0L } },
        { "stall", std::pair { url, long(fnd::NSURLErrorTimedOut) } },
        { "huge", std::pair { url, long(fnd::NSURLErrorDataLengthExceedsMaximum) } },
        { "loop", std::pair { url, long(fnd::NSURLErrorHTTPTooManyRedirects) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        get("/reply?mode=" + c.mode);
        // Made before the client and so destroyed after it, which keeps the client's pointer to it
        // valid.
        RecordingSession session;
        Facebook facebook(kRequestAppId, &session);
        // A fresh client with a valid token for each row, so a failure has a token to lose and one
        // row's loss does not reach the next.
        loggedIn(facebook);
        RecordingRequest delegate;
        // Only a stalled reply meets a short idle time-out; every other request has the whole of its own.
        const bool stalls = c.mode == "stall";
        // The scale multiplies the time-out: at 0.002 a wait of 60 seconds would shrink to 0.12.
        // It is put back right after the outcome, before the next row talks to the peer.
        if (stalls) fnd::setIdleTimeoutScaleForTesting(0.002);
        auto request = facebook.requestWithGraphPath("me/feed", FBParams { { "message", "m" } }, "POST", &delegate);
        finish(delegate);
        if (stalls) fnd::setIdleTimeoutScaleForTesting(1);
        EXPECT_EQ(delegate.outcomes, 1);
        EXPECT_TRUE(facebook.requests().empty());
        EXPECT_FALSE(request->loading());
        // A good reply must leave the session as it was, so the token is still valid and the
        // session's delegate has heard nothing.
        if (!c.failure) {
            EXPECT_TRUE(delegate.loaded.has_value());
            EXPECT_EQ(request->state(), FBRequest::Complete);
            EXPECT_TRUE(facebook.isSessionValid());
            EXPECT_EQ(session.invalidated, 0);
            continue;
        }
        ASSERT_TRUE(delegate.failure.has_value());
        EXPECT_EQ(delegate.failure->domain(), c.failure->first);
        // For a connection that breaks off, the exact code is left open, since it may depend on
        // where the break was noticed.
        if (c.failure->second != 0) {
            EXPECT_EQ(delegate.failure->code(), c.failure->second);
        }
        EXPECT_EQ(request->state(), FBRequest::Error);
        // The token goes on failures of the network as well as on errors in the reply. The
        // session's delegate is told once.
        EXPECT_FALSE(facebook.isSessionValid());
        EXPECT_FALSE(facebook.accessToken().has_value());
        EXPECT_EQ(session.invalidated, 1);
    }
    get("/reply?mode=garbage");
    // This client has no token and no session delegate, so the request is unsigned and its end
    // must not depend on a delegate being there.
    Facebook facebook(kRequestAppId, nullptr);
    RecordingRequest raw;
    facebook.requestWithGraphPath("me", &raw);
    finish(raw);
    // The kind is checked before the bytes are read. Text that does not parse arrives as raw data,
    // not as a string value.
    ASSERT_TRUE(raw.loaded && raw.loaded->isData());
    EXPECT_EQ(std::string(raw.loaded->asData().begin(), raw.loaded->asData().end()), "<<not json>>");
}

TEST_F(FacebookRequests, TheSessionSignsOnlyWhileValidAndRestCallsNameTheirMethod)
{
    Facebook facebook(kRequestAppId, nullptr);
    facebook.setAccessToken("OLD");
    // The token is set but ended a second ago. Validity depends on the date too, so this session
    // must not sign.
    facebook.setExpirationDate(fnd::Date { fnd::Date::now().secondsSinceReferenceDate - 1 });
    EXPECT_FALSE(facebook.isSessionValid());
    RecordingRequest first;
    facebook.requestWithGraphPath("me", &first);
    finish(first);
    RecordingRequest rest;
    // A REST call takes its address from the "method" parameter. Without one the client returns
    // null and does not tell the delegate of a start.
    EXPECT_EQ(facebook.requestWithParams(FBParams { { "q", "1" } }, &rest), nullptr);
    EXPECT_EQ(rest.loading, 0);
    // The same delegate serves again, which works because the refused call left its outcome count
    // at zero. finish() would otherwise return at once.
    facebook.requestWithParams(FBParams { { "method", "users.getInfo" }, { "q", "1" } }, &rest);
    finish(rest);
    const fnd::Value records = log();
    // Two records for three calls: the one without a method did not reach the peer.
    ASSERT_EQ(records.asArray().size(), 2u);
    const auto& me = records.asArray()[0].asDictionary();
    EXPECT_EQ(me.at("method").asString(), "GET");
    EXPECT_FALSE(me.at("query").asDictionary().contains("access_token"));
    const auto& method = records.asArray()[1].asDictionary();
    EXPECT_EQ(method.at("path").asString(), "/method/users.getInfo");
    // The name has moved into the path, /method/users.getInfo, and is taken out of the parameters
    // so that it is not sent twice.
    EXPECT_FALSE(method.at("query").asDictionary().contains("method"));
    EXPECT_EQ(method.at("query").asDictionary().at("q").asString(), "1");
    EXPECT_TRUE(method.at("problems").asArray().empty());
}
