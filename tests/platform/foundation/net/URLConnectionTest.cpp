#include "foundation/net/URLConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/net/RedirectRule.h"
#include "foundation/net/Transfer.h"
#include "foundation/net/URLError.h"
#include "peers/HttpPeer.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::HttpPeer;

namespace {

std::string text(const Data& data)
{
    return std::string(data.begin(), data.end());
}

Data bytes(const std::string& s)
{
    return Data(s.begin(), s.end());
}

// What a delegate saw, kept apart so that it outlives the delegate.
struct Record {
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    HTTPURLResponse response;
    Data data;
    Error error;
    bool done = false;
};

class RecordingDelegate : public URLConnectionDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<Record> record, bool cancelOnData = false)
        : m_record(std::move(record))
        , m_cancelOnData(cancelOnData)
    {
    }
    void didReceiveResponse(URLConnection&, const HTTPURLResponse& response) override
    {
        note("response");
        m_record->response = response;
    }
    void didReceiveData(URLConnection& connection, const Data& data) override
    {
        note("data");
        m_record->data.insert(m_record->data.end(), data.begin(), data.end());
        if (m_cancelOnData) connection.cancel();
    }
    void didFinishLoading(URLConnection&) override
    {
        note("finish");
        m_record->done = true;
    }
    void didFailWithError(URLConnection&, const Error& error) override
    {
        note("fail");
        m_record->error = error;
        m_record->done = true;
    }

private:
    void note(const char* event)
    {
        m_record->events.emplace_back(event);
        m_record->threads.push_back(std::this_thread::get_id());
    }
    std::shared_ptr<Record> m_record;
    bool m_cancelOnData;
};

class URLLoading : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    static std::string url(const std::string& path) { return s_peer->url(path); }

    static URLRequest post(const std::string& path, const std::string& body)
    {
        URLRequest request(url(path));
        request.setHTTPMethod("POST");
        request.setHTTPBody(bytes(body));
        request.setValue("text/plain", "Content-Type");
        return request;
    }

    static HttpPeer* s_peer;
};

HttpPeer* URLLoading::s_peer = nullptr;

TEST(URLRequestDefaults, GetWithSixtySecondsAndProtocolCachePolicy)
{
    URLRequest request("http://example.invalid/");
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_EQ(request.cachePolicy(), URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(request.transferDeadline(), 300);
    EXPECT_EQ(request.maximumBodyLength(), 16u * 1024 * 1024);
    request.setValue("a", "X-Field");
    request.setValue("b", "x-field");
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1u);
    EXPECT_EQ(request.valueForHTTPHeaderField("X-FIELD"), "b");
    request.setValue("", "X-Field");
    EXPECT_FALSE(request.valueForHTTPHeaderField("X-Field"));
}

TEST_F(URLLoading, SynchronousRequestAnswersBodyAndResponseAndTakesHttpErrorsAsResponses)
{
    HTTPURLResponse response;
    Error error;
    std::optional<Data> body = URLConnection::sendSynchronousRequest(URLRequest(url("/echo")), &response, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(text(*body), "GET\n");
    EXPECT_EQ(response.statusCode(), 200);
    EXPECT_EQ(response.valueForHTTPHeaderField("x-peer"), "echo");
    EXPECT_EQ(response.expectedContentLength(), 4);
    EXPECT_EQ(response.url(), url("/echo"));

    body = URLConnection::sendSynchronousRequest(URLRequest(url("/status?code=404")), &response, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(response.statusCode(), 404);
    EXPECT_EQ(text(*body), "status body");
}

TEST_F(URLLoading, RedirectsTurnPostIntoGetOnlyFor301To303)
{
    struct Row {
        int status;
        const char* arrives;
    } rows[] = {
        { 301, "GET\n" },
        { 302, "GET\n" },
        { 303, "GET\n" },
        { 307, "POST\nthe body" },
        { 308, "POST\nthe body" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        HTTPURLResponse response;
        Error error;
        auto body = URLConnection::sendSynchronousRequest(
            post("/redirect?status=" + std::to_string(row.status) + "&to=/echo", "the body"), &response, &error);
        ASSERT_TRUE(body) << error.localizedDescription();
        EXPECT_EQ(text(*body), row.arrives);
        EXPECT_EQ(response.statusCode(), 200);
        EXPECT_EQ(response.url(), url("/echo"));
    }
}

TEST_F(URLLoading, SixteenRedirectsAreFollowedAndALoopFailsWithTooManyRedirects)
{
    Error error;
    auto body = URLConnection::sendSynchronousRequest(URLRequest(url("/loop?stop=16")), nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(text(*body), "n=16");

    for (const char* path : { "/loop?stop=17", "/loop" }) {
        SCOPED_TRACE(path);
        body = URLConnection::sendSynchronousRequest(URLRequest(url(path)), nullptr, &error);
        EXPECT_FALSE(body);
        EXPECT_EQ(error.domain(), "NSURLErrorDomain");
        EXPECT_EQ(error.code(), NSURLErrorHTTPTooManyRedirects);
    }
}

TEST_F(URLLoading, TimeOutIsIdleTimeNotTransferTime)
{
    // Twelve bytes a second apart take 12 s, more than the 10 s limit, yet never fall silent for a tenth of it.
    URLRequest trickle(url("/trickle?bytes=12&every=1"));
    trickle.setTimeoutInterval(10);
    Error error;
    auto body = URLConnection::sendSynchronousRequest(trickle, nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(text(*body), std::string(12, 'x'));

    URLRequest stall(url("/stall?bytes=10&after=3&wait=5"));
    stall.setTimeoutInterval(1);
    body = URLConnection::sendSynchronousRequest(stall, nullptr, &error);
    EXPECT_FALSE(body);
    EXPECT_EQ(error.domain(), NSURLErrorDomain);
    EXPECT_EQ(error.code(), NSURLErrorTimedOut);
}

TEST_F(URLLoading, TheIdleTimeOutScaleForTestsShortensAStall)
{
    // A minute of idle time at a thousandth: the five seconds of silence outlast it.
    setIdleTimeoutScaleForTesting(0.001);
    URLRequest stall(url("/stall?bytes=10&after=3&wait=5"));
    stall.setTimeoutInterval(60);
    Error error;
    auto body = URLConnection::sendSynchronousRequest(stall, nullptr, &error);
    setIdleTimeoutScaleForTesting(1);
    EXPECT_FALSE(body);
    EXPECT_EQ(error.domain(), NSURLErrorDomain);
    EXPECT_EQ(error.code(), NSURLErrorTimedOut);
    EXPECT_EQ(idleTimeoutScale(), 1);
}

// Time stands still unless the test moves it, for as long as this lives.
struct VirtualClock {
    VirtualClock() { Clock::setVirtual(0); }
    ~VirtualClock() { Clock::setReal(); }
};

TEST_F(URLLoading, ATrickleThatNeverFallsSilentEndsAtTheTransferDeadline)
{
    VirtualClock clock;
    // A byte every 0.1 s for a minute: the idle time-out never comes.
    URLRequest trickle(url("/trickle?bytes=600&every=0.1"));
    trickle.setTransferDeadline(10);
    auto record = std::make_shared<Record>();
    URLConnection::connectionWithRequest(trickle, std::make_shared<RecordingDelegate>(record));
    ASSERT_EQ(RunLoop::current().runUntil([&] { return !record->data.empty(); }, 30), RunLoopResult::Finished);
    const size_t before = record->data.size();
    Clock::advance(9);
    RunLoop::current().runUntil([&] { return record->done || record->data.size() >= before + 3; }, 30);
    EXPECT_FALSE(record->done) << "ended before its deadline";
    Clock::advance(1);
    ASSERT_EQ(RunLoop::current().runUntil([&] { return record->done; }, 30), RunLoopResult::Finished);
    EXPECT_EQ(record->events.back(), "fail");
    EXPECT_EQ(record->error.domain(), NSURLErrorDomain);
    EXPECT_EQ(record->error.code(), NSURLErrorTimedOut);
    EXPECT_EQ(record->error.localizedDescription(), "The transfer did not end within 10 seconds.");
    EXPECT_LT(record->data.size(), 600u);
}

TEST_F(URLLoading, AReplyPastItsCapFailsWithDataLengthExceedsMaximumAndACapSizedOneArrives)
{
    constexpr uint64_t cap = 65536;
    lumentra::test::TempDir dir;
    lumentra::test::writeFile(dir.file("at-cap"), std::string(cap, 'a'));
    lumentra::test::writeFile(dir.file("past-cap"), std::string(cap + 1, 'a'));
    struct Row {
        std::string url;
        bool fits;
    } rows[] = {
        // 100 MB, announced: refused on its announcement.
        { url("/huge?bytes=100000000"), false },
        // 100 MB ended by closing: cut at the cap.
        { url("/huge?bytes=100000000&length=0"), false },
        { url("/huge?bytes=" + std::to_string(cap + 1) + "&length=0"), false },
        { url("/huge?bytes=" + std::to_string(cap) + "&length=0"), true },
        { url("/huge?bytes=" + std::to_string(cap)), true },
        { "file://" + dir.file("past-cap"), false },
        { "file://" + dir.file("at-cap"), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        URLRequest request(row.url);
        request.setMaximumBodyLength(cap);
        Error error;
        std::optional<Data> body = URLConnection::sendSynchronousRequest(request, nullptr, &error);
        auto record = std::make_shared<Record>();
        URLConnection::connectionWithRequest(request, std::make_shared<RecordingDelegate>(record));
        ASSERT_EQ(RunLoop::current().runUntil([&] { return record->done; }, 60), RunLoopResult::Finished);
        EXPECT_LE(record->data.size(), cap);
        if (row.fits) {
            ASSERT_TRUE(body) << error.localizedDescription();
            EXPECT_EQ(body->size(), cap);
            EXPECT_EQ(record->events.back(), "finish");
            continue;
        }
        EXPECT_FALSE(body) << "a reply cut at the cap is no reply";
        for (const Error& failure : { error, record->error }) {
            EXPECT_EQ(failure.domain(), NSURLErrorDomain);
            EXPECT_EQ(failure.code(), NSURLErrorDataLengthExceedsMaximum);
            EXPECT_EQ(failure.localizedDescription(), "The reply is larger than 65536 bytes.");
            EXPECT_EQ(failure.userInfo().get(NSURLErrorFailingURLStringErrorKey).asString(), row.url);
        }
        EXPECT_EQ(record->events.back(), "fail");
    }
}

TEST_F(URLLoading, HeaderLinesWithoutEndFailAsABadServerResponse)
{
    Error error;
    EXPECT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(url("/headers?lines=100")), nullptr, &error))
        << error.localizedDescription();
    EXPECT_FALSE(URLConnection::sendSynchronousRequest(URLRequest(url("/headers?lines=20000")), nullptr, &error));
    EXPECT_EQ(error.code(), NSURLErrorBadServerResponse);
}

TEST_F(URLLoading, RefusedConnectionFailsWithCannotConnect)
{
    Error error;
    URLRequest request("http://127.0.0.1:" + std::to_string(HttpPeer::unusedPort()) + "/");
    EXPECT_FALSE(URLConnection::sendSynchronousRequest(request, nullptr, &error));
    EXPECT_EQ(error.code(), NSURLErrorCannotConnectToHost);
    EXPECT_EQ(error.userInfo().get(NSURLErrorFailingURLStringErrorKey).asString(), request.url());
}

// The refused port of the tests stays refused while tests beside them start peers of their own: none of them can be
// given it.
TEST(RefusedPort, NoOtherSocketCanTakeIt)
{
    const int port = HttpPeer::unusedPort();
    const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    const int on = 1;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int bound = bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    close(other);
    EXPECT_NE(bound, 0) << "port " << port << " was free to take";
    EXPECT_EQ(error, EADDRINUSE);
}

// "http://NAME:PASSWORD@127.0.0.1:port" + path.
std::string withUserInfo(const std::string& url, const std::string& userInfo)
{
    return "http://" + userInfo + "@" + url.substr(std::string("http://").size());
}

TEST_F(URLLoading, UserInfoGoesAsBasicAuthorizationAtOnceAndNeverInTheURLsThatErrorsAndResponsesName)
{
    struct Row {
        const char* path;
        const char* userInfo;
        const char* arrives;
    };
    const Row rows[] = {
        { "/authorization", "us%40er:a%2Fb%40c%3Ad%23e", "basic:us@er:a/b@c:d#e" },
        { "/authorization", "name:", "basic:name:" },
        { "/redirect?status=302&to=/authorization", "name:secret", "basic:name:secret" },
        { "/authorization", "", "none:" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.userInfo);
        const std::string address = *row.userInfo ? withUserInfo(url(row.path), row.userInfo) : url(row.path);
        HTTPURLResponse response;
        Error error;
        std::optional<Data> body = URLConnection::sendSynchronousRequest(URLRequest(address), &response, &error);
        ASSERT_TRUE(body) << error.localizedDescription();
        EXPECT_EQ(text(*body), row.arrives);
        EXPECT_EQ(response.url(), url("/authorization"));
    }
    Error error;
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpPeer::unusedPort()) + "/";
    EXPECT_FALSE(
        URLConnection::sendSynchronousRequest(URLRequest(withUserInfo(refused, "name:secret")), nullptr, &error));
    EXPECT_EQ(error.code(), NSURLErrorCannotConnectToHost);
    EXPECT_EQ(error.userInfo().get(NSURLErrorFailingURLStringErrorKey).asString(), refused);
}

TEST_F(URLLoading, LoopbackBypassesTheProxy)
{
    std::string deadProxy = "http://127.0.0.1:" + std::to_string(HttpPeer::unusedPort());
    setenv("http_proxy", deadProxy.c_str(), 1);
    Error error;
    auto body = URLConnection::sendSynchronousRequest(URLRequest(url("/echo")), nullptr, &error);
    unsetenv("http_proxy");
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(text(*body), "GET\n");
}

TEST_F(URLLoading, AsynchronousConnectionReportsOnTheStartingThreadAndOutlivesItsCaller)
{
    auto record = std::make_shared<Record>();
    auto delegate = std::make_shared<RecordingDelegate>(record);
    std::weak_ptr<RecordingDelegate> watchedDelegate = delegate;
    std::weak_ptr<URLConnection> watchedConnection
        = URLConnection::connectionWithRequest(post("/echo", "hello"), std::move(delegate));
    // Neither the connection nor the delegate is held here.
    ASSERT_FALSE(watchedDelegate.expired());
    ASSERT_EQ(RunLoop::current().runUntil([&] { return record->done; }, 30), RunLoopResult::Finished);

    ASSERT_GE(record->events.size(), 3u);
    EXPECT_EQ(record->events.front(), "response");
    EXPECT_EQ(record->events.back(), "finish");
    for (std::thread::id id : record->threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(text(record->data), "POST\nhello");
    EXPECT_EQ(record->response.statusCode(), 200);
    EXPECT_TRUE(watchedDelegate.expired()) << "the delegate is let go after the last callback";
    RunLoop::current().runUntil([&] { return watchedConnection.expired(); }, 10);
    EXPECT_TRUE(watchedConnection.expired());
}

TEST_F(URLLoading, AsynchronousStallFailsWithTimeOutAfterTheDataThatCame)
{
    auto record = std::make_shared<Record>();
    // The reply and its first bytes come well within the limit on any machine; the silence after them outlasts it.
    URLRequest stall(url("/stall?bytes=10&after=3&wait=60"));
    stall.setTimeoutInterval(10);
    URLConnection::connectionWithRequest(stall, std::make_shared<RecordingDelegate>(record));
    ASSERT_EQ(RunLoop::current().runUntil([&] { return record->done; }, 60), RunLoopResult::Finished);
    EXPECT_EQ(record->events.front(), "response");
    EXPECT_EQ(record->events.back(), "fail");
    EXPECT_EQ(text(record->data), "xxx");
    EXPECT_EQ(record->error.code(), NSURLErrorTimedOut);
}

TEST_F(URLLoading, NoCallbackComesAfterCancel)
{
    auto record = std::make_shared<Record>();
    auto delegate = std::make_shared<RecordingDelegate>(record, true);
    std::weak_ptr<RecordingDelegate> watchedDelegate = delegate;
    std::weak_ptr<URLConnection> watchedConnection
        = URLConnection::connectionWithRequest(URLRequest(url("/trickle?bytes=8&every=0.1")), std::move(delegate));
    ASSERT_EQ(RunLoop::current().runUntil([&] { return !record->data.empty(); }, 30), RunLoopResult::Finished);
    // Everything that could still call the delegate holds the connection: once it is gone, nothing more can come.
    ASSERT_EQ(RunLoop::current().runUntil([&] { return watchedConnection.expired(); }, 30), RunLoopResult::Finished);
    EXPECT_EQ(record->events, (std::vector<std::string> { "response", "data" }));
    EXPECT_TRUE(watchedDelegate.expired()) << "the cancelled connection still holds its delegate";
}

TEST_F(URLLoading, AFileURLIsReadWithStatus200AndItsLengthInPieces)
{
    lumentra::test::TempDir dir;
    const std::string path = dir.file("a book.bin");
    std::string content;
    for (int i = 0; i < 200000; ++i) content += static_cast<char>('a' + i % 26);
    lumentra::test::writeFile(path, content);

    auto record = std::make_shared<Record>();
    const std::string fileURL = "file://" + percentEncode(path, "/");
    URLConnection::connectionWithRequest(URLRequest(fileURL), std::make_shared<RecordingDelegate>(record));
    ASSERT_EQ(RunLoop::current().runUntil([&] { return record->done; }, 30), RunLoopResult::Finished);
    EXPECT_EQ(record->events.front(), "response");
    EXPECT_EQ(record->events.back(), "finish");
    EXPECT_GT(record->events.size(), 3u) << "the file comes in more than one piece";
    EXPECT_EQ(record->response.statusCode(), 200);
    EXPECT_EQ(record->response.expectedContentLength(), 200000);
    EXPECT_EQ(record->response.url(), fileURL);
    EXPECT_TRUE(text(record->data) == content);

    Error error;
    auto body = URLConnection::sendSynchronousRequest(URLRequest("file://localhost" + path), nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(body->size(), content.size());
}

TEST_F(URLLoading, FileURLsThatNameNoReadableFileFailAndNoRedirectLeadsToAFile)
{
    lumentra::test::TempDir dir;
    lumentra::test::writeFile(dir.file("book.epub"), "bytes");
    // Opening a FIFO without a writer would wait for one for ever.
    ASSERT_EQ(mkfifo(dir.file("fifo.epub").c_str(), 0600), 0);
    struct Row {
        std::string url;
        long code;
    } rows[] = {
        { "file://" + dir.file("missing.epub"), NSURLErrorFileDoesNotExist },
        { "file://" + dir.path(), NSURLErrorFileIsDirectory },
        { "file://elsewhere" + dir.file("book.epub"), NSURLErrorUnsupportedURL },
        { "file:relative/book.epub", NSURLErrorUnsupportedURL },
        { "file://" + dir.file("fifo.epub"), NSURLErrorUnsupportedURL },
        { "file:///dev/zero", NSURLErrorUnsupportedURL },
        { url("/redirect?status=302&to=file://" + dir.file("book.epub")), NSURLErrorUnsupportedURL },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        Error error;
        EXPECT_FALSE(URLConnection::sendSynchronousRequest(URLRequest(row.url), nullptr, &error));
        EXPECT_EQ(error.domain(), NSURLErrorDomain);
        EXPECT_EQ(error.code(), row.code);
    }
}

} // namespace

TEST_F(URLLoading, DataWithContentsOfURLTakesOnlyWholeSuccessfulRepliesUpToItsCap)
{
    const uint64_t cap = DataWithContentsOfURLMaximumLength;
    const struct {
        std::string path;
        std::optional<size_t> length;
    } rows[] = {
        { "/echo", 4 },
        { "/huge?bytes=" + std::to_string(cap), cap },
        { "/huge?bytes=" + std::to_string(cap + 1), std::nullopt },
        { "/huge?bytes=" + std::to_string(cap + 1) + "&length=0", std::nullopt },
        { "/status?code=404", std::nullopt },
        { "/status?code=500", std::nullopt },
        { "/cut?bytes=100&after=10", std::nullopt },
        { "/garbage", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::optional<Data> body = dataWithContentsOfURL(url(row.path));
        EXPECT_EQ(body ? std::optional<size_t>(body->size()) : std::nullopt, row.length);
    }
    // A stall ends at the idle time-out.
    EXPECT_FALSE(dataWithContentsOfURL(url("/stall?bytes=10&after=2&wait=5"), 1));
}

TEST_F(URLLoading, SynchronousLoadsBlockWithoutTurningTheCallersRunLoop)
{
    // Work queued on the caller's loop while it waits would run re-entrantly in the middle of its caller.
    bool ran = false;
    RunLoop::current().perform([&] { ran = true; });
    EXPECT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(url("/trickle?bytes=3&every=0.1")), nullptr, nullptr));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(dataWithContentsOfURL(url("/trickle?bytes=3&every=0.1")));
    EXPECT_FALSE(ran);
    RunLoop::current().runUntil([&] { return ran; }, 10);
    EXPECT_TRUE(ran);
}

TEST(RedirectRule, CredentialsStayWithTheRequestsOriginAndHttpsNeverLeadsToHttp)
{
    using lumentra::fnd::detail::RedirectVerdict;
    struct Row {
        const char* original;
        const char* from;
        const char* to;
        long status;
        bool sendsBody;
        RedirectVerdict verdict;
    } rows[] = {
        { "http://a.test/x", "http://a.test/x", "http://A.test:80/y", 302, false, RedirectVerdict::Follow },
        { "https://a.test/", "https://a.test/", "https://a.test:443/z", 307, true, RedirectVerdict::Follow },
        { "http://a.test/", "http://a.test/", "http://b.test/", 302, false, RedirectVerdict::FollowWithoutCredentials },
        { "http://a.test/", "http://a.test/", "http://a.test:81/", 301, true,
            RedirectVerdict::FollowWithoutCredentials },
        { "http://a.test/", "http://a.test/", "https://a.test/", 302, false,
            RedirectVerdict::FollowWithoutCredentials },
        { "http://a.test/", "http://a.test/", "http://b.test/", 307, false, RedirectVerdict::FollowWithoutCredentials },
        { "http://a.test/", "http://a.test/", "http://b.test/", 307, true, RedirectVerdict::RefuseBodyElsewhere },
        { "http://a.test/", "http://a.test/", "http://b.test/", 308, true, RedirectVerdict::RefuseBodyElsewhere },
        { "https://a.test/", "https://a.test/", "http://a.test/", 302, false, RedirectVerdict::RefuseInsecure },
        { "http://a.test/", "https://b.test/", "http://a.test/", 302, false, RedirectVerdict::RefuseInsecure },
        // Back home after a hop elsewhere: the request's own origin again.
        { "https://a.test/", "https://b.test/", "https://a.test/back", 302, false, RedirectVerdict::Follow },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to + " " + std::to_string(row.status));
        EXPECT_EQ(lumentra::fnd::detail::redirectVerdict(row.original, row.from, row.to, row.status, row.sendsBody),
            row.verdict);
    }
    for (const char* field : { "authorization", "Proxy-Authorization", "Cookie", "X-Verify-Credentials-Authorization",
             "X-Auth-Service-Provider" })
        EXPECT_TRUE(lumentra::fnd::detail::isCredentialField(field)) << field;
    for (const char* field : { "Content-Type", "X-Cookie-Jar", "Accept" })
        EXPECT_FALSE(lumentra::fnd::detail::isCredentialField(field)) << field;
}

// The peer answers as 127.0.0.1 and as localhost: two origins on one server.
TEST_F(URLLoading, ARedirectToAnotherOriginLeavesTheRequestsCredentialsBehindAndNeverCarriesItsBody)
{
    const std::string elsewhere = "http://localhost:" + url("/").substr(url("/").rfind(':') + 1);
    struct Row {
        const char* name;
        std::string to;
        bool credentialsArrive;
    } rows[] = {
        { "same origin", "/inspect", true },
        { "another origin", elsewhere + "inspect", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        URLRequest request(url("/redirect?status=302&to=" + row.to));
        request.setValue("Bearer token", "Authorization");
        request.setValue("OAuth oauth_signature=\"s\"", "X-Verify-Credentials-Authorization");
        request.setValue("https://api.example/verify", "X-Auth-Service-Provider");
        request.setValue("session=secret", "Cookie");
        request.setValue("kept", "X-Other");
        Error error;
        auto body = URLConnection::sendSynchronousRequest(request, nullptr, &error);
        ASSERT_TRUE(body) << error.localizedDescription();
        const std::string head = text(*body);
        EXPECT_NE(head.find("X-Other: kept"), std::string::npos) << head;
        for (const char* secret : { "Bearer token", "oauth_signature", "api.example", "session=secret" })
            EXPECT_EQ(head.find(secret) != std::string::npos, row.credentialsArrive) << secret << "\n" << head;
    }
    // A 307 or 308 elsewhere would send the body there: the request fails and its sender keeps the body.
    for (int status : { 307, 308 }) {
        SCOPED_TRACE(status);
        Error error;
        auto body = URLConnection::sendSynchronousRequest(
            post("/redirect?status=" + std::to_string(status) + "&to=" + elsewhere + "echo", "the password"), nullptr,
            &error);
        EXPECT_FALSE(body);
        EXPECT_EQ(error.code(), NSURLErrorBadServerResponse);
    }
}

// The application's end: a transfer ends at once as cancelled, but a send made at the end goes on for the grace.
// The rows shorten the grace as they go (a later call only ever shortens it): a reply that comes in time has a
// grace no busy machine outlasts, and a held one a short grace that its server's silence outlasts many times over.
TEST_F(URLLoading, TheApplicationsEndCancelsEveryTransferButGivesItsOwnSendsTheirGrace)
{
    struct Row {
        const char* name;
        const char* path;
        double grace;
        bool sentAtEnd;
        bool completes;
    } rows[] = {
        { "an ordinary request", "/echo", 60, false, false },
        { "a send of the end that is answered in time", "/echo", 60, true, true },
        { "a send of the end that the server holds past the grace", "/stall?bytes=10&after=3&wait=30", 0.5, true,
            false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        endTransfers(row.grace);
        URLRequest request(url(row.path));
        request.setSentAtEnd(row.sentAtEnd);
        Error error;
        auto body = URLConnection::sendSynchronousRequest(request, nullptr, &error);
        EXPECT_EQ(body.has_value(), row.completes);
        if (!row.completes) {
            EXPECT_EQ(error.code(), NSURLErrorCancelled);
        }
    }
    resetEndOfTransfersForTesting();
    EXPECT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(url("/echo")), nullptr, nullptr));
}

// Transfers the peer holds open at once are all running when the count is taken: every one of them runs on the
// one transfer thread, however many there are.
TEST_F(URLLoading, ManyTransfersAtOnceRunOnOneThreadOfTheProgram)
{
    constexpr int count = 20;
    lumentra::test::TempDir dir;
    lumentra::test::writeFile(dir.file("book"), "the held reply");
    std::vector<std::shared_ptr<Record>> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(std::make_shared<Record>());
        URLConnection::connectionWithRequest(
            URLRequest(url("/hold/many" + std::to_string(i) + "/b?file=" + dir.file("book"))),
            std::make_shared<RecordingDelegate>(records.back()));
    }
    const auto allArrived = [&] {
        auto keys = URLConnection::sendSynchronousRequest(URLRequest(url("/arrivals")), nullptr, nullptr);
        if (!keys) return false;
        const std::string listed = text(*keys);
        for (int i = 0; i < count; ++i)
            if (listed.find("many" + std::to_string(i) + "\n") == std::string::npos) return false;
        return true;
    };
    ASSERT_EQ(RunLoop::current().runUntil(allArrived, 30), RunLoopResult::Finished);
    EXPECT_EQ(transfersInFlight(), static_cast<size_t>(count));
    // Named for transfers: the transfer loop's thread, or a thread of one transfer of its own.
    size_t transferThreads = 0;
    std::string names;
    const std::vector<Thread::Record> live = Thread::liveThreads();
    for (const Thread::Record& thread : live) {
        names += thread.name + "; ";
        if (thread.name == "http transfers" || thread.name == "url connection" || thread.name == "http stream")
            ++transferThreads;
    }
    std::printf("[ threads  ] %zu alive while %d transfers run: %s\n", live.size(), count, names.c_str());
    EXPECT_EQ(transferThreads, 1u) << names;
    for (int i = 0; i < count; ++i)
        URLConnection::sendSynchronousRequest(
            URLRequest(url("/release?key=many" + std::to_string(i))), nullptr, nullptr);
    const auto allDone
        = [&] { return std::all_of(records.begin(), records.end(), [](const auto& record) { return record->done; }); };
    ASSERT_EQ(RunLoop::current().runUntil(allDone, 30), RunLoopResult::Finished);
    for (const auto& record : records) EXPECT_EQ(text(record->data), "the held reply");
}

// A cancel from another thread ends the transfer at once, though the peer would hold it for minutes.
TEST_F(URLLoading, ACancelFromAnotherThreadEndsTheTransferAtOnce)
{
    lumentra::test::TempDir dir;
    lumentra::test::writeFile(dir.file("book"), "never sent");
    auto record = std::make_shared<Record>();
    std::shared_ptr<URLConnection> connection = URLConnection::connectionWithRequest(
        URLRequest(url("/hold/cancelled/b?file=" + dir.file("book"))), std::make_shared<RecordingDelegate>(record));
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(url("/arrivals?wait=cancelled")), nullptr, nullptr));
    ASSERT_EQ(transfersInFlight(), 1u);
    Thread::detachNewThread("test canceller", [connection] { connection->cancel(); });
    EXPECT_EQ(RunLoop::current().runUntil([] { return transfersInFlight() == 0; }, 30), RunLoopResult::Finished);
    RunLoop::current().runPending();
    EXPECT_FALSE(record->done) << "a callback came after cancel";
    URLConnection::sendSynchronousRequest(URLRequest(url("/release?key=cancelled")), nullptr, nullptr);
}

// A synchronous request's wait ends at its deadline in Clock time, which the test moves.
TEST_F(URLLoading, ASynchronousWaitEndsAtTheDeadline)
{
    VirtualClock clock;
    lumentra::test::TempDir dir;
    lumentra::test::writeFile(dir.file("book"), "never sent");
    struct Result {
        std::mutex mutex;
        std::optional<Error> error;
    };
    auto result = std::make_shared<Result>();
    URLRequest held(url("/hold/deadline/b?file=" + dir.file("book")));
    held.setTransferDeadline(10);
    Thread::detachNewThread("test waiter", [result, held] {
        Error error;
        const bool answered = URLConnection::sendSynchronousRequest(held, nullptr, &error).has_value();
        std::lock_guard lock(result->mutex);
        result->error = answered ? Error() : error;
    });
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(url("/arrivals?wait=deadline")), nullptr, nullptr));
    Clock::advance(10);
    const auto ended = [&] {
        std::lock_guard lock(result->mutex);
        return result->error.has_value();
    };
    ASSERT_EQ(RunLoop::current().runUntil(ended, 30), RunLoopResult::Finished);
    EXPECT_EQ(result->error->code(), NSURLErrorTimedOut);
    EXPECT_EQ(result->error->localizedDescription(), "The transfer did not end within 10 seconds.");
    URLConnection::sendSynchronousRequest(URLRequest(url("/release?key=deadline")), nullptr, nullptr);
}

// An exception from a transfer's events ends that transfer and reaches the one who waits for it; the transfer loop
// goes on with the others.
TEST_F(URLLoading, AnExceptionFromATransfersEventsReachesItsCallerAndTheLoopGoesOn)
{
    using lumentra::fnd::detail::Transfer;
    std::unique_ptr<Transfer> transfer = Transfer::forRequest(URLRequest(url("/huge?bytes=1000000")));
    Transfer::Events events;
    events.data = [](const char*, size_t) { throw std::runtime_error("the reader gave up"); };
    EXPECT_THROW(transfer->run(events), std::runtime_error);
    EXPECT_EQ(transfersInFlight(), 0u);
    Error error;
    auto body = URLConnection::sendSynchronousRequest(URLRequest(url("/echo")), nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(text(*body), "GET\n");
}
