// The fetcher of signed requests against a loopback peer: one callback for each end, the reply capped.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/net/URLError.h"
#include "peers/HttpPeer.h"
#include "share/oauth/OAAsynchronousDataFetcher.h"

using namespace lumentra;

namespace {

// Runs signed requests through OAAsynchronousDataFetcher against a loopback peer and records how
// each one ends. fetch starts a request, turns the run loop until a callback comes, and returns
// the counts and the last ticket's details in this struct. The first test compares those with a
// table of replies, and the second cancels a fetcher and watches that it stays silent while an
// uncancelled twin ends.
struct FetchOutcome {
    int finished = 0;
    int failed = 0;
    bool didSucceed = false;
    int status = 0;
    std::optional<std::string> body;
    std::optional<fnd::Error> error;
    bool signedWhenSent = false;
};

FetchOutcome fetch(const std::string& address)
{
    FetchOutcome outcome;
    auto url = fnd::URL::withString(address);
    EXPECT_TRUE(url.has_value()) << address;
    // A bad address gives an outcome with both counts at zero, which the callers' own expectations
    // then report too.
    if (!url) return outcome;
    OAMutableURLRequest request(*url, OAConsumer { "k", "s" }, std::nullopt, std::nullopt, nullptr);
    auto record = [&](const OAServiceTicket& ticket) {
        outcome.didSucceed = ticket.didSucceed;
        // A ticket may carry no response, as when the reply is not HTTP at all; that is recorded
        // as status 0.
        outcome.status = ticket.response ? ticket.response->statusCode() : 0;
        outcome.body = ticket.body();
        outcome.signedWhenSent = ticket.request.didPrepare();
    };
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request,
        [&](const OAServiceTicket& ticket, const fnd::Data&) {
            ++outcome.finished;
            record(ticket);
        },
        [&](const OAServiceTicket& ticket, const fnd::Error* error) {
            ++outcome.failed;
            record(ticket);
            if (error) outcome.error = *error;
        });
    fetcher->start();
    fetcher.reset(); // the connection keeps it alive until its callback
    EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return outcome.finished + outcome.failed > 0; }, 60),
        fnd::RunLoopResult::Finished);
    // One more turn lets a second callback, if one is already queued, raise the count above 1. It
    // has to happen before returning, since the callbacks hold references to the local outcome.
    fnd::RunLoop::current().runPending();
    return outcome;
}

} // namespace

TEST(OAuthFetcherEnds, OnceWithSuccessBelowStatus400AndFailureForBrokenOrOversizedReplies)
{
    test::HttpPeer peer;
    struct Row {
        std::string path;
        int finished;
        bool didSucceed;
        int status;
    };
    const Row rows[] = {
        { "/status?code=200", 1, true, 200 },
        { "/status?code=302", 1, true, 302 },
        { "/status?code=399", 1, true, 399 },
        { "/status?code=400", 1, false, 400 },
        { "/status?code=500", 1, false, 500 },
        { "/cut?bytes=100&after=10", 0, false, 200 },
        { "/garbage", 0, false, 0 },
        // A reply past 2 MiB is no token and no answer, announced or not.
        { "/huge?bytes=5000000", 0, false, -1 },
        { "/huge?bytes=5000000&length=0", 0, false, -1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        FetchOutcome outcome = fetch(peer.url(row.path));
        EXPECT_EQ(outcome.finished + outcome.failed, 1);
        EXPECT_EQ(outcome.finished, row.finished);
        // An HTTP error still arrives through the finish callback: for status 400 finished is 1
        // while didSucceed is false. The failure callback is kept for replies that broke off, made
        // no sense or grew too large.
        EXPECT_EQ(outcome.didSucceed, row.didSucceed);
        EXPECT_TRUE(outcome.signedWhenSent);
        // A negative status in a row means that the status is not checked.
        if (row.status >= 0) {
            EXPECT_EQ(outcome.status, row.status);
        }
        if (outcome.failed) {
            EXPECT_TRUE(outcome.error.has_value());
        }
    }
    SCOPED_TRACE("refused");
    // Nothing listens on this port, so the connection itself fails and the error comes from the
    // URL loading domain.
    FetchOutcome refused = fetch("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/x");
    EXPECT_EQ(refused.failed, 1);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->domain(), fnd::NSURLErrorDomain);
}

TEST(OAuthFetcherEnds, NeverAfterCancel)
{
    test::HttpPeer peer;
    auto url = fnd::URL::withString(peer.url("/trickle?bytes=10&every=0.1"));
    ASSERT_TRUE(url);
    int cancelledCallbacks = 0;
    bool witnessEnded = false;
    // Both callbacks lead to onEnd, so an end of either kind counts. The fetcher is returned so
    // that the caller can cancel it.
    auto start = [&](std::function<void()> onEnd) {
        auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
            OAMutableURLRequest(*url, OAConsumer { "k", "s" }, std::nullopt, std::nullopt, nullptr),
            [onEnd](const OAServiceTicket&, const fnd::Data&) { onEnd(); },
            [onEnd](const OAServiceTicket&, const fnd::Error*) { onEnd(); });
        fetcher->start();
        return fetcher;
    };
    auto cancelled = start([&] { ++cancelledCallbacks; });
    // A twin started at the same time: once it has ended, the cancelled one would have too.
    start([&] { witnessEnded = true; });
    // The run loop has not turned since the start, so the cancel comes before any callback could
    // be delivered.
    cancelled->cancel();
    ASSERT_EQ(fnd::RunLoop::current().runUntil([&] { return witnessEnded; }, 60), fnd::RunLoopResult::Finished);
    fnd::RunLoop::current().runPending();
    EXPECT_EQ(cancelledCallbacks, 0);
}
