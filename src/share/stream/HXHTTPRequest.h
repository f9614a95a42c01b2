#pragma once
// One HTTP exchange at a time on the run loop of the thread that starts it: a body from memory or from an input
// stream, redirects, the environment's proxy, upload and download progress, and an end to an exchange when no byte
// has moved either way for longer than the time-out, or when it has run for longer than its deadline in all (a peer
// that trickles a byte now and then never goes silent for long). The perform methods may also wait for the exchange's
// end by pumping the caller's run loop (shouldWaitUntilDone); waits nest, each returning when its own exchange ends.
//
// A request is shared (std::make_shared): its owner may let go of it inside any of its delegate's messages. Every
// ending (completion, failure, time-out, cancel) cleans up before its one delegate message; after
// cancelWithoutDelegateMessage, or once the request is gone, no message comes.
#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/InputStream.h"
#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"

namespace lumentra::fnd {
class HTTPReadStream;
class Timer;
} // namespace lumentra::fnd

namespace lumentra {

extern const char* const HXHTTPRequestGETMethod;
extern const char* const HXHTTPRequestHEADMethod;
extern const char* const HXHTTPRequestPOSTMethod;
extern const char* const HXHTTPRequestFormContentType;
// The only two failures; users compare them as text. An exchange past its deadline fails as timed out.
extern const char* const HXHTTPRequestConnectionLostError;
extern const char* const HXHTTPRequestTimeoutError;

class HXHTTPRequest;

// Every message is optional; they come on the thread that started the exchange.
class HXHTTPRequestDelegate {
public:
    virtual ~HXHTTPRequestDelegate() = default;
    // `url` is the final one, after redirects.
    virtual void didReceiveStatusCode(
        HXHTTPRequest&, int statusCode, const std::string& url, const fnd::HTTPURLResponse& responseHeader)
    {
    }
    virtual void sentBytes(HXHTTPRequest&, uint32_t bytesSent, uint32_t total) { }
    // A delegate that implements it takes every chunk of the body, and the request keeps none.
    virtual bool implementsWriteReceivedBytes() const { return false; }
    virtual void writeReceivedBytes(HXHTTPRequest&, const uint8_t* bytes, size_t size, uint32_t expectedTotal) { }
    virtual void receivedBytes(HXHTTPRequest&, uint32_t bytesReceived, uint32_t expectedTotal) { }
    virtual void didComplete(HXHTTPRequest&) { }
    virtual void didCancel(HXHTTPRequest&) { }
    // `error` is HXHTTPRequestConnectionLostError or HXHTTPRequestTimeoutError.
    virtual void didFailWithError(HXHTTPRequest&, const std::string& error) { }
};

class HXHTTPRequest : public std::enable_shared_from_this<HXHTTPRequest> {
public:
    // The size of a body that is not known.
    static constexpr uint32_t UnknownSize = 0xFFFFFFFF;
    // Seconds an exchange may take in all, from its start to its end, unless set otherwise: as for URL loading.
    static constexpr double DefaultTransferDeadline = 300;
    // The most of a reply's body kept in memory (receivedData()): a server that sends on without end would
    // otherwise take the memory. Past it the exchange fails as a lost connection. A delegate that writes the bytes
    // away itself (implementsWriteReceivedBytes) takes any length.
    static constexpr size_t MaximumReceivedLength = 64 * 1024 * 1024;

    HXHTTPRequest();
    ~HXHTTPRequest();
    HXHTTPRequest(const HXHTTPRequest&) = delete;
    HXHTTPRequest& operator=(const HXHTTPRequest&) = delete;

    // True when the exchange started (or, when waiting, ran to its end); false, with no delegate message, when the
    // URL is empty or not http(s), a request runs already, or its stream cannot be opened.
    bool performMethod(const std::string& method, const std::string& url, const fnd::Data& data = {});
    // A size of 0 or UnknownSize sends the body chunked.
    bool performMethod(const std::string& method, const std::string& url, std::shared_ptr<fnd::InputStream> stream,
        uint32_t knownContentSize);

    // Ends the exchange, then tells the delegate didCancel.
    void cancel();
    void cancelWithoutDelegateMessage();

    // The body so far; the request goes on with an empty one and forgets the received content type.
    fnd::Data getReceivedDataAndDetachFromRequest();

    // Fields that replace those the request makes ("Content-Type" among them), names compared without case.
    const fnd::HTTPHeaderFields& requestHeader() const { return m_requestHeader; }
    void setRequestHeader(fnd::HTTPHeaderFields header) { m_requestHeader = std::move(header); }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // Counted from the next start; 0 or less sets the default back, infinity lets an exchange run as long as bytes
    // keep moving (a caller streaming a large body to a file).
    double transferDeadline() const { return m_transferDeadline; }
    void setTransferDeadline(double seconds) { m_transferDeadline = seconds > 0 ? seconds : DefaultTransferDeadline; }
    const std::string& userAgent() const { return m_userAgent; }
    void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
    const std::string& contentType() const { return m_contentType; }
    void setContentType(std::string contentType) { m_contentType = std::move(contentType); }
    const fnd::Data& receivedData() const { return m_receivedData; }
    const std::string& receivedContentType() const { return m_receivedContentType; }
    // The response's "Content-Length"; UnknownSize when it announced none, or one past 32 bits or unreadable.
    uint32_t expectedDataLength() const { return m_expectedDataLength; }
    HXHTTPRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXHTTPRequestDelegate* delegate) { m_delegate = delegate; }
    const std::any& sessionInfo() const { return m_sessionInfo; }
    void setSessionInfo(std::any info) { m_sessionInfo = std::move(info); }
    bool shouldWaitUntilDone() const { return m_shouldWaitUntilDone; }
    void setShouldWaitUntilDone(bool wait) { m_shouldWaitUntilDone = wait; }
    bool isRunning() const { return m_readStream != nullptr; }
    size_t readBufferSize() const { return m_readBuffer.size(); }
    // A fresh zero-filled buffer of that size.
    void setReadBufferSize(size_t size);

private:
    bool perform(const std::string& method, const std::string& url, const fnd::Data& data,
        std::shared_ptr<fnd::InputStream> stream, uint32_t knownContentSize);
    void handleEvent(int event);
    void handleRead();
    void handleEnd();
    void handleError();
    void processResponseHead();
    void uploadTick(fnd::Timer& timer);
    void downloadTick(fnd::Timer& timer);
    void timeOut();
    void deadlinePassed(fnd::Timer& timer);
    void cleanUp();
    // A timer on the current run loop that calls `tick` while the request lives: every second, or once after
    // `onceAfter` seconds.
    std::shared_ptr<fnd::Timer> startTracker(void (HXHTTPRequest::*tick)(fnd::Timer&), double onceAfter = 0);
    class Hold;
    bool ownerLetGo() const;

    HXHTTPRequestDelegate* m_delegate = nullptr;
    double m_timeoutInterval = 10.0;
    double m_transferDeadline = DefaultTransferDeadline;
    std::string m_userAgent;
    std::string m_contentType;
    fnd::HTTPHeaderFields m_requestHeader;
    fnd::Data m_receivedData;
    std::string m_receivedContentType;
    std::shared_ptr<fnd::HTTPReadStream> m_readStream;
    std::shared_ptr<fnd::Timer> m_receivedDataTracker;
    double m_lastReceivedDataUpdateTime = 0;
    std::shared_ptr<fnd::Timer> m_requestMessageBodyTracker;
    std::shared_ptr<fnd::Timer> m_deadlineTimer;
    double m_lastSentDataUpdateTime = 0;
    uint32_t m_requestMessageBodySize = 0;
    uint32_t m_expectedDataLength = UnknownSize;
    uint32_t m_lastReceivedBytes = 0;
    uint32_t m_lastSentBytes = 0;
    std::vector<uint8_t> m_readBuffer;
    std::any m_sessionInfo;
    bool m_shouldWaitUntilDone = false;
    int m_selfHolds = 0; // the holds that keep the request whole while its own code runs
};

// An "application/x-www-form-urlencoded" body of the pairs in their order, keys and values percent-escaped as
// UTF-8; empty for no pairs.
fnd::Data dataAsWWWURLEncodedFormFromDictionary(const std::vector<std::pair<std::string, std::string>>& dictionary);

} // namespace lumentra
