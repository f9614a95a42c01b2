#define CURL_STRICTER
#include "foundation/net/HTTPReadStream.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <stop_token>
#include <vector>

#include <curl/curl.h>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/net/RedirectRule.h"
#include "foundation/net/URLConnection.h"

namespace lumentra::fnd {

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void initializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trimmedField(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool isHTTPURL(std::string_view url)
{
    auto startsWith = [&](std::string_view prefix) {
        return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    };
    return startsWith("http://") || startsWith("https://");
}

// A response's header lines are bounded, as a server may send them without end.
constexpr size_t kMaximumHeaderLength = 256 * 1024;
// Emptied chunks kept for the next writes.
constexpr size_t kSpareChunks = 32;
// Bytes curl takes from the connection at a time, and so at most what one write adds to those waiting.
constexpr long kReceiveBufferSize = 256 * 1024;
// Bytes waiting that are told to the reader at once, before the exchange's thread has taken all that came.
constexpr size_t kTellAtOnce = 512 * 1024;
// Events told in one turn of the loop while bytes keep waiting.
constexpr int kRoundsPerTurn = 256;

} // namespace

// What the exchange's thread and the stream's thread share. The curl handles belong to the exchange's thread
// until it ends; they are let go with the last holder.
struct HTTPReadStream::Shared {
    std::mutex mutex;
    // The unread bytes as curl wrote them, the first read from `frontOffset` on; emptied chunks are kept for reuse.
    std::deque<std::vector<uint8_t>> chunks;
    size_t frontOffset = 0;
    size_t waiting = 0;
    std::vector<std::vector<uint8_t>> spareChunks;
    std::optional<HTTPURLResponse> head;
    bool ended = false;
    bool failed = false;
    bool endReported = false;
    std::string error;
    bool eventQueued = false;
    bool readDuringEvent = false;
    bool paused = false;
    bool resumeWanted = false;
    std::weak_ptr<RunLoop> loop;
    bool closed = false;
    std::atomic<bool> stopping { false };
    std::atomic<int64_t> bytesWritten { -1 };
    // A streamed body's bytes taken from its stream: curl's own count of a chunked body includes the framing.
    std::atomic<int64_t> bodyBytesRead { -1 };
    InputStream* bodyStream = nullptr; // held by the exchange
    std::weak_ptr<HTTPReadStream> stream;

    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    // Filled by the exchange's thread alone.
    HTTPHeaderFields headerFields;
    size_t headerLength = 0;
    // What a redirect is judged by (RedirectRule.h), and why one was refused.
    std::string originalURL;
    bool sendsBody = false;
    bool carriesCredentials = false;
    std::string refusedRedirect;

    ~Shared()
    {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    size_t unread() const { return waiting; }

    std::vector<uint8_t> spareChunkLocked()
    {
        if (spareChunks.empty()) return {};
        std::vector<uint8_t> chunk = std::move(spareChunks.back());
        spareChunks.pop_back();
        return chunk;
    }

    size_t takeLocked(uint8_t* out, size_t size)
    {
        size_t taken = 0;
        while (taken < size && !chunks.empty()) {
            std::vector<uint8_t>& front = chunks.front();
            const size_t count = std::min(size - taken, front.size() - frontOffset);
            std::memcpy(out + taken, front.data() + frontOffset, count);
            taken += count;
            frontOffset += count;
            if (frontOffset == front.size()) {
                if (spareChunks.size() < kSpareChunks) spareChunks.push_back(std::move(front));
                chunks.pop_front();
                frontOffset = 0;
            }
        }
        waiting -= taken;
        return taken;
    }

    void dropAllLocked()
    {
        chunks.clear();
        spareChunks.clear();
        frontOffset = 0;
        waiting = 0;
    }
    bool hasEventLocked() const { return !closed && (unread() > 0 || ((ended || failed) && !endReported)); }

    // Queues one event delivery on the scheduling loop unless one waits already.
    void postLocked(const std::shared_ptr<Shared>& self)
    {
        if (eventQueued || !hasEventLocked()) return;
        std::shared_ptr<RunLoop> runLoop = loop.lock();
        if (!runLoop) return;
        eventQueued = true;
        runLoop->perform([self] { deliver(self); });
    }

    // Bytes that keep coming are told again within the same turn, a few times, rather than through the queue each
    // time: a long reply then costs one queued event per several reads.
    static void deliver(const std::shared_ptr<Shared>& self)
    {
        std::shared_ptr<HTTPReadStream> stream = self->stream.lock();
        for (int round = 0;; ++round) {
            Event event;
            {
                std::lock_guard lock(self->mutex);
                if (round == 0) self->eventQueued = false;
                if (!stream || !self->hasEventLocked()) return;
                if (self->unread() > 0) {
                    event = Event::HasBytesAvailable;
                } else {
                    event = self->failed ? Event::ErrorOccurred : Event::EndEncountered;
                    self->endReported = true;
                }
                self->readDuringEvent = false;
            }
            // The client may close the stream or let go of it; the local hold keeps it whole until the call returns.
            if (Client client = stream->m_client) client(event);
            std::lock_guard lock(self->mutex);
            const bool tookBytes = event == Event::HasBytesAvailable && self->readDuringEvent;
            const bool stillHeld = stream.use_count() > 1;
            if (tookBytes && stillHeld && self->unread() > 0 && round + 1 < kRoundsPerTurn) continue;
            // Bytes left unread come again only when the client took some: a client that reads nothing is told
            // again when more arrive, rather than at every turn of its loop.
            if (event != Event::HasBytesAvailable || tookBytes || self->unread() == 0) self->postLocked(self);
            return;
        }
    }

    static size_t onHeader(char* bytes, size_t size, size_t count, void* userData)
    {
        auto& shared = *static_cast<Shared*>(userData);
        const size_t length = size * count;
        shared.headerLength += length;
        if (shared.headerLength > kMaximumHeaderLength) return 0;
        std::string_view line(bytes, length);
        if (line.substr(0, 5) == "HTTP/") {
            shared.headerFields.clear();
            return length;
        }
        std::string_view content = trimmedField(line);
        if (content.empty()) {
            shared.headersEnded();
            return shared.refusedRedirect.empty() ? length : 0;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !shared.headerFields.empty()) {
            shared.headerFields.back().second += ' ';
            shared.headerFields.back().second += content;
            return length;
        }
        size_t colon = content.find(':');
        if (colon != std::string_view::npos)
            shared.headerFields.emplace_back(std::string(trimmedField(content.substr(0, colon))),
                std::string(trimmedField(content.substr(colon + 1))));
        return length;
    }

    // The head of a redirect is replaced by the next one before anyone reads it: the reader looks at the head only
    // with the first bytes of the final body or at the end.
    void headersEnded()
    {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) judgeRedirect(status);
        if (status >= 200) {
            char* url = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
            curl_off_t length = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            std::lock_guard lock(mutex);
            head.emplace(url ? url : "", static_cast<int>(status), std::move(headerFields), length);
        }
        headerFields.clear();
        headerLength = 0;
    }

    // curl follows redirects itself; one this stream may not follow stops the exchange before curl takes it. curl
    // leaves a request's own Authorization and Cookie fields behind on the way to another host, but not the other
    // credentials, so a request carrying any is not taken elsewhere at all.
    void judgeRedirect(long status)
    {
        auto location = std::find_if(headerFields.begin(), headerFields.end(),
            [](const auto& field) { return equalFieldNames(field.first, "Location"); });
        if (location == headerFields.end()) return;
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        const std::string from = effective ? effective : originalURL;
        const std::optional<std::string> target = detail::resolvedLocation(from, location->second);
        if (!target) return;
        const detail::RedirectVerdict verdict = detail::redirectVerdict(originalURL, from, *target, status, sendsBody);
        if (verdict == detail::RedirectVerdict::FollowWithoutCredentials && carriesCredentials)
            refusedRedirect
                = "A redirect that would take the request's credentials to another server was not followed.";
        else if (verdict == detail::RedirectVerdict::RefuseInsecure
            || verdict == detail::RedirectVerdict::RefuseBodyElsewhere)
            refusedRedirect = detail::redirectRefusalDescription(verdict);
    }

    static size_t onData(char* bytes, size_t size, size_t count, void* userData)
    {
        auto* shared = static_cast<Shared*>(userData);
        const size_t length = size * count;
        std::vector<uint8_t> chunk;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closed) return 0;
            if (shared->unread() >= PauseThreshold) {
                shared->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            chunk = shared->spareChunkLocked();
        }
        // Copied outside the lock, which the reader takes at every read; as bytes of the chunk's own type, so that
        // the copy is one memmove rather than a loop converting each char.
        const auto* first = reinterpret_cast<const uint8_t*>(bytes);
        chunk.assign(first, first + length);
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return 0;
        shared->chunks.push_back(std::move(chunk));
        shared->waiting += length;
        // Told once a good part has come; the rest is told when the exchange's thread has taken what the
        // connection held (runExchange), so that a fast reply wakes the reader once per batch, not once per write.
        if (shared->unread() >= kTellAtOnce)
            if (std::shared_ptr<Shared> self = shared->self()) self->postLocked(self);
        return length;
    }

    static int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto& shared = *static_cast<Shared*>(userData);
        const int64_t read = shared.bodyBytesRead.load();
        shared.bytesWritten.store(read < 0 ? uploaded : std::min<int64_t>(read, uploaded));
        return shared.stopping.load() ? 1 : 0;
    }

    static size_t onReadBody(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& shared = *static_cast<Shared*>(userData);
        ptrdiff_t read = shared.bodyStream->read(reinterpret_cast<uint8_t*>(buffer), size * count);
        if (read < 0) return CURL_READFUNC_ABORT;
        shared.bodyBytesRead.fetch_add(read);
        return static_cast<size_t>(read);
    }

    std::shared_ptr<Shared> self() { return weakSelf.lock(); }
    std::weak_ptr<Shared> weakSelf;
};

namespace {

struct Exchange {
    std::shared_ptr<HTTPReadStream::Shared> shared;
    HTTPReadStream::Message message;
    Slist headerList;
};

void configure(Exchange& exchange)
{
    auto& shared = *exchange.shared;
    auto& message = exchange.message;
    CURL* easy = shared.easy;
    curl_easy_setopt(easy, CURLOPT_URL, message.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(HTTPReadStream::MaximumRedirects));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPReadStream::Shared::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &shared);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPReadStream::Shared::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &shared);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HTTPReadStream::Shared::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &shared);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string method = message.method.empty() ? std::string("GET") : message.method;
    std::optional<curl_off_t> announcedLength;
    bool hasContentType = false;
    // A waiting "100 Continue" handshake only delays bodies.
    Slist headers(curl_slist_append(nullptr, "Expect:"));
    auto append = [&](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : message.headerFields) {
        // The body's framing is the transfer's own: a length that disagreed with the body would desynchronise
        // the connection.
        if (equalFieldNames(name, "Content-Length")) {
            curl_off_t length = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error == std::errc() && end == value.data() + value.size() && length >= 0) announcedLength = length;
            continue;
        }
        if (equalFieldNames(name, "Transfer-Encoding")) continue;
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos
            || value.find_first_of("\r\n") != std::string::npos) {
            logf(LogLevel::Error, "HTTP stream: header field %s dropped: it holds a line break", name.c_str());
            continue;
        }
        if (equalFieldNames(name, "Content-Type")) hasContentType = true;
        append(name + ": " + value);
    }

    if (method == "GET" && !message.bodyStream && message.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // curl would name a form type the caller did not ask for.
        if (!hasContentType) append("Content-Type:");
        if (message.bodyStream) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HTTPReadStream::Shared::onReadBody);
            shared.bodyStream = message.bodyStream.get();
            shared.bodyBytesRead = 0;
            curl_easy_setopt(easy, CURLOPT_READDATA, &shared);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, announcedLength.value_or(-1));
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                message.body.empty() ? "" : reinterpret_cast<const char*>(message.body.data()));
            // No body, no length: a request without either has none.
            if (message.body.empty()) append("Content-Length:");
        }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    exchange.headerList = std::move(headers);
    shared.originalURL = message.url;
    shared.sendsBody = method != "GET" && method != "HEAD";
    for (const auto& field : message.headerFields)
        if (detail::isCredentialField(field.first)) shared.carriesCredentials = true;
}

void runExchange(Exchange& exchange, std::stop_token stop)
{
    auto& shared = *exchange.shared;
    CURLM* multi = shared.multi;
    CURL* easy = shared.easy;
    configure(exchange);
    const std::stop_callback stopOnProgramEnd(stop, [&shared] {
        shared.stopping = true;
        curl_multi_wakeup(shared.multi);
    });
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    // The application's end (endTransfers) stops a stream at once: none is a send made at the end.
    while (!shared.stopping && !transfersEnding()) {
        {
            bool resume = false;
            {
                std::lock_guard lock(shared.mutex);
                std::swap(resume, shared.resumeWanted);
                if (resume) shared.paused = false;
            }
            // May call the write function at once with what it held back.
            if (resume) curl_easy_pause(easy, CURLPAUSE_CONT);
        }
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        {
            std::lock_guard lock(shared.mutex);
            shared.postLocked(exchange.shared);
        }
        if (performed != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            finished = true;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || !running) break;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.loop.expired()) break; // nobody is left to read it
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    if (exchange.message.bodyStream) exchange.message.bodyStream->close();
    std::lock_guard lock(shared.mutex);
    if (shared.closed || shared.stopping) return;
    if (finished && result == CURLE_OK && shared.head) {
        shared.ended = true;
    } else {
        shared.failed = true;
        if (!shared.refusedRedirect.empty())
            shared.error = shared.refusedRedirect;
        else
            shared.error = finished && result != CURLE_OK ? curl_easy_strerror(result) : "no response came";
    }
    std::shared_ptr<HTTPReadStream::Shared> self = exchange.shared;
    shared.postLocked(self);
}

} // namespace

HTTPReadStream::HTTPReadStream(Message message)
    : m_shared(std::make_shared<Shared>())
    , m_message(std::move(message))
{
    m_shared->weakSelf = m_shared;
}

std::shared_ptr<HTTPReadStream> HTTPReadStream::create(Message message)
{
    if (!isHTTPURL(message.url)) return nullptr;
    initializeCurlOnce();
    std::shared_ptr<HTTPReadStream> stream(new HTTPReadStream(std::move(message)));
    stream->m_shared->stream = stream;
    return stream;
}

HTTPReadStream::~HTTPReadStream()
{
    close();
}

void HTTPReadStream::setClient(Client client)
{
    m_client = std::move(client);
}

void HTTPReadStream::scheduleWithRunLoop(RunLoop& runLoop)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->loop = runLoop.shared_from_this();
    m_shared->postLocked(m_shared);
}

void HTTPReadStream::unscheduleFromRunLoop()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->loop.reset();
}

bool HTTPReadStream::open()
{
    if (m_opened) return false;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->loop.expired()) return false;
    }
    m_shared->multi = curl_multi_init();
    m_shared->easy = curl_easy_init();
    if (!m_shared->multi || !m_shared->easy) return false;
    if (m_message.bodyStream && !m_message.bodyStream->open()) return false;
    m_opened = true;
    m_shared->bytesWritten = 0;
    auto exchange = std::make_shared<Exchange>();
    exchange->shared = m_shared;
    exchange->message = m_message;
    Thread::detachNewThread("http stream", [exchange](std::stop_token stop) { runExchange(*exchange, stop); });
    return true;
}

ptrdiff_t HTTPReadStream::read(uint8_t* buffer, size_t size)
{
    bool wake = false;
    size_t count = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed) return 0;
        count = m_shared->takeLocked(buffer, size);
        m_shared->readDuringEvent = m_shared->readDuringEvent || count > 0;
        // Resumed once half has been read, not at the first byte under the threshold: a reader keeping pace
        // would otherwise pause and resume the transfer at every read.
        if (m_shared->paused && !m_shared->resumeWanted && m_shared->unread() <= PauseThreshold / 2) {
            m_shared->resumeWanted = true;
            wake = true;
        }
    }
    if (wake) curl_multi_wakeup(m_shared->multi);
    return static_cast<ptrdiff_t>(count);
}

void HTTPReadStream::close()
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed) return;
        m_shared->closed = true;
        m_shared->dropAllLocked();
    }
    m_shared->stopping = true;
    if (m_opened) curl_multi_wakeup(m_shared->multi);
}

std::optional<HTTPURLResponse> HTTPReadStream::responseHeader() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->head;
}

std::optional<int64_t> HTTPReadStream::requestBytesWritten() const
{
    int64_t written = m_shared->bytesWritten.load();
    if (written < 0) return std::nullopt;
    return written;
}

std::string HTTPReadStream::errorDescription() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

size_t HTTPReadStream::bytesWaiting() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->unread();
}

bool HTTPReadStream::isTransferPaused() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->paused;
}

} // namespace lumentra::fnd
