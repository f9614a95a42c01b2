#pragma once
// One HTTP exchange read as a stream of its response's body, for code that pulls the bytes itself as they come
// (the way a read stream over a request works). It is a thin class over the one HTTP transfer loop
// (TransferLoop.h), which runs the exchange with every other HTTP transfer and keeps its policy; the events (bytes
// to read, the end, an error) come on the run loop the stream is scheduled on. For a reply taken whole, use
// URLConnection instead.
//
// Narrowed from the loop's policy: the stream sends no cookies of the shared storage and keeps none, has no idle
// time-out, deadline or body cap of its own (its reader decides how long it waits, and pausing bounds what waits).
// As for every transfer, redirects are followed by hand (at most MaximumRedirects; 301, 302 and 303 turn a POST
// into a GET) where RedirectRule.h lets them lead: to another origin without the request's credentials (its
// authorization fields and its Cookie field), never from https to http, never with a body to another origin, and a
// streamed body is never sent twice. The proxy is the one the environment names (http_proxy, https_proxy,
// no_proxy), as for every transfer never for loopback. A body comes from memory or from an input stream (read on
// the transfer loop's thread); an input stream's body is sent with the length of a "Content-Length" field of the
// message, else chunked, as the stream's length is not known. While PauseThreshold
// bytes wait unread the transfer pauses, so a reader that falls behind holds no more than that. The end of the
// program's background work (BackgroundWork::requestStop) ends an open stream without an event.
//
// A stream belongs to the thread that schedules it. After close() returns no event comes, even one already
// queued; the stream may be let go inside its own event.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/InputStream.h"
#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd {

class RunLoop;

class HTTPReadStream : public std::enable_shared_from_this<HTTPReadStream> {
public:
    enum class Event : uint8_t { HasBytesAvailable, ErrorOccurred, EndEncountered };
    using Client = std::function<void(Event)>;

    struct Message {
        std::string method; // "GET" when empty
        std::string url;
        HTTPHeaderFields headerFields;
        Data body; // sent when there is no body stream
        std::shared_ptr<InputStream> bodyStream; // read on the transfer loop's thread once the stream opens
    };

    static constexpr int MaximumRedirects = 16;
    static constexpr size_t PauseThreshold = 1024 * 1024;

    // Null unless the URL is an http or https one.
    static std::shared_ptr<HTTPReadStream> create(Message message);
    // Closes the stream.
    ~HTTPReadStream();
    HTTPReadStream(const HTTPReadStream&) = delete;
    HTTPReadStream& operator=(const HTTPReadStream&) = delete;

    void setClient(Client client);
    // Events come on `runLoop`, whose thread must be the caller's, until unscheduled.
    void scheduleWithRunLoop(RunLoop& runLoop);
    void unscheduleFromRunLoop();
    // Starts the exchange. False when the stream is not scheduled, was opened before, or its body stream does not
    // open.
    bool open();
    // Up to `size` bytes of the body that have arrived: their count, or 0 when none waits.
    ptrdiff_t read(uint8_t* buffer, size_t size);
    void close();

    // The final response's head, once it arrived (by the first bytes to read or the end); else nothing.
    std::optional<HTTPURLResponse> responseHeader() const;
    // The bytes of the request's body sent so far; nothing before the stream opens.
    std::optional<int64_t> requestBytesWritten() const;
    // What went wrong, after the error event.
    std::string errorDescription() const;
    // The bytes that arrived and wait to be read.
    size_t bytesWaiting() const;
    // True while the transfer waits for the reader to take what waits.
    bool isTransferPaused() const;

    struct Shared;

private:
    explicit HTTPReadStream(Message message);

    std::shared_ptr<Shared> m_shared;
    Message m_message;
    Client m_client;
    bool m_opened = false;
};

} // namespace lumentra::fnd
