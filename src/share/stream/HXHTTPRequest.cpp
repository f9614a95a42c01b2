/*
 * Carries one HTTP exchange at a time over a stream scheduled on the current run loop and reports
 * its course to a delegate. perform() builds the message, opens the stream and starts the timers;
 * stream events and timer ticks then drive the rest from the run loop. m_readStream stands for the
 * exchange under way. A delegate message may cancel it, replace it or release the request, so the
 * code compares the stream again after such messages. Each ending passes through cleanUp() before
 * the delegate hears of it.
 */
#include "share/stream/HXHTTPRequest.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPReadStream.h"

namespace lumentra {

const char* const HXHTTPRequestGETMethod = "GET";
const char* const HXHTTPRequestHEADMethod = "HEAD";
const char* const HXHTTPRequestPOSTMethod = "POST";
const char* const HXHTTPRequestFormContentType = "application/x-www-form-urlencoded";
const char* const HXHTTPRequestConnectionLostError = "HTTP request connection lost";
const char* const HXHTTPRequestTimeoutError = "HTTP request timeout";

namespace {

constexpr size_t kDefaultReadBufferSize = 16384;
constexpr double kTrackerInterval = 1.0;

// Replaces the first field of that name or appends a new one, so a later call wins over an earlier
// one.
void setField(fnd::HTTPHeaderFields& fields, const std::string& name, const std::string& value)
{
    for (auto& field : fields) {
        if (fnd::equalFieldNames(field.first, name)) {
            field.second = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

// A length the 32-bit counters cannot hold, or one that is no number, is not known: never a wrapped value.
uint32_t announcedLength(const std::optional<std::string>& value)
{
    if (!value) return HXHTTPRequest::UnknownSize;
    uint64_t length = 0;
    const char* begin = value->data();
    const char* end = begin + value->size();
    auto [stop, error] = std::from_chars(begin, end, length);
    // The whole text must be digits: "1024" gives 1024, while an empty text, "12a" and "-1" are
    // unknown. A length equal to UnknownSize is refused too, as it could not be told from the
    // mark.
    if (error != std::errc() || stop != end || begin == end || length >= HXHTTPRequest::UnknownSize)
        return HXHTTPRequest::UnknownSize;
    return static_cast<uint32_t>(length);
}

} // namespace

// Keeps a shared request alive while its own code runs, so that its owner may let go of it inside a delegate
// message; counted, so that the request can tell whether anyone else still holds it.
class HXHTTPRequest::Hold {
public:
    // For a request that no shared_ptr owns, lock() gives null: the count still rises, but nothing
    // is kept alive.
    explicit Hold(HXHTTPRequest& request)
        : m_self(request.weak_from_this().lock())
        , m_request(request)
    {
        ++m_request.m_selfHolds;
    }
    // The count goes down while m_self still holds the request. Only afterwards is m_self
    // released, which may destroy the request if this was the last reference.
    ~Hold() { --m_request.m_selfHolds; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    std::shared_ptr<HXHTTPRequest> m_self;
    HXHTTPRequest& m_request;
};

// Each Hold on a shared request owns one reference, so a use count no higher than m_selfHolds
// means that only Holds are left. With two nested Holds and one owner, 3 is above 2; once the
// owner lets go, 2 equals 2 and the answer is true. A request outside a shared_ptr always gives
// false.
bool HXHTTPRequest::ownerLetGo() const
{
    std::weak_ptr<const HXHTTPRequest> self = weak_from_this();
    return !self.expired() && self.use_count() <= m_selfHolds;
}

HXHTTPRequest::HXHTTPRequest()
    : m_readBuffer(kDefaultReadBufferSize, 0)
{
}

HXHTTPRequest::~HXHTTPRequest()
{
    // Needed above all for a request outside a shared_ptr: its stream and timer callbacks hold a
    // plain pointer and cannot notice that it has gone. The delegate gets no message.
    cleanUp();
}

// With a size of 0 handleRead() has nothing to read into and stops after the response head. The
// storage may move here, so a pointer given to writeReceivedBytes() does not outlast this call.
void HXHTTPRequest::setReadBufferSize(size_t size)
{
    m_readBuffer.assign(size, 0);
}

bool HXHTTPRequest::performMethod(const std::string& method, const std::string& url, const fnd::Data& data)
{
    return perform(method, url, data, nullptr, 0);
}

bool HXHTTPRequest::performMethod(const std::string& method, const std::string& url,
    std::shared_ptr<fnd::InputStream> stream, uint32_t knownContentSize)
{
    return perform(method, url, {}, std::move(stream), knownContentSize);
}

bool HXHTTPRequest::perform(const std::string& method, const std::string& url, const fnd::Data& data,
    std::shared_ptr<fnd::InputStream> stream, uint32_t knownContentSize)
{
    // A refused call leaves the exchange under way untouched.
    if (url.empty() || isRunning()) return false;

    fnd::HTTPReadStream::Message message;
    message.method = method;
    message.url = url;
    if (!m_userAgent.empty()) setField(message.headerFields, "User-Agent", m_userAgent);
    if (!m_contentType.empty()) setField(message.headerFields, "Content-Type", m_contentType);
    if (stream) {
        // Both 0 and UnknownSize mean that the length is not known: no Content-Length is set here,
        // and upload progress is reported against UnknownSize.
        if (knownContentSize == 0 || knownContentSize == UnknownSize) {
            m_requestMessageBodySize = UnknownSize;
        } else {
            m_requestMessageBodySize = knownContentSize;
            setField(message.headerFields, "Content-Length", std::to_string(knownContentSize));
        }
        message.bodyStream = std::move(stream);
    } else {
        if (!data.empty()) setField(message.headerFields, "Content-Length", std::to_string(data.size()));
        // A body too long for the 32-bit counter is capped to UnknownSize instead of wrapping to a
        // small number.
        m_requestMessageBodySize = static_cast<uint32_t>(std::min<size_t>(data.size(), UnknownSize));
        message.body = data;
    }
    // Applied last, so the caller's own fields replace those set above, Content-Length included.
    for (const auto& [name, value] : m_requestHeader) setField(message.headerFields, name, value);

    std::shared_ptr<fnd::HTTPReadStream> readStream = fnd::HTTPReadStream::create(std::move(message));
    if (!readStream) return false;
    std::weak_ptr<HXHTTPRequest> weakSelf = weak_from_this();
    HXHTTPRequest* raw = this;
    // Tells an expired weak pointer that once had an owner from one that never had any. Only the
    // first means that the request is gone; in the other case `raw` has to stay valid until the
    // exchange is cleaned up.
    const bool shared = !weakSelf.expired();
    readStream->setClient([weakSelf, raw, shared](fnd::HTTPReadStream::Event event) {
        if (shared && weakSelf.expired()) return;
        Hold hold(*raw);
        raw->handleEvent(static_cast<int>(event));
    });
    if (!m_receivedData.empty()) m_receivedData = {};

    fnd::RunLoop& runLoop = fnd::RunLoop::current();
    readStream->scheduleWithRunLoop(runLoop);
    m_readStream = readStream;
    m_expectedDataLength = UnknownSize;
    // The timers have not started yet, so only the stream is undone. The caller learns of the
    // failure from the result alone, without a delegate message.
    if (!readStream->open()) {
        readStream->unscheduleFromRunLoop();
        m_readStream.reset();
        return false;
    }
    m_lastSentBytes = 0;
    m_lastSentDataUpdateTime = fnd::Clock::now();
    m_requestMessageBodyTracker = startTracker(&HXHTTPRequest::uploadTick);
    // A deadline that is not finite means none, and no timer is made for it.
    if (std::isfinite(m_transferDeadline))
        m_deadlineTimer = startTracker(&HXHTTPRequest::deadlinePassed, m_transferDeadline);

    if (!m_shouldWaitUntilDone) return true;
    // A nested pump: it returns when this exchange ends, whatever the exchanges of waits further up do; theirs
    // look again once this one returns to them.
    std::shared_ptr<fnd::HTTPReadStream> waitedFor = m_readStream;
    Hold hold(*this);
    // Comparing with the awaited stream, not with null, also ends the wait when the delegate
    // starts a new exchange from its closing message. The copy in waitedFor keeps the old stream
    // alive, so a new one cannot turn up at the same address and pass for it. The Hold keeps
    // `this` valid while the condition is tested, even if the owner lets go meanwhile.
    runLoop.runUntil([this, waitedFor] { return m_readStream != waitedFor; }, std::numeric_limits<double>::infinity());
    runLoop.wake();
    // True says only that the exchange began; how it ended has gone to the delegate.
    return true;
}

// With `onceAfter` above 0 the timer fires once after that time, otherwise it repeats at
// kTrackerInterval. The callback guards the request's life in the same way as the stream's.
std::shared_ptr<fnd::Timer> HXHTTPRequest::startTracker(void (HXHTTPRequest::*tick)(fnd::Timer&), double onceAfter)
{
    std::weak_ptr<HXHTTPRequest> weakSelf = weak_from_this();
    HXHTTPRequest* raw = this;
    const bool shared = !weakSelf.expired();
    return fnd::RunLoop::current().addTimer(onceAfter > 0 ? onceAfter : kTrackerInterval,
        onceAfter > 0 ? fnd::Repeats::No : fnd::Repeats::Yes, [weakSelf, raw, shared, tick](fnd::Timer& timer) {
            if (shared && weakSelf.expired()) return;
            Hold hold(*raw);
            (raw->*tick)(timer);
        });
}

void HXHTTPRequest::handleEvent(int event)
{
    switch (static_cast<fnd::HTTPReadStream::Event>(event)) {
    case fnd::HTTPReadStream::Event::HasBytesAvailable:
        handleRead();
        break;
    case fnd::HTTPReadStream::Event::EndEncountered:
        handleEnd();
        break;
    case fnd::HTTPReadStream::Event::ErrorOccurred:
        handleError();
        break;
    }
}

// Ends the sending side and opens the receiving one. The last count of sent bytes is reported as
// its own total, so progress reads as complete even when the body's size was unknown: 5000 of
// 5000. Either message may end or replace the exchange, which is why callers compare the stream
// afterwards.
void HXHTTPRequest::processResponseHead()
{
    if (m_delegate) m_delegate->sentBytes(*this, m_lastSentBytes, m_lastSentBytes);
    // Let go in that message: it ends here, as it would had the owner let go a moment later.
    if (ownerLetGo()) cleanUp();
    if (m_requestMessageBodyTracker) m_requestMessageBodyTracker->invalidate();
    m_requestMessageBodyTracker.reset();
    if (!m_readStream) return; // the delegate ended the exchange
    fnd::HTTPURLResponse response = m_readStream->responseHeader().value_or(fnd::HTTPURLResponse());
    m_expectedDataLength = announcedLength(response.valueForHTTPHeaderField("Content-Length"));
    m_receivedContentType = response.valueForHTTPHeaderField("Content-Type").value_or("");
    if (m_delegate) m_delegate->didReceiveStatusCode(*this, response.statusCode(), response.url(), response);
    if (ownerLetGo()) cleanUp();
}

void HXHTTPRequest::handleRead()
{
    if (!isRunning()) return;
    // The tracker doubles as the mark that the head was dealt with: the first read event of an
    // exchange finds none, and the later ones skip this part.
    if (!m_receivedDataTracker) {
        std::shared_ptr<fnd::HTTPReadStream> stream = m_readStream;
        processResponseHead();
        // A null test would not do: the delegate may have started another exchange, and this
        // event's read must not touch its stream.
        if (m_readStream != stream) return;
        m_lastReceivedBytes = 0;
        m_lastReceivedDataUpdateTime = fnd::Clock::now();
        m_receivedDataTracker = startTracker(&HXHTTPRequest::downloadTick);
    }
    if (m_readBuffer.empty()) return;
    ptrdiff_t count = m_readStream->read(m_readBuffer.data(), m_readBuffer.size());
    if (count <= 0) return;
    // A delegate that takes the bytes itself leaves m_receivedData empty, so MaximumReceivedLength
    // does not bound this branch.
    if (m_delegate && m_delegate->implementsWriteReceivedBytes()) {
        m_delegate->writeReceivedBytes(*this, m_readBuffer.data(), static_cast<size_t>(count), m_expectedDataLength);
        m_lastReceivedBytes += static_cast<uint32_t>(count);
        m_lastReceivedDataUpdateTime = fnd::Clock::now();
    } else {
        // Tested before the bytes are added, so the gathered data does not pass the limit. The
        // delegate hears of it as a lost connection.
        if (m_receivedData.size() + static_cast<size_t>(count) > MaximumReceivedLength) {
            fnd::logf(fnd::LogLevel::Warning, "HXHTTPRequest: a reply passed %zu bytes: given up", MaximumReceivedLength);
            handleError();
            return;
        }
        m_receivedData.insert(m_receivedData.end(), m_readBuffer.begin(), m_readBuffer.begin() + count);
        m_lastReceivedBytes = static_cast<uint32_t>(m_receivedData.size());
        m_lastReceivedDataUpdateTime = fnd::Clock::now();
        if (m_delegate) m_delegate->receivedBytes(*this, m_lastReceivedBytes, m_expectedDataLength);
    }
}

void HXHTTPRequest::handleEnd()
{
    if (!isRunning()) return;
    // A reply without a body can end with no read event before it, so the head is dealt with here
    // and the delegate gets the status before didComplete().
    if (m_receivedData.empty() && !(m_delegate && m_delegate->implementsWriteReceivedBytes())) {
        std::shared_ptr<fnd::HTTPReadStream> stream = m_readStream;
        processResponseHead();
        if (m_readStream != stream) return;
    }
    // Cleaning up first lets the delegate start the next exchange from within didComplete(). The
    // gathered data outlives the clean-up, so it can still be taken there.
    cleanUp();
    if (m_delegate) m_delegate->didComplete(*this);
}

void HXHTTPRequest::handleError()
{
    if (!isRunning()) return;
    cleanUp();
    if (m_delegate) m_delegate->didFailWithError(*this, HXHTTPRequestConnectionLostError);
}

void HXHTTPRequest::uploadTick(fnd::Timer& timer)
{
    // A tick from a timer that has since been replaced or dropped is ignored.
    if (&timer != m_requestMessageBodyTracker.get() || !m_readStream) return;
    std::optional<int64_t> written = m_readStream->requestBytesWritten();
    if (!written || *written < 0) return;
    const double now = fnd::Clock::now();
    // Any progress starts the wait anew. Once the whole body is out the count stands still, so the
    // wait for the reply's first bytes counts against the same limit. With ticks a second apart, a
    // limit of 30 seconds is noticed up to about a second late.
    if (static_cast<uint32_t>(*written) > m_lastSentBytes) {
        m_lastSentBytes = static_cast<uint32_t>(*written);
        m_lastSentDataUpdateTime = now;
        if (m_delegate) m_delegate->sentBytes(*this, m_lastSentBytes, m_requestMessageBodySize);
    } else if (now - m_lastSentDataUpdateTime > m_timeoutInterval) {
        timer.invalidate();
        timeOut();
    }
}

void HXHTTPRequest::downloadTick(fnd::Timer& timer)
{
    if (&timer != m_receivedDataTracker.get()) return;
    // Limits the silence between two reads, not the length of the download.
    if (fnd::Clock::now() - m_lastReceivedDataUpdateTime > m_timeoutInterval) {
        timer.invalidate();
        timeOut();
    }
}

// Runs from the start of the exchange whatever its progress: a server that sends a few bytes now
// and then keeps resetting the download's wait, but cannot put this off.
void HXHTTPRequest::deadlinePassed(fnd::Timer& timer)
{
    if (&timer != m_deadlineTimer.get() || !isRunning()) return;
    timeOut();
}

void HXHTTPRequest::timeOut()
{
    cleanUp();
    if (m_delegate) m_delegate->didFailWithError(*this, HXHTTPRequestTimeoutError);
}

// The delegate is told even when no exchange was under way.
void HXHTTPRequest::cancel()
{
    cleanUp();
    if (m_delegate) m_delegate->didCancel(*this);
}

void HXHTTPRequest::cancelWithoutDelegateMessage()
{
    cleanUp();
}

// Can be called at any time and repeatedly, and sends no message. The received data and its
// content type are left alone, since they are wanted after the end.
void HXHTTPRequest::cleanUp()
{
    if (m_readStream) {
        // m_readStream is emptied before the stream is closed, so anything that calls back in
        // meanwhile finds no exchange; the local keeps the stream alive until it is closed.
        std::shared_ptr<fnd::HTTPReadStream> stream = std::move(m_readStream);
        stream->unscheduleFromRunLoop();
        stream->close();
    }
    if (m_receivedDataTracker) m_receivedDataTracker->invalidate();
    m_receivedDataTracker.reset();
    if (m_requestMessageBodyTracker) m_requestMessageBodyTracker->invalidate();
    m_requestMessageBodyTracker.reset();
    if (m_deadlineTimer) m_deadlineTimer->invalidate();
    m_deadlineTimer.reset();
    m_requestMessageBodySize = 0;
    m_expectedDataLength = UnknownSize;
    m_lastReceivedDataUpdateTime = 0;
    m_lastSentDataUpdateTime = 0;
    m_lastReceivedBytes = 0;
    m_lastSentBytes = 0;
}

fnd::Data HXHTTPRequest::getReceivedDataAndDetachFromRequest()
{
    fnd::Data data = std::move(m_receivedData);
    // Emptied outright, so that the next exchange does not depend on what the move left behind.
    m_receivedData = {};
    m_receivedContentType.clear();
    return data;
}

// Keeps the given order and repeats a key that occurs twice. The pairs a, 1 and b, 2 give
// "a=1&b=2", and an empty list gives an empty body.
fnd::Data dataAsWWWURLEncodedFormFromDictionary(const std::vector<std::pair<std::string, std::string>>& dictionary)
{
    std::string form;
    bool first = true;
    for (const auto& [key, value] : dictionary) {
        if (!first) form += '&';
        first = false;
        form += fnd::percentEscape(key);
        form += '=';
        form += fnd::percentEscape(value);
    }
    return fnd::Data(form.begin(), form.end());
}

} // namespace lumentra
