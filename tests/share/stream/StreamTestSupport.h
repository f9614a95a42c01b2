#pragma once
// What the stream request's tests share: a delegate that writes down what it hears, and the peer's helpers.
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/stream/HXHTTPRequest.h"

namespace lumentra::test {

inline std::string text(const fnd::Data& data)
{
    return std::string(data.begin(), data.end());
}

inline bool waitFor(const std::function<bool()>& done, double seconds = 30)
{
    return fnd::RunLoop::current().runUntil(done, seconds) == fnd::RunLoopResult::Finished;
}

// A plain GET through URL loading, for the peer's own paths (/release, /arrivals).
inline std::string fetch(const std::string& url)
{
    fnd::Error error;
    std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), nullptr, &error);
    return body ? text(*body) : std::string();
}

inline bool arrived(const HttpPeer& peer, const std::string& key)
{
    return fetch(peer.url("/arrivals")).find(key + "\n") != std::string::npos;
}

// What a delegate heard, one line a message; kept apart so that it outlives the request and the delegate.
struct Heard {
    std::vector<std::string> events;
    bool ended = false; // complete, cancel or fail
    int late = 0; // messages after the end
    int status = 0;
    std::string url;
    uint32_t expected = 0;
    fnd::Data taken;
};

class Recorder : public HXHTTPRequestDelegate {
public:
    explicit Recorder(std::shared_ptr<Heard> heard, bool takesBytes = false)
        : m_heard(std::move(heard))
        , m_takesBytes(takesBytes)
    {
    }
    // Called after each message is written down, with its first word ("status", "received", ...).
    std::function<void(HXHTTPRequest&, const std::string&)> after;

    void didReceiveStatusCode(
        HXHTTPRequest& request, int statusCode, const std::string& url, const fnd::HTTPURLResponse&) override
    {
        m_heard->status = statusCode;
        m_heard->url = url;
        m_heard->expected = request.expectedDataLength();
        note(request, "status", std::to_string(statusCode));
    }
    void sentBytes(HXHTTPRequest& request, uint32_t sent, uint32_t total) override
    {
        note(request, "sent", std::to_string(sent) + "/" + std::to_string(total));
    }
    bool implementsWriteReceivedBytes() const override { return m_takesBytes; }
    void writeReceivedBytes(HXHTTPRequest& request, const uint8_t* bytes, size_t size, uint32_t) override
    {
        m_heard->taken.insert(m_heard->taken.end(), bytes, bytes + size);
        note(request, "wrote", std::to_string(size));
    }
    void receivedBytes(HXHTTPRequest& request, uint32_t received, uint32_t) override
    {
        note(request, "received", std::to_string(received));
    }
    void didComplete(HXHTTPRequest& request) override { end(request, "complete", ""); }
    void didCancel(HXHTTPRequest& request) override { end(request, "cancel", ""); }
    void didFailWithError(HXHTTPRequest& request, const std::string& error) override { end(request, "fail", error); }

private:
    void note(HXHTTPRequest& request, const std::string& word, const std::string& detail)
    {
        if (m_heard->ended) ++m_heard->late;
        m_heard->events.push_back(detail.empty() ? word : word + " " + detail);
        if (after) after(request, word);
    }
    void end(HXHTTPRequest& request, const std::string& word, const std::string& detail)
    {
        note(request, word, detail);
        m_heard->ended = true;
    }

    std::shared_ptr<Heard> m_heard;
    bool m_takesBytes;
};

// Keeps the proxy variables of the environment away from the tests unless a test sets them, and puts them back.
class ProxyEnvironment {
public:
    ProxyEnvironment()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[]
        = { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" };
    std::vector<std::optional<std::string>> m_saved;
};

} // namespace lumentra::test
