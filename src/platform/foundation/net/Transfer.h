#pragma once
// One transfer of a URL, run to its end while the calling thread waits; internal to URL loading. HTTP and HTTPS run
// on the one HTTP transfer loop (TransferLoop.h: HTTPTransfer); a file URL is read from the disk on the calling
// thread (FileTransfer.h), and only when it is the URL asked for: a redirect never leads to a file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd::detail {

// The bounds every transfer keeps whatever its scheme, taken from its request: a deadline in Clock time counted
// from the bounds' making (the start of run()), and a cap on the body's bytes.
class TransferBounds {
public:
    explicit TransferBounds(const URLRequest& request);

    bool pastDeadline() const;
    // Seconds of real time until the deadline, for a wait that must not sleep past it; unbounded under the virtual
    // clock, where only Clock::advance moves the deadline nearer.
    double secondsLeft() const;
    // Counts `bytes` more of the body; false once the body has grown past the cap.
    bool takeBody(uint64_t bytes);
    // Uncounts bytes taken that were not kept (they come again).
    void returnBody(uint64_t bytes);
    bool exceedsCap(int64_t announcedLength) const;

    std::string pastDeadlineDescription() const;
    std::string tooLargeDescription() const;

private:
    double m_seconds;
    double m_deadline;
    uint64_t m_maximumBodyLength;
    uint64_t m_bodyLength = 0;
};

// Whether a transfer of `request` must stop now because the application ends (endTransfers), and how many seconds
// of real time it may still wait before it must (unbounded while the application does not end).
bool endedByApplication(const URLRequest& request);
double secondsUntilEnd(const URLRequest& request);
// Counts a transfer as running while it lives (transfersInFlight).
struct InFlight {
    InFlight();
    ~InFlight();
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

class Transfer {
public:
    // Called on the transferring thread (for HTTP, the transfer loop's). The response comes once, before any data; redirect responses and
    // their bodies are not reported.
    struct Events {
        std::function<void(HTTPURLResponse)> response;
        std::function<void(const char* bytes, size_t size)> data;
    };

    // The transfer for the request's URL scheme. Never returns null.
    static std::unique_ptr<Transfer> forRequest(const URLRequest& request);

    virtual ~Transfer() = default;
    // Runs the transfer within the request's bounds (TransferBounds); answers its failure, or nothing when it
    // completed (whatever the HTTP status).
    // Exceptions thrown by the events stop the transfer and are thrown again from here.
    virtual std::optional<Error> run(Events& events) = 0;
    // From any thread: run() stops soon after and answers NSURLErrorCancelled.
    virtual void cancel() = 0;
};

} // namespace lumentra::fnd::detail
