#include "foundation/net/HTTPReadStream.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"

using namespace lumentra::fnd;
using lumentra::test::HttpPeer;

namespace {

class HTTPStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    static std::shared_ptr<HTTPReadStream> get(const std::string& path)
    {
        HTTPReadStream::Message message;
        message.url = s_peer->url(path);
        return HTTPReadStream::create(message);
    }
    static HttpPeer* s_peer;
};

HttpPeer* HTTPStream::s_peer = nullptr;

TEST_F(HTTPStream, NoEventComesAfterCloseEvenOneAlreadyQueued)
{
    // A loop of its own, pumped only by the test, so that an event can be caught waiting in its queue.
    auto loop = std::make_shared<RunLoop>();
    auto stream = get("/huge?bytes=5000");
    ASSERT_TRUE(stream);
    int events = 0;
    stream->setClient([&](HTTPReadStream::Event) { ++events; });
    stream->scheduleWithRunLoop(*loop);
    ASSERT_TRUE(stream->open());
    ASSERT_EQ(RunLoop::current().runUntil([&] { return loop->pendingCount() > 0; }, 30), RunLoopResult::Finished);
    stream->close();
    loop->runPending();
    EXPECT_EQ(events, 0);
    uint8_t byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), 0);
}

TEST_F(HTTPStream, AStreamLetGoInsideItsOwnEventSaysNothingMore)
{
    for (auto [path, event] : { std::pair { "/huge?bytes=100000", HTTPReadStream::Event::HasBytesAvailable },
             std::pair { "/huge?bytes=0", HTTPReadStream::Event::EndEncountered },
             std::pair { "/garbage", HTTPReadStream::Event::ErrorOccurred } }) {
        SCOPED_TRACE(path);
        std::shared_ptr<HTTPReadStream> stream = get(path);
        std::vector<HTTPReadStream::Event> heard;
        stream->setClient([&](HTTPReadStream::Event event) {
            heard.push_back(event);
            stream.reset();
        });
        stream->scheduleWithRunLoop(RunLoop::current());
        ASSERT_TRUE(stream->open());
        ASSERT_EQ(RunLoop::current().runUntil([&] { return !stream; }, 30), RunLoopResult::Finished);
        // Whatever the exchange's thread still does, it tells no one.
        auto fence = get("/echo");
        bool ended = false;
        fence->setClient([&](HTTPReadStream::Event event) {
            uint8_t buffer[64];
            while (fence->read(buffer, sizeof buffer) > 0) { }
            ended = ended || event != HTTPReadStream::Event::HasBytesAvailable;
        });
        fence->scheduleWithRunLoop(RunLoop::current());
        ASSERT_TRUE(fence->open());
        ASSERT_EQ(RunLoop::current().runUntil([&] { return ended; }, 30), RunLoopResult::Finished);
        EXPECT_EQ(heard, std::vector<HTTPReadStream::Event> { event });
    }
}

TEST_F(HTTPStream, AReaderThatFallsBehindHoldsAtMostTheThresholdAndThenGetsEveryByte)
{
    constexpr size_t total = 6 * 1024 * 1024;
    auto stream = get("/huge?bytes=" + std::to_string(total));
    bool reading = false;
    bool ended = false;
    size_t received = 0;
    std::vector<uint8_t> buffer(64 * 1024);
    stream->setClient([&](HTTPReadStream::Event event) {
        if (event != HTTPReadStream::Event::HasBytesAvailable) {
            ended = true;
            return;
        }
        if (!reading) return;
        ptrdiff_t count = stream->read(buffer.data(), buffer.size());
        if (count > 0) received += static_cast<size_t>(count);
    });
    stream->scheduleWithRunLoop(RunLoop::current());
    ASSERT_TRUE(stream->open());
    // Not read at all: the transfer stops at the threshold, with no more than one receive buffer (256 KiB) past it.
    ASSERT_EQ(RunLoop::current().runUntil([&] { return stream->isTransferPaused(); }, 30), RunLoopResult::Finished);
    EXPECT_GE(stream->bytesWaiting(), HTTPReadStream::PauseThreshold);
    EXPECT_LT(stream->bytesWaiting(), HTTPReadStream::PauseThreshold + 256 * 1024);
    reading = true;
    received = 0;
    {
        // Let the reader take what waits, then the transfer goes on to its end.
        ptrdiff_t count = 0;
        while ((count = stream->read(buffer.data(), buffer.size())) > 0) received += static_cast<size_t>(count);
    }
    ASSERT_EQ(RunLoop::current().runUntil([&] { return ended; }, 30), RunLoopResult::Finished);
    EXPECT_EQ(received, total);
}

// The stream follows redirects as every transfer does: to another origin it goes without the request's credentials
// (its authorization fields and its Cookie field), and a body is never taken there.
TEST_F(HTTPStream, ARedirectElsewhereLeavesTheCredentialsBehindAndNeverTakesTheBody)
{
    const std::string root = s_peer->url("/");
    const std::string elsewhere = "http://localhost:" + root.substr(root.rfind(':') + 1);
    struct Row {
        const char* name;
        std::string to;
        const char* method;
        int status;
        bool credentialsArrive;
        bool followed;
    } rows[] = {
        { "same origin", "/inspect", "GET", 302, true, true },
        { "another origin", elsewhere + "inspect", "GET", 302, false, true },
        { "another origin, a POST turned into a GET", elsewhere + "inspect", "POST", 303, false, true },
        { "a body kept for another origin", elsewhere + "inspect", "POST", 307, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HTTPReadStream::Message message;
        message.url = s_peer->url("/redirect?status=" + std::to_string(row.status) + "&to=" + row.to);
        message.method = row.method;
        message.headerFields = { { "Authorization", "Bearer token" },
            { "X-Verify-Credentials-Authorization", "OAuth oauth_signature" }, { "Cookie", "session=secret" },
            { "X-Other", "kept" } };
        if (std::string(row.method) == "POST") message.body = { 'b', 'o', 'd', 'y' };
        auto stream = HTTPReadStream::create(message);
        ASSERT_TRUE(stream);
        std::string body;
        bool failed = false;
        bool ended = false;
        stream->setClient([&](HTTPReadStream::Event event) {
            uint8_t buffer[256];
            ptrdiff_t count = 0;
            while ((count = stream->read(buffer, sizeof buffer)) > 0)
                body.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
            if (event == HTTPReadStream::Event::ErrorOccurred) failed = true;
            if (event != HTTPReadStream::Event::HasBytesAvailable) ended = true;
        });
        stream->scheduleWithRunLoop(RunLoop::current());
        ASSERT_TRUE(stream->open());
        ASSERT_EQ(RunLoop::current().runUntil([&] { return ended; }, 30), RunLoopResult::Finished);
        EXPECT_EQ(!failed, row.followed) << stream->errorDescription();
        if (row.followed) {
            EXPECT_NE(body.find("X-Other: kept"), std::string::npos) << body;
            EXPECT_EQ(body.find("body"), std::string::npos) << body;
            for (const char* secret : { "Bearer token", "oauth_signature", "session=secret" })
                EXPECT_EQ(body.find(secret) != std::string::npos, row.credentialsArrive) << secret << "\n" << body;
        } else {
            EXPECT_EQ(body.find("body"), std::string::npos) << body;
        }
        stream->close();
    }
}

} // namespace
