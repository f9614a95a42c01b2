#include "foundation/net/HTTPReadStream.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/RunLoop.h"
#include "foundation/net/TransferLoop.h"
#include "foundation/net/URLConnection.h"

namespace lumentra::fnd {

namespace {

bool isHTTPURL(std::string_view url)
{
    auto startsWith = [&](std::string_view prefix) {
        return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    };
    return startsWith("http://") || startsWith("https://");
}

// Emptied chunks kept for the next writes.
constexpr size_t kSpareChunks = 32;
// Bytes waiting that are told to the reader at once, before the loop has taken all that came in its round.
constexpr size_t kTellAtOnce = 512 * 1024;
// Events told in one turn of the loop while bytes keep waiting.
constexpr int kRoundsPerTurn = 256;

} // namespace

// What the transfer loop and the stream's thread share.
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
    std::atomic<int64_t> bytesWritten { -1 };
    std::weak_ptr<HTTPReadStream> stream;
    // Set once by open(), before the exchange starts; read by the stream's thread only.
    std::shared_ptr<detail::Exchange> exchange;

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


    std::shared_ptr<Shared> self() { return weakSelf.lock(); }
    std::weak_ptr<Shared> weakSelf;
};

namespace {

// The stream's side of its exchange on the transfer loop: bytes are kept in the shared chunks, and events queued on
// the stream's loop.
class StreamClient final : public detail::ExchangeClient {
public:
    explicit StreamClient(std::shared_ptr<HTTPReadStream::Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    void response(HTTPURLResponse response) override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->head = std::move(response);
    }

    Take data(const char* bytes, size_t size) override
    {
        auto& shared = *m_shared;
        std::vector<uint8_t> chunk;
        {
            std::lock_guard lock(shared.mutex);
            // Nobody is left to read it.
            if (shared.closed || shared.loop.expired()) return Take::Stop;
            if (shared.unread() >= HTTPReadStream::PauseThreshold) {
                shared.paused = true;
                return Take::Pause;
            }
            chunk = shared.spareChunkLocked();
        }
        // Copied outside the lock, which the reader takes at every read; as bytes of the chunk's own type, so that
        // the copy is one memmove rather than a loop converting each char.
        const auto* first = reinterpret_cast<const uint8_t*>(bytes);
        chunk.assign(first, first + size);
        std::lock_guard lock(shared.mutex);
        if (shared.closed) return Take::Stop;
        shared.chunks.push_back(std::move(chunk));
        shared.waiting += size;
        // Told once a good part has come; the rest is told at the end of the loop's round (turn()), so that a fast
        // reply wakes the reader once per batch, not once per write.
        if (shared.unread() >= kTellAtOnce) shared.postLocked(m_shared);
        return Take::Taken;
    }

    void turn() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->postLocked(m_shared);
    }

    void resumed() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->paused = false;
        m_shared->resumeWanted = false;
    }

    void sent(int64_t bytes) override { m_shared->bytesWritten.store(bytes); }

    void ended(detail::ExchangeOutcome outcome) override
    {
        std::lock_guard lock(m_shared->mutex);
        // The end of the program's background work ends a stream without a word.
        if (m_shared->closed || outcome.programStopping) return;
        if (!outcome.error && !outcome.exception && m_shared->head) {
            m_shared->ended = true;
        } else {
            m_shared->failed = true;
            m_shared->error = outcome.error ? outcome.error->localizedDescription() : std::string("no response came");
        }
        m_shared->postLocked(m_shared);
    }

private:
    std::shared_ptr<HTTPReadStream::Shared> m_shared;
};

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
    if (m_message.bodyStream && !m_message.bodyStream->open()) return false;
    m_opened = true;
    m_shared->bytesWritten = 0;
    // The loop's policy, narrowed: no cookies of the shared storage, no time-out and no cap of the stream's own (its
    // reader decides how long it waits, and pausing bounds what waits).
    URLRequest request(m_message.url);
    request.setHTTPMethod(m_message.method.empty() ? std::string("GET") : m_message.method);
    request.setHTTPBody(m_message.body);
    request.setHTTPShouldHandleCookies(false);
    request.setMaximumBodyLength(std::numeric_limits<uint64_t>::max());
    detail::ExchangeRequest exchange(std::move(request));
    exchange.headerFields = m_message.headerFields;
    exchange.bodyStream = m_message.bodyStream;
    exchange.framing = detail::ExchangeRequest::Framing::Stream;
    exchange.idleTimeout = false;
    exchange.deadline = false;
    m_shared->exchange = detail::Exchange::create(std::move(exchange), std::make_shared<StreamClient>(m_shared));
    m_shared->exchange->start();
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
    if (wake) m_shared->exchange->resume();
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
    if (m_shared->exchange) m_shared->exchange->cancel();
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
