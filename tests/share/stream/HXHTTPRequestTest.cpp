/*
 * Drives HXHTTPRequest against a local HTTP peer and checks what its delegate hears, what reaches
 * the peer and what the request keeps. In a typical test a Recorder notes the delegate's messages
 * in a shared Heard, performMethod starts the exchange, waitFor waits for a condition, and the
 * noted events are then compared with a list. Where the order of events matters, the peer holds
 * its answer under a key until the test asks for its release, so the exchange cannot end early.
 * Where time matters, the clock is virtual and moves only by the test's own steps. The peer serves
 * the whole suite, so each hold key must be used by one exchange alone.
 */
#include "share/stream/HXHTTPRequest.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/URL.h"
#include "share/stream/StreamTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// The request's head as the peer's /inspect answers it: each field, then the body.
struct Inspected {
    // Kept as a list and not a map, so that a field sent twice stays visible as two entries.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;

    // Cuts the answer at newlines until an empty line, and takes all that follows as the body,
    // newlines included. For "A: 1\n\nxy" the first line gives the field A with value 1, the next
    // newline stands at the very position the search began, and the body is "xy". An answer that
    // runs out of newlines before an empty line gives an empty body. Each head line is expected to
    // hold a colon and a space.
    explicit Inspected(const std::string& answer)
    {
        size_t at = 0;
        for (;;) {
            size_t end = answer.find('\n', at);
            if (end == std::string::npos || end == at) {
                body = end == std::string::npos ? std::string() : answer.substr(end + 1);
                return;
            }
            std::string line = answer.substr(at, end - at);
            size_t colon = line.find(": ");
            // The value starts two characters past the colon, since the separator searched for is
            // the colon with its space.
            fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            at = end + 1;
        }
    }
    // Returns every match in the order received. Tests compare the whole list with a list of one,
    // which checks at once that the field is there, that its value is right and that it was not
    // sent twice.
    std::vector<std::string> values(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& [field, value] : fields)
            if (fnd::equalFieldNames(field, name)) found.push_back(value);
        return found;
    }
};

// Time stands still unless the test moves it, for as long as this lives.
struct VirtualClock {
    // Tests declare this before the recorder and the request, so it is destroyed after them and
    // they never see the time jump back to the real clock. The destructor also runs when an ASSERT
    // leaves the test early.
    VirtualClock() { fnd::Clock::setVirtual(0); }
    ~VirtualClock() { fnd::Clock::setReal(); }
};

// A body that gives nothing until let go, then ends: an upload that stalls on the client's side.
class StallingStream : public fnd::InputStream {
public:
    bool open() override { return true; }
    // Blocks its caller until release(), so a test can go on only because the request reads its
    // body on another thread. The wait gives up the mutex while it sleeps, which is what lets
    // reading() and release() get in. The released flag is never cleared: a read that comes after
    // release() returns at once.
    ptrdiff_t read(uint8_t*, size_t) override
    {
        std::unique_lock lock(m_mutex);
        m_reading = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        return -1;
    }
    void close() override { }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Tells that a read has begun, and stays true afterwards. Tests wait for it before they move
    // the clock, so that the stall is under way when the time passes.
    bool reading()
    {
        std::lock_guard lock(m_mutex);
        return m_reading;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false;
    bool m_released = false;
};

// One peer is started for all tests of the suite and stopped after the last, while the fixture
// object itself is made anew for each test.
class StreamHTTPRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    static std::string url(const std::string& path) { return s_peer->url(path); }

    // Runs one more exchange to its end, so that anything an earlier one still had queued has come by then.
    static void fence()
    {
        // Waiting until done makes performMethod return after the exchange has ended; the run loop
        // is then emptied of what is still pending.
        auto request = std::make_shared<HXHTTPRequest>();
        request->setShouldWaitUntilDone(true);
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/echo")));
        fnd::RunLoop::current().runPending();
    }

    static HttpPeer* s_peer;
    ProxyEnvironment m_environment;
};

HttpPeer* StreamHTTPRequest::s_peer = nullptr;

// Each row sends one body and compares the framing fields seen by the peer with the upload
// progress told to the delegate. Only a stream with a nonzero known size, or nonempty data, gets a
// Content-Length. A known size of 0 is treated like UnknownSize: the five bytes of "hello" go out
// chunked, and the progress reads 5 sent of an unknown total.
TEST_F(StreamHTTPRequest, BodiesAreFramedAsTheirSizeSaysAndTheUploadTotalFollows)
{
    VirtualClock clock;
    constexpr uint32_t unknown = HXHTTPRequest::UnknownSize;
    struct Row {
        const char* name;
        bool fromStream;
        std::string body;
        // Passed on for stream rows only; for data rows the size comes from the data itself.
        uint32_t knownSize;
        std::optional<std::string> contentLength;
        bool chunked;
        // Without a value the progress is not checked at all, which is not the same as expecting
        // none.
        std::optional<std::string> sent; // the upload tracker's report after the body went out
    } rows[] = {
        { "data", false, "abc", 0, "3", false, "3/3" },
        { "empty data", false, "", 0, std::nullopt, false, std::nullopt },
        { "stream of known size", true, "hello", 5, "5", false, "5/5" },
        { "stream of size 0", true, "hello", 0, std::nullopt, true, "5/" + std::to_string(unknown) },
        { "stream of unknown size", true, "hello", unknown, std::nullopt, true, "5/" + std::to_string(unknown) },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new key for each row, frame0, frame1 and so on, so that a release meant for one row
        // cannot let go another's answer.
        const std::string key = "frame" + std::to_string(index++);
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard);
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        const fnd::Data body(row.body.begin(), row.body.end());
        const bool started = row.fromStream
            ? request->performMethod(
                HXHTTPRequestPOSTMethod, url("/inspect?hold=" + key), fnd::InputStream::withData(body), row.knownSize)
            : request->performMethod(HXHTTPRequestPOSTMethod, url("/inspect?hold=" + key), body);
        ASSERT_TRUE(started);
        // The peer has the request but withholds its answer, so no status message can mix with the
        // progress checked below.
        ASSERT_TRUE(waitFor([&] { return arrived(*s_peer, key); }));
        // The body is out; the next tick of the upload tracker tells it.
        fnd::Clock::advance(1);
        if (row.sent) {
            EXPECT_TRUE(waitFor([&] { return !heard->events.empty(); }, 10));
            EXPECT_EQ(heard->events, std::vector<std::string> { "sent " + *row.sent })
                << heard->events.size() << " " << (heard->events.empty() ? "" : heard->events[0]);
        }
        // The answer comes only after this, so the release has to precede the wait for the end.
        fetch(url("/release?key=" + key));
        ASSERT_TRUE(waitFor([&] { return heard->ended; }));
        ASSERT_EQ(heard->events.back(), "complete");
        Inspected inspected(text(request->receivedData()));
        EXPECT_EQ(inspected.body, row.body);
        std::vector<std::string> lengths = inspected.values("Content-Length");
        // Compares the first Content-Length, or its absence; the Transfer-Encoding below is
        // compared as a whole list.
        EXPECT_EQ(lengths.empty() ? std::nullopt : std::optional(lengths.front()), row.contentLength);
        EXPECT_EQ(inspected.values("Transfer-Encoding"),
            row.chunked ? std::vector<std::string> { "chunked" } : std::vector<std::string> {});
    }
}

// The content type is set twice, once by its own setter and once as a lower-case header field. The
// peer must see a single Content-Type with the header's value, which shows that it replaces the
// first and is not sent beside it.
TEST_F(StreamHTTPRequest, AContentTypeAmongTheRequestHeaderFieldsReplacesTheContentType)
{
    auto request = std::make_shared<HXHTTPRequest>();
    request->setContentType(HXHTTPRequestFormContentType);
    request->setUserAgent("Lumentra test");
    request->setRequestHeader({ { "content-type", "text/plain" }, { "X-Extra", "1" } });
    request->setShouldWaitUntilDone(true);
    const std::string body = "a=1";
    ASSERT_TRUE(request->performMethod(HXHTTPRequestPOSTMethod, url("/inspect"), fnd::Data(body.begin(), body.end())));
    Inspected inspected(text(request->receivedData()));
    EXPECT_EQ(inspected.values("Content-Type"), std::vector<std::string> { "text/plain" });
    EXPECT_EQ(inspected.values("User-Agent"), std::vector<std::string> { "Lumentra test" });
    EXPECT_EQ(inspected.values("X-Extra"), std::vector<std::string> { "1" });
    EXPECT_EQ(inspected.body, body);
}

// The expected length is a uint32_t, while a server may announce more than that holds. 4294967303
// is 2^32 + 7 and would become 7 if cut to 32 bits, and 1099511627776 is 2^40 and would become 0;
// both must read as unknown. The largest length told as it stands is 4294967294, and an announced
// 0 is unknown too.
TEST_F(StreamHTTPRequest, TheExpectedLengthIsTheAnnouncedOneOrUnknownNeverWrapped)
{
    constexpr uint32_t unknown = HXHTTPRequest::UnknownSize;
    struct Row {
        std::string path;
        uint32_t expected;
    } rows[] = {
        { "/huge?bytes=7", 7 },
        { "/huge?bytes=7&length=0", unknown },
        { "/length?value=4294967294", 4294967294u },
        { "/length?value=4294967295", unknown },
        { "/length?value=4294967296", unknown },
        { "/length?value=4294967303", unknown },
        { "/length?value=1099511627776", unknown },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard);
        // Cancels as soon as the status is heard, so the test needs no body of the announced size,
        // which for some rows is gigabytes.
        recorder.after = [](HXHTTPRequest& request, const std::string& word) {
            if (word == "status") request.cancel();
        };
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url(row.path)));
        ASSERT_TRUE(waitFor([&] { return heard->ended; }));
        EXPECT_EQ(heard->status, 200);
        EXPECT_EQ(heard->expected, row.expected);
    }
}

// The reply has 200000 bytes, yet none may be kept once the delegate cancels from within the
// status message. The cancel is itself the last message, in place of a completion.
TEST_F(StreamHTTPRequest, ACancelFromTheStatusMessageGivesNoByteAndNoCompletion)
{
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    recorder.after = [](HXHTTPRequest& request, const std::string& word) {
        if (word == "status") request.cancel();
    };
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/huge?bytes=200000")));
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    // Gives a completion or a stray message time to arrive before the list is compared.
    fence();
    EXPECT_EQ(heard->events, (std::vector<std::string> { "sent 0/0", "status 200", "cancel" }));
    EXPECT_TRUE(request->receivedData().empty());
    EXPECT_FALSE(request->isRunning());
}

// With no bytes to receive, nothing but the end of the exchange can prompt the status message,
// which must still come first. A recorder that takes the bytes is expected to hear the completion
// alone.
TEST_F(StreamHTTPRequest, AnEmptyBodyStillGivesTheStatusBeforeTheCompletionUnlessTheDelegateTakesTheBytes)
{
    struct Row {
        bool takesBytes;
        std::vector<std::string> events;
    } rows[] = {
        { false, { "sent 0/0", "status 200", "complete" } },
        { true, { "complete" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.takesBytes ? "takes bytes" : "keeps bytes");
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard, row.takesBytes);
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/huge?bytes=0")));
        ASSERT_TRUE(waitFor([&] { return heard->ended; }));
        EXPECT_EQ(heard->events, row.events);
    }
}

// The peer holds the first answer, so the first exchange is sure to be running when the two
// refused starts are made, one through each form of performMethod. The body "a" and the single
// completion at the end show that neither disturbed it.
TEST_F(StreamHTTPRequest, ASecondPerformWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    ASSERT_TRUE(request->performMethod(HXHTTPRequestPOSTMethod, url("/inspect?hold=second"), fnd::Data { 'a' }));
    EXPECT_FALSE(request->performMethod(HXHTTPRequestGETMethod, url("/echo")));
    EXPECT_FALSE(request->performMethod(HXHTTPRequestGETMethod, url("/echo"), fnd::InputStream::withData({}), 0));
    EXPECT_TRUE(request->isRunning());
    ASSERT_TRUE(waitFor([&] { return arrived(*s_peer, "second"); }));
    fetch(url("/release?key=second"));
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    EXPECT_EQ(heard->events.back(), "complete");
    EXPECT_EQ(Inspected(text(request->receivedData())).body, "a");
    EXPECT_EQ(std::count(heard->events.begin(), heard->events.end(), "complete"), 1);
}

// A refused start is told by the return value alone: the request does not count as running, and
// the delegate hears nothing, even later. The same request object is tried with each address, so
// one refusal must not spoil the next call.
TEST_F(StreamHTTPRequest, AStartIsRefusedWithoutAMessageForAnEmptyOrForeignURL)
{
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    for (const char* address : { "", "ftp://127.0.0.1/x", "file:///etc/passwd", "no url" }) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(request->performMethod(HXHTTPRequestGETMethod, address));
        EXPECT_FALSE(request->isRunning());
    }
    fence();
    EXPECT_TRUE(heard->events.empty());
}

TEST_F(StreamHTTPRequest, ADownloadThatFallsSilentIsQuietAtTheLimitAndFailsWithinASecondAfter)
{
    VirtualClock clock;
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/stall?bytes=100&after=10&wait=60")));
    // Waits for the ten bytes that precede the silence. The clock still reads 0 then, so the
    // silence is measured from 0.
    ASSERT_TRUE(waitFor([&] { return request->receivedData().size() == 10; }));
    // At exactly 10 seconds the limit is reached but not passed, and running the pending work
    // gives a premature timeout its chance to show. One second more, at 11, must bring the
    // failure.
    fnd::Clock::advance(10);
    fnd::RunLoop::current().runPending();
    EXPECT_FALSE(heard->ended) << heard->events.back();
    fnd::Clock::advance(1);
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    EXPECT_EQ(heard->events.back(), "fail HTTP request timeout");
    EXPECT_FALSE(request->isRunning());
}

// The same limit applied to sending: the body promises 1000 bytes and gives none, so the exchange
// stalls on this side and not at the peer.
TEST_F(StreamHTTPRequest, AnUploadThatStallsIsQuietAtTheLimitAndFailsWithinASecondAfter)
{
    VirtualClock clock;
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    auto body = std::make_shared<StallingStream>();
    ASSERT_TRUE(request->performMethod(HXHTTPRequestPOSTMethod, url("/inspect"), body, 1000));
    ASSERT_TRUE(waitFor([&] { return body->reading(); }));
    fnd::Clock::advance(10);
    fnd::RunLoop::current().runPending();
    EXPECT_FALSE(heard->ended);
    fnd::Clock::advance(1);
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    EXPECT_EQ(heard->events.back(), "fail HTTP request timeout");
    // Lets the blocked read return; until then the thread inside it is stuck, even though the
    // request has already failed.
    body->release();
}

// A peer that sends a byte every few seconds never falls silent for the inactivity limit: the deadline, counted
// from the start whether the exchange is sending or receiving, ends it once.
TEST_F(StreamHTTPRequest, AnExchangeThatNeverFallsSilentFailsOnceAtItsDeadline)
{
    struct Case {
        const char* name;
        double deadline; // 0: the default
        bool upload; // a body that stalls, under an inactivity limit longer than the deadline
        // The deadline the request must report and be ended by: the one set, or the default when
        // none is set.
        double limit;
    };
    const Case cases[] = {
        { "a trickling download, the default deadline", 0, false, HXHTTPRequest::DefaultTransferDeadline },
        { "a trickling download, a deadline of its own", 30, false, 30 },
        { "a stalled upload, a deadline before the inactivity limit", 30, true, 30 },
    };
    constexpr double kStep = 5; // virtual seconds for each byte: half the inactivity limit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard);
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        if (c.deadline > 0) request->setTransferDeadline(c.deadline);
        EXPECT_EQ(request->transferDeadline(), c.limit);
        auto body = std::make_shared<StallingStream>();
        double now = 0;
        if (c.upload) {
            // Twice the deadline of 30, so that the failure at 30 seconds can only come from the
            // deadline.
            request->setTimeoutInterval(60);
            ASSERT_TRUE(request->performMethod(HXHTTPRequestPOSTMethod, url("/inspect"), body, 1000));
            ASSERT_TRUE(waitFor([&] { return body->reading(); }));
            // Stops one second short of the deadline, to show that nothing has ended the exchange
            // by then.
            fnd::Clock::advance(c.limit - 1);
            now = c.limit - 1;
            fnd::RunLoop::current().runPending();
        } else {
            ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/trickle?bytes=1000&every=0.01")));
            size_t seen = 0;
            // Steps while the next step still falls short of the limit. With a limit of 30 the
            // clock goes 5, 10, 15, 20, 25 and stops there, since 25 + 5 is not below 30; the last
            // 5 seconds are left for the step after the loop.
            while (now + kStep < c.limit) {
                // Demands a new byte before each step, so that the virtual silence never grows to
                // the inactivity limit. The bytes arrive in real time while the clock stands
                // still.
                ASSERT_TRUE(waitFor([&] { return heard->ended || request->receivedData().size() > seen; }));
                ASSERT_FALSE(heard->ended) << "at " << now << " s: " << heard->events.back();
                seen = request->receivedData().size();
                fnd::Clock::advance(kStep);
                now += kStep;
                fnd::RunLoop::current().runPending();
            }
        }
        EXPECT_FALSE(heard->ended) << "at " << now << " s";
        // Lands exactly on the limit: the deadline fires when it is reached, unlike the inactivity
        // limit, which is still quiet at its own value.
        fnd::Clock::advance(c.limit - now);
        EXPECT_TRUE(waitFor([&] { return heard->ended; }));
        // Needed by the upload case, whose read is still blocked; in the download cases the stream
        // was never handed over and this does nothing.
        body->release();
        EXPECT_FALSE(request->isRunning());
        fence();
        EXPECT_EQ(std::count_if(heard->events.begin(), heard->events.end(),
                      [](const std::string& event) { return event.rfind("fail", 0) == 0; }),
            1);
        EXPECT_EQ(heard->events.back(), "fail HTTP request timeout");
        EXPECT_EQ(heard->late, 0);
    }
}

// A body cut short, an answer that is not HTTP and an endless redirect must all end in the same
// message, told once.
TEST_F(StreamHTTPRequest, ADropOrARedirectLoopFailsAsALostConnection)
{
    for (const char* path : { "/cut?bytes=100&after=10", "/garbage", "/loop?n=0" }) {
        SCOPED_TRACE(path);
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard);
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url(path)));
        ASSERT_TRUE(waitFor([&] { return heard->ended; }));
        EXPECT_EQ(heard->events.back(), "fail HTTP request connection lost");
        EXPECT_EQ(std::count_if(heard->events.begin(), heard->events.end(),
                      [](const std::string& event) { return event.starts_with("fail"); }),
            1);
    }
}

TEST_F(StreamHTTPRequest, ARedirectChainReportsTheFinalURL)
{
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    ASSERT_TRUE(request->performMethod(
        HXHTTPRequestGETMethod, url("/redirect?status=302&to=" + fnd::percentEscape("/loop?n=0&stop=15"))));
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    EXPECT_EQ(heard->events.back(), "complete");
    EXPECT_EQ(heard->url, url("/loop?n=15&stop=15"));
    EXPECT_EQ(text(request->receivedData()), "n=15");
}

// Shows both sides of the rule: a named host goes through the proxy, a loopback address does not.
// The proxy's log is the evidence, since the reply alone could not tell the two ways apart.
TEST_F(StreamHTTPRequest, ThePlainHTTPProxyOfTheEnvironmentCarriesTheExchange)
{
    HttpPeer proxy("proxy_peer.py");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setShouldWaitUntilDone(true);
    const std::string body = "through";
    // Loopback is never proxied: the server is named by a name the proxy alone maps onto it.
    std::string viaProxy = url("/echo");
    // Replaces the nine characters of the address and leaves the port and path as they were.
    viaProxy.replace(viaProxy.find("127.0.0.1"), 9, "stream-origin.test");
    ASSERT_TRUE(request->performMethod(HXHTTPRequestPOSTMethod, viaProxy, fnd::Data(body.begin(), body.end())));
    EXPECT_EQ(text(request->receivedData()), "POST\nthrough");
    EXPECT_EQ(fetch(proxy.url("/log")), "POST " + viaProxy + " HTTP/1.1\n");
    // A loopback address goes straight to its server, the proxy not asked.
    auto direct = std::make_shared<HXHTTPRequest>();
    direct->setShouldWaitUntilDone(true);
    ASSERT_TRUE(direct->performMethod(HXHTTPRequestGETMethod, url("/echo")));
    // Cleared only after the direct exchange has ended: with the variable unset earlier, that
    // exchange would avoid the proxy for want of one and prove nothing.
    unsetenv("http_proxy");
    EXPECT_EQ(text(direct->receivedData()), "GET\n");
    // The log is the same single line as before, so the direct request left no trace at the proxy.
    EXPECT_EQ(fetch(proxy.url("/log")), "POST " + viaProxy + " HTTP/1.1\n");
}

// A waiting performMethod runs the run loop, so a task queued there can start a second wait inside
// the first. Each case holds one peer answer to fix which exchange ends first.
TEST_F(StreamHTTPRequest, NestedWaitsEachReturnWhenTheirOwnExchangeEnds)
{
    // The inner exchange ends first.
    {
        auto outer = std::make_shared<HXHTTPRequest>();
        auto inner = std::make_shared<HXHTTPRequest>();
        outer->setShouldWaitUntilDone(true);
        inner->setShouldWaitUntilDone(true);
        std::vector<std::string> order;
        // Queued now but run inside the outer wait below, which makes the inner wait nested. The
        // captures by reference hold because the outer call does not return before the task has.
        fnd::RunLoop::current().perform([&] {
            ASSERT_TRUE(inner->performMethod(HXHTTPRequestGETMethod, url("/echo")));
            order.push_back(std::string("inner returned; outer ") + (outer->isRunning() ? "runs" : "ended"));
            // The outer answer is let go only here, after the inner call has returned, so the
            // outer exchange is certain to be still running when the line above looks at it.
            fetch(url("/release?key=outer-first"));
        });
        ASSERT_TRUE(outer->performMethod(HXHTTPRequestPOSTMethod, url("/inspect?hold=outer-first"), fnd::Data { 'o' }));
        order.push_back(std::string("outer returned; inner ") + (inner->isRunning() ? "runs" : "ended"));
        EXPECT_EQ(order, (std::vector<std::string> { "inner returned; outer runs", "outer returned; inner ended" }));
        EXPECT_EQ(text(inner->receivedData()), "GET\n");
        EXPECT_EQ(Inspected(text(outer->receivedData())).body, "o");
    }
    // The outer exchange ends while the inner wait runs: the inner wait goes on until its own end.
    {
        auto outer = std::make_shared<HXHTTPRequest>();
        auto inner = std::make_shared<HXHTTPRequest>();
        outer->setShouldWaitUntilDone(true);
        inner->setShouldWaitUntilDone(true);
        auto outerHeard = std::make_shared<Heard>();
        Recorder outerRecorder(outerHeard);
        outerRecorder.after = [&](HXHTTPRequest&, const std::string& word) {
            // The inner answer is released by the outer completion, so the inner exchange cannot
            // end first.
            if (word == "complete") fetch(url("/release?key=inner-last"));
        };
        outer->setDelegate(&outerRecorder);
        std::vector<std::string> order;
        fnd::RunLoop::current().perform([&] {
            ASSERT_TRUE(
                inner->performMethod(HXHTTPRequestPOSTMethod, url("/inspect?hold=inner-last"), fnd::Data { 'i' }));
            order.push_back(std::string("inner returned; outer ") + (outerHeard->ended ? "ended" : "runs"));
        });
        ASSERT_TRUE(outer->performMethod(HXHTTPRequestGETMethod, url("/echo")));
        // Comes last although the outer exchange ended first: the inner call sits above the outer
        // one on the stack and has to return before it.
        order.push_back("outer returned");
        EXPECT_EQ(order, (std::vector<std::string> { "inner returned; outer ended", "outer returned" }));
        EXPECT_EQ(Inspected(text(inner->receivedData())).body, "i");
    }
}

TEST_F(StreamHTTPRequest, ADelegateThatTakesTheBytesGetsEveryOneAndTheRequestKeepsNone)
{
    auto heard = std::make_shared<Heard>();
    Recorder recorder(heard, true);
    auto request = std::make_shared<HXHTTPRequest>();
    request->setDelegate(&recorder);
    // 3145745 bytes, large enough to come in many pieces, with 17 odd bytes so that the end does
    // not fall on a round buffer size.
    constexpr size_t total = 3 * 1024 * 1024 + 17;
    ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/huge?bytes=" + std::to_string(total))));
    ASSERT_TRUE(waitFor([&] { return heard->ended; }));
    EXPECT_EQ(heard->events.back(), "complete");
    EXPECT_EQ(heard->taken.size(), total);
    EXPECT_TRUE(std::all_of(heard->taken.begin(), heard->taken.end(), [](uint8_t byte) { return byte == 'x'; }));
    // The bytes must be in the delegate's hands alone; a copy kept by the request would show here.
    EXPECT_TRUE(request->receivedData().empty());
    EXPECT_EQ(heard->expected, total);
}

// A reply kept in memory is bounded: one past the bound fails as a lost connection with no more than the bound
// kept; a delegate that takes the bytes away itself takes the whole reply.
TEST_F(StreamHTTPRequest, AReplyKeptInMemoryStopsAtItsBoundUnlessTheDelegateTakesTheBytes)
{
    // The smallest reply that is too long, so a bound that is off by one would be noticed.
    constexpr size_t total = HXHTTPRequest::MaximumReceivedLength + 1;
    for (const bool takesBytes : { false, true }) {
        SCOPED_TRACE(takesBytes ? "takes bytes" : "keeps bytes");
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard, takesBytes);
        auto request = std::make_shared<HXHTTPRequest>();
        request->setDelegate(&recorder);
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url("/huge?bytes=" + std::to_string(total))));
        ASSERT_TRUE(waitFor([&] { return heard->ended; }));
        EXPECT_FALSE(request->isRunning());
        if (takesBytes) {
            EXPECT_EQ(heard->events.back(), "complete");
            EXPECT_EQ(heard->taken.size(), total);
        } else {
            EXPECT_EQ(heard->events.back(), "fail HTTP request connection lost");
            // Checks only that the bound is not passed; how much is kept up to it is left open.
            EXPECT_LE(request->receivedData().size(), HXHTTPRequest::MaximumReceivedLength);
        }
    }
}

// The test drops its own reference from within a message, once for each kind. That message must be
// the last: the count of events is taken when the pointer is empty and must be the same after the
// fence.
TEST_F(StreamHTTPRequest, ARequestLetGoInsideItsOwnMessageEndsThereAndSaysNothingMore)
{
    for (const char* word : { "sent", "status", "received", "complete", "fail" }) {
        SCOPED_TRACE(word);
        auto heard = std::make_shared<Heard>();
        Recorder recorder(heard);
        auto request = std::make_shared<HXHTTPRequest>();
        // The request passed in is left unnamed, because it must not be touched once the reference
        // is gone.
        recorder.after = [&, word](HXHTTPRequest&, const std::string& heardWord) {
            if (heardWord == word) request.reset();
        };
        request->setDelegate(&recorder);
        // The reply of 100000 bytes completes and would never give a "fail", so that word needs a
        // body cut off halfway.
        const std::string path = std::string(word) == "fail" ? "/cut?bytes=100000&after=50000" : "/huge?bytes=100000";
        ASSERT_TRUE(request->performMethod(HXHTTPRequestGETMethod, url(path)));
        ASSERT_TRUE(waitFor([&] { return !request; }));
        const size_t heardThen = heard->events.size();
        fence();
        EXPECT_EQ(heard->events.size(), heardThen);
        // Compares the part before the first space, so "status 200" counts as "status"; an event
        // without a space is compared whole.
        EXPECT_EQ(heard->events.back().substr(0, heard->events.back().find(' ')), word);
    }
}

TEST_F(StreamHTTPRequest, FiftyExchangesCancelledAtRandomMomentsSayNothingAfterTheirEnd)
{
    // The fixed seed gives the same choices on every run, while the timing of the network still
    // varies. The draws are taken in order from one generator, so adding or moving one changes all
    // later exchanges.
    std::mt19937 random(20261213);
    // Members are destroyed in reverse order, so the request goes before the recorder it points to
    // as its delegate.
    struct Exchange {
        std::shared_ptr<Heard> heard = std::make_shared<Heard>();
        std::unique_ptr<Recorder> recorder;
        std::shared_ptr<HXHTTPRequest> request = std::make_shared<HXHTTPRequest>();
        bool letGo = false;
    };
    // Given its full size at once and never resized, since the callbacks keep pointers to the
    // elements.
    std::vector<Exchange> exchanges(50);
    for (Exchange& exchange : exchanges) {
        exchange.recorder = std::make_unique<Recorder>(exchange.heard);
        const int stopAfter = static_cast<int>(random() % 6); // messages heard before the end comes
        const bool release = random() % 3 == 0;
        const bool silent = random() % 4 == 0;
        auto count = std::make_shared<int>(0);
        Exchange* self = &exchange;
        exchange.recorder->after
            = [self, stopAfter, release, silent, count](HXHTTPRequest& request, const std::string& word) {
                  // Closing messages are not counted: the exchange is over by then and there is
                  // nothing left to stop.
                  if (word == "complete" || word == "fail" || word == "cancel") return;
                  // Acts once, at the chosen message. An exchange that gives fewer messages than
                  // that runs to its own end, and a choice of 0 never matches here because the
                  // count starts at 1.
                  if (++*count != stopAfter) return;
                  if (release) {
                      // Letting go takes precedence when both choices were drawn. No closing
                      // message follows it, so letGo stands in for one in the wait below.
                      self->request.reset();
                      self->letGo = true;
                  } else if (silent) {
                      request.cancelWithoutDelegateMessage();
                      // Set by hand, since a silent cancel tells the delegate nothing and the wait
                      // below would otherwise not finish.
                      self->heard->ended = true;
                  } else {
                      request.cancel();
                  }
              };
        exchange.request->setDelegate(exchange.recorder.get());
        // From 1 to 8192 bytes, so that some replies come in very small pieces.
        exchange.request->setReadBufferSize(1 + random() % 8192);
        const std::string path = random() % 2 ? "/huge?bytes=" + std::to_string(random() % 300000) : "/echo";
        ASSERT_TRUE(exchange.request->performMethod(HXHTTPRequestGETMethod, url(path)));
        // The choice of 0 means a cancel right after the start. The callback never lets go of the
        // request in that case, so the pointer is still set.
        if (stopAfter == 0) exchange.request->cancel();
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(exchanges.begin(), exchanges.end(),
            [](const Exchange& exchange) { return exchange.heard->ended || exchange.letGo; });
    }));
    fence();
    for (const Exchange& exchange : exchanges) EXPECT_EQ(exchange.heard->late, 0);
}

// Needs no peer and so uses no fixture. "b" stays ahead of "a b", which shows that the pairs are
// not sorted. A space becomes %20, an ampersand or equals sign inside a value is escaped so as not
// to split the form, an empty name is kept, and "ü" becomes its two UTF-8 bytes.
TEST(StreamForm, PairsBecomeAnEscapedFormInTheirOrder)
{
    EXPECT_EQ(text(dataAsWWWURLEncodedFormFromDictionary({})), "");
    EXPECT_EQ(text(dataAsWWWURLEncodedFormFromDictionary({ { "b", "2" }, { "a b", "x&y=z" }, { "", "ü" } })),
        "b=2&a%20b=x%26y%3Dz&=%C3%BC");
}

} // namespace
