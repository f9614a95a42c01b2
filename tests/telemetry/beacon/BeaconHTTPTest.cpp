// The analytics SDK's synchronous HTTP client on a thread of its own, against a loopback server
// (tests/peers/http_peer.py); saved responses; and the shared counters taken from many threads.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLError.h"
#include "peers/HttpPeer.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconHTTPEater.h"

using namespace lumentra;

namespace {

// Copies by range and not as a C string, so zero bytes in a body do not cut it short.
std::string text(const fnd::Data& data)
{
    return std::string(data.begin(), data.end());
}

// All tests of the suite share one loopback server, started before the first and deleted after the
// last, so what one test leaves on the server is still there for the next.
class BeaconHTTPTest : public test::AppHomeTest {
protected:
    static void SetUpTestSuite() { s_peer = new test::HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    static std::string url(const std::string& path) { return s_peer->url(path); }

    // Sends on a detached thread, as the SDK's senders do, and waits for the answer.
    static BeaconHTTPResponse send(const std::string& method, const std::string& target,
        double timeout = BeaconHTTPEater::kDefaultTimeoutSeconds, const fnd::Data& body = {},
        const fnd::HTTPHeaderFields& headers = {})
    {
        // The result and its mutex are held by shared pointers that the thread copies. If the wait
        // below runs out, this function returns while the detached thread may still be sending,
        // and the thread must then not write into a dead stack frame.
        auto result = std::make_shared<std::optional<BeaconHTTPResponse>>();
        auto mutex = std::make_shared<std::mutex>();
        fnd::Thread::detachNewThread("beacon test sender", [=] {
            // The request runs without the lock, which is taken only to store the answer; holding
            // it throughout would block the polling on the calling thread.
            BeaconHTTPResponse response = BeaconHTTPEater::sendMethod(method, target, body, headers, timeout);
            std::lock_guard lock(*mutex);
            *result = std::move(response);
        });
        // Polled by the caller's run loop until the answer is in. With a time-out of 10 s the wait
        // is at most 60 + 5 × 4 × 10 = 260 s.
        const auto arrived = [&] {
            std::lock_guard lock(*mutex);
            return result->has_value();
        };
        // A reply comes within four times the time-out at the latest: five times that, and a minute more.
        EXPECT_EQ(fnd::RunLoop::current().runUntil(arrived, 60 + 5 * 4 * timeout), fnd::RunLoopResult::Finished);
        std::lock_guard lock(*mutex);
        // If no answer came, status -1 is returned, which no test expects and which differs from
        // 0, the status for "no reply"; the test then fails on its checks instead of reading an
        // empty optional.
        return result->value_or(BeaconHTTPResponse(fnd::Data(), -1, fnd::Value(), std::nullopt));
    }

    static test::HttpPeer* s_peer;
};

test::HttpPeer* BeaconHTTPTest::s_peer = nullptr;

} // namespace

TEST_F(BeaconHTTPTest, StatusesBelow400SucceedAndRedirectsAreFollowed)
{
    struct Row {
        // The inner target is percent-encoded so that its question mark and equals sign stay part
        // of the "to" parameter and are not read as part of the outer query.
        std::string path;
        int32_t status;
        bool success;
        // The 307 row shows that the method and body survive the redirect: the echo at the new
        // address answers with POST and "report".
        const char* body;
    } rows[] = {
        { "/status?code=200", 200, true, "status body" },
        { "/status?code=399", 399, true, "status body" },
        { "/status?code=400", 400, false, "status body" },
        { "/status?code=503", 503, false, "status body" },
        { "/redirect?status=302&to=/status%3Fcode%3D201", 201, true, "status body" },
        { "/redirect?status=307&to=/echo", 200, true, "POST\nreport" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        BeaconHTTPResponse response
            = send("POST", url(row.path), BeaconHTTPEater::kDefaultTimeoutSeconds, { 'r', 'e', 'p', 'o', 'r', 't' });
        EXPECT_EQ(response.statusCode(), row.status);
        EXPECT_EQ(response.isSuccess(), row.success);
        EXPECT_EQ(response.isError(), !row.success);
        // A 400 or 503 is a complete reply, so isError() is true while error() stays empty; that
        // object is for transfers that failed.
        EXPECT_FALSE(response.error());
        EXPECT_EQ(text(response.body()), row.body);
    }
    BeaconHTTPResponse echoed = send("GET", url("/echo"));
    EXPECT_EQ(echoed.headers().get("X-Peer"), fnd::Value("echo"));
}

TEST_F(BeaconHTTPTest, WithoutAReplyTheStatusIsZeroWithAnError)
{
    // Nothing listens on the unused port, so the connection is refused and no status line ever
    // arrives.
    BeaconHTTPResponse refused = send("GET", "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/");
    EXPECT_EQ(refused.statusCode(), 0);
    EXPECT_TRUE(refused.isError());
    ASSERT_TRUE(refused.error());
    EXPECT_EQ(refused.error()->code(), fnd::NSURLErrorCannotConnectToHost);
    EXPECT_TRUE(refused.body().empty());
    // Without a reply the headers are null, not an empty dictionary.
    EXPECT_TRUE(refused.headers().isNull());
    EXPECT_NE(refused.description().find("status:0 error:"), std::string::npos) << refused.description();
}

TEST_F(BeaconHTTPTest, ACutBodyKeepsItsStatusTheBytesThatCameAndAnError)
{
    test::writeFile(m_home.file("book"), std::string(1000, 'b'));
    // The file has 1000 bytes and the peer breaks off after 300, once the status line has been
    // sent.
    BeaconHTTPResponse cut = send("GET", url("/book/x/name?file=" + m_home.file("book") + "&cut=300"));
    EXPECT_EQ(cut.statusCode(), 200);
    EXPECT_EQ(cut.body().size(), 300u);
    // The status alone would look like success, so a caller has to check error() to learn that the
    // body is incomplete.
    ASSERT_TRUE(cut.error());
    EXPECT_EQ(cut.error()->domain(), fnd::NSURLErrorDomain);
}

TEST_F(BeaconHTTPTest, AStallEndsAtTheTimeOutAndAnEndlessTrickleAtFourTimesIt)
{
    // Time-outs of ten seconds: a busy machine may keep the peer or this program from running for a second or more,
    // which a shorter idle time-out would take for a stall.
    BeaconHTTPResponse stalled = send("GET", url("/stall?bytes=10&after=3&wait=120"), 10);
    EXPECT_EQ(stalled.statusCode(), 200);
    // Three of the ten bytes came before the stall and are kept. The peer would wait 120 s, far
    // beyond the time-out of 10 s, so it is the client that ends the transfer.
    EXPECT_EQ(text(stalled.body()), "xxx");
    ASSERT_TRUE(stalled.error());
    EXPECT_EQ(stalled.error()->code(), fnd::NSURLErrorTimedOut);

    // A byte every second never leaves the transfer idle for 10 s; only the bound on the whole transfer ends it.
    BeaconHTTPResponse trickle = send("GET", url("/trickle?bytes=100000&every=1"), 10);
    EXPECT_EQ(trickle.statusCode(), 200);
    // At one byte a second the full body would take more than a day, so it cannot have arrived.
    EXPECT_LT(trickle.body().size(), 100000u);
    ASSERT_TRUE(trickle.error());
    EXPECT_EQ(trickle.error()->code(), fnd::NSURLErrorTimedOut);
    // Both limits report the same error code; only the text tells the bound on the whole transfer,
    // 4 × 10 = 40 seconds, from the idle time-out.
    EXPECT_EQ(trickle.error()->localizedDescription(), "The transfer did not end within 40 seconds.");
}

TEST_F(BeaconHTTPTest, CertificatesAreChecked)
{
    // The peer's certificate is for 127.0.0.1 but no authority signed it.
    test::HttpPeer tls("tls_peer.py");
    BeaconHTTPResponse response = send("GET", "https://127.0.0.1:" + std::to_string(tls.port()) + "/echo");
    // The handshake fails before any HTTP reply, so the status is 0 just as for a refused
    // connection.
    EXPECT_EQ(response.statusCode(), 0);
    ASSERT_TRUE(response.error());
    EXPECT_EQ(response.error()->code(), fnd::NSURLErrorSecureConnectionFailed) << response.description();
}

TEST_F(BeaconHTTPTest, NoCookieReturns)
{
    // The peer sets a cookie on each reply (and on its redirect) and echoes what cookie came.
    for (const char* path : { "/cookie", "/cookie", "/cookie?redirect=1" }) {
        SCOPED_TRACE(path);
        // The second request to the same path is the one that would return the cookie set by the
        // first; the third covers a cookie set on the redirect itself.
        BeaconHTTPResponse response = send("GET", url(path));
        EXPECT_EQ(response.statusCode(), 200);
        // Nothing after the colon means that the peer received no cookie.
        EXPECT_EQ(text(response.body()), "cookie:");
    }
}

TEST_F(BeaconHTTPTest, ASavedResponseReadsBackEqualAndADamagedOneIsStatusZero)
{
    BeaconHTTPResponse response = send("GET", url("/echo"));
    ASSERT_EQ(response.statusCode(), 200);
    std::optional<std::string> path = response.saveToDisk();
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path().string(), fnd::AppHome::cachesPath());
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix and leaves the rest of the name open.
    EXPECT_EQ(std::filesystem::path(*path).filename().string().rfind("beaconResponse", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(fnd::AppHome::documentsPath())) << "the user's books folder stays empty";
    // Python reads the file as a property list, which checks the stored keys and types
    // independently of the SDK's own reader.
    EXPECT_EQ(
        test::plistPython(
            "d = plistlib.load(open(path, 'rb'))\nprint(d['statusCode'], d['body'], d['headers']['X-Peer'])\n", *path),
        "200 b'GET\\n' echo\n");

    BeaconHTTPResponse back = BeaconHTTPResponse::readFromURL("file://" + *path);
    EXPECT_EQ(back.statusCode(), 200);
    EXPECT_EQ(back.body(), response.body());
    EXPECT_EQ(back.headers(), response.headers());
    EXPECT_FALSE(back.error());

    test::writeFile(m_home.file("damaged"), "not a property list");
    // A well-formed property list whose status is text instead of a number, so the reader has to
    // check types and not only parse.
    test::writeFile(m_home.file("wrong"), "<plist><dict><key>statusCode</key><string>200</string></dict></plist>");
    for (const std::string& damaged : { m_home.file("damaged"), m_home.file("wrong"), m_home.file("missing") }) {
        SCOPED_TRACE(damaged);
        BeaconHTTPResponse read = BeaconHTTPResponse::readFromURL("file://" + damaged);
        EXPECT_EQ(read.statusCode(), 0);
        EXPECT_TRUE(read.error());
        EXPECT_TRUE(read.isError());
    }
}

TEST_F(BeaconHTTPTest, TheProgramsStopRequestEndsAWaitForAReplyThatNeverComes)
{
    test::writeFile(m_home.file("held"), "never sent");
    // The stop comes while the sender waits for the reply, or before a sender that was already running sends.
    for (const bool stopFirst : { false, true }) {
        SCOPED_TRACE(stopFirst ? "stopped before sending" : "stopped while waiting");
        // Owned jointly by the test and the detached sender, so it survives if a failed assertion
        // ends the test while the sender is still running.
        struct Shared {
            std::mutex mutex;
            std::condition_variable changed;
            // Holds the sender back until the test lets it go, which fixes whether the stop comes
            // before or after the request.
            bool go = false;
            std::optional<BeaconHTTPResponse> result;
        };
        auto shared = std::make_shared<Shared>();
        // Each round has its own key, so an arrival left over from one cannot be mistaken for the
        // other's.
        const std::string key = stopFirst ? "first" : "waiting";
        const std::string held = url("/hold/" + key + "/x/name?file=" + m_home.file("held"));
        fnd::Thread::detachNewThread("beacon test sender", [=] {
            {
                std::unique_lock lock(shared->mutex);
                // The predicate is checked before sleeping, so a signal given before the thread
                // gets here is not lost. The lock ends with this block; kept during the request,
                // it would block the checks for an answer.
                shared->changed.wait(lock, [&] { return shared->go; });
            }
            // The time-out of 60 s is longer than the 30 s the test waits for an answer, so a
            // time-out cannot pass for the stop.
            BeaconHTTPResponse response = BeaconHTTPEater::sendMethod("GET", held, {}, {}, 60);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(response);
        });
        const auto letGo = [&] {
            std::lock_guard lock(shared->mutex);
            shared->go = true;
            shared->changed.notify_all();
        };
        if (stopFirst) {
            fnd::BackgroundWork::requestStop();
            letGo();
        } else {
            letGo();
            const auto arrived = [&] {
                // The peer lists the keys of requests that have reached it. Waiting for this one
                // makes sure the stop comes while the sender is waiting for its reply and not
                // before it has sent.
                auto keys
                    = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url("/arrivals")), nullptr, nullptr);
                return keys && text(*keys).find(key) != std::string::npos;
            };
            ASSERT_EQ(fnd::RunLoop::current().runUntil(arrived, 30), fnd::RunLoopResult::Finished);
            fnd::BackgroundWork::requestStop();
        }
        const auto answered = [&] {
            std::lock_guard lock(shared->mutex);
            return shared->result.has_value();
        };
        ASSERT_EQ(fnd::RunLoop::current().runUntil(answered, 30), fnd::RunLoopResult::Finished);
        // Lets the peer drop the request it still holds; the answer is of no interest.
        fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url("/release?key=" + key)), nullptr, nullptr);
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->result->statusCode(), 0);
        ASSERT_TRUE(shared->result->error());
        // The code must be "cancelled", which tells a stopped request from one that timed out or
        // could not connect, since all of them have status 0.
        EXPECT_EQ(shared->result->error()->code(), fnd::NSURLErrorCancelled);
    }
}

TEST(BeaconHTTPEater, URLsAndQueriesAreAssembledUnescaped)
{
    // An empty protocol becomes http, port 80 is left out, and a null query adds no question mark.
    EXPECT_EQ(
        BeaconHTTPEater::urlWithProtocol("", "host.example", 80, "aas.do", fnd::Value()), "http://host.example/aas.do");
    // A port other than the default is written out, and a query given as text is appended as it
    // stands.
    EXPECT_EQ(BeaconHTTPEater::urlWithProtocol("https", "host.example", 8080, "aas.do", fnd::Value("a=1")),
        "https://host.example:8080/aas.do?a=1");
    // Port 0 is left out like 80, and an empty path adds no slash. A dictionary is joined as
    // key=value pairs with "&", and the space in "x y" stays a space.
    EXPECT_EQ(BeaconHTTPEater::urlWithProtocol(
                  "", "h", 0, "", fnd::Value::dictionary({ { "a", "x y" }, { "b", fnd::Value::integer(2) } })),
        "http://h?a=x y&b=2");
}

TEST(BeaconAutoIncrement, CountersTakenFromManyThreadsNeverRepeat)
{
    // The counters are shared by the process, so they are reset for the first number taken here to
    // be 1.
    BeaconAutoIncrement::instance().resetAll();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Each thread appends only to its own vector, and the outer vector keeps its size while they
    // run, so recording the numbers needs no lock.
    std::vector<std::vector<int64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) taken[t].push_back(BeaconAutoIncrement::instance().nextCountFor(2));
        });
    // All threads must have ended before their vectors are read.
    for (std::thread& thread : threads) thread.join();
    std::set<int64_t> all;
    for (const auto& numbers : taken) all.insert(numbers.begin(), numbers.end());
    // A set drops duplicates, so 4 × 500 = 2000 elements mean that no number was handed out twice;
    // with 1 as the smallest and 2000 as the largest, none was skipped either.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}
