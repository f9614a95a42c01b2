// Form requests of the sharing services against a loopback peer: what goes out, and which replies are a success.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRRequest.h"

using namespace lumentra;

namespace {

struct Outcome {
    int callbacks = 0;
    bool success = false;
    std::optional<std::string> result;
    int status = 0;
};

Outcome send(const std::string& address, std::optional<std::string> params, const std::string& method = "POST")
{
    Outcome outcome;
    auto url = fnd::URL::withString(address);
    EXPECT_TRUE(url.has_value()) << address;
    if (!url) return outcome;
    auto request = SHRRequest::create(
        *url, std::move(params),
        [&](SHRRequest& finished) {
            ++outcome.callbacks;
            outcome.success = finished.success();
            outcome.result = finished.getResult();
            outcome.status = finished.response() ? finished.response()->statusCode() : 0;
        },
        method, true);
    EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return outcome.callbacks > 0; }, 60),
        fnd::RunLoopResult::Finished);
    // A second callback would come on the loop's next turns.
    fnd::RunLoop::current().runPending();
    return outcome;
}

} // namespace

TEST(SHRRequestReplies, SucceedOnlyWhole200Or201)
{
    test::HttpPeer peer;
    struct Case {
        std::string path;
        bool success;
        int status; // -1: whatever came
    };
    const Case cases[] = {
        { "/status?code=200", true, 200 },
        { "/status?code=201", true, 201 },
        { "/status?code=204", false, 204 },
        { "/status?code=404", false, 404 },
        // Cut off after the header: a 200 that never arrived whole.
        { "/cut?bytes=100&after=10", false, 200 },
        { "/garbage", false, 0 },
        // Past the cap before or after the header, never a reply.
        { "/huge?bytes=5000000", false, -1 },
        { "/huge?bytes=5000000&length=0", false, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome = send(peer.url(c.path), std::nullopt);
        EXPECT_EQ(outcome.callbacks, 1);
        EXPECT_EQ(outcome.success, c.success);
        if (c.status >= 0) {
            EXPECT_EQ(outcome.status, c.status);
        }
    }
    SCOPED_TRACE("refused");
    Outcome refused = send("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/echo", "a=1");
    EXPECT_EQ(refused.callbacks, 1);
    EXPECT_FALSE(refused.success);
}

TEST(SHRRequestBodies, GoOutWithTheirMethodAsUtf8)
{
    test::HttpPeer peer;
    struct Case {
        const char* name;
        std::optional<std::string> params;
        const char* method;
        const char* echoed;
    };
    const Case cases[] = {
        { "no params is a GET whatever the method", std::nullopt, "POST", "GET\n" },
        { "empty params keep the method", "", "POST", "POST\n" },
        { "empty params with another method", "", "PUT", "PUT\n" },
        { "a form", "status=a%20b&x=1", "POST", "POST\nstatus=a%20b&x=1" },
        { "unescaped values travel as UTF-8", "tags=ёжик", "POST", "POST\ntags=ёжик" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = send(peer.url("/echo"), c.params, c.method);
        EXPECT_TRUE(outcome.success);
        EXPECT_EQ(outcome.result, c.echoed);
    }
}

TEST(SHRRequestBodies, AReplyThatIsNoUtf8GivesNoResult)
{
    test::HttpPeer peer;
    // The echo peer answers the body it was sent, here the bytes of a Latin-1 "é".
    Outcome outcome = send(peer.url("/echo"), std::string("x=\xe9"));
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.result.has_value());
}
