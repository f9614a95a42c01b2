/*
 * Keeps the limits transfers share and picks the class that runs a request. Two process-wide
 * atomics, the moment transfers must end and the count of running ones, are read and changed from
 * different threads without a lock. The HTTP loop checks endedByApplication and TransferBounds as
 * it goes and sizes its waits by secondsUntilEnd and secondsLeft.
 */
#include "foundation/net/Transfer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "foundation/Clock.h"
#include "foundation/Text.h"
#include "foundation/net/FileTransfer.h"
#include "foundation/net/TransferLoop.h"
#include "foundation/net/URLConnection.h"

namespace lumentra::fnd {

namespace {

// When the application's end lets the last sends made at the end go, in nanoseconds of the steady clock; the
// largest value while it does not end.
std::atomic<int64_t> g_endOfTransfers { std::numeric_limits<int64_t>::max() };
std::atomic<size_t> g_inFlight { 0 };

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void endTransfers(double graceSeconds)
{
    const auto grace = static_cast<int64_t>(std::max(0.0, graceSeconds) * 1e9);
    int64_t end = steadyNanoseconds() + grace;
    // A failed exchange loads `current` again, so the loop also stops when another thread has set
    // an earlier end.
    int64_t current = g_endOfTransfers.load();
    // A second call never lengthens the grace.
    while (end < current && !g_endOfTransfers.compare_exchange_weak(current, end)) { }
    // The loop may be in a wait worked out before there was an end.
    detail::wakeTransferLoop();
}

bool transfersEnding()
{
    return g_endOfTransfers.load() != std::numeric_limits<int64_t>::max();
}

void resetEndOfTransfersForTesting()
{
    g_endOfTransfers = std::numeric_limits<int64_t>::max();
}

size_t transfersInFlight()
{
    return g_inFlight.load();
}

} // namespace lumentra::fnd

namespace lumentra::fnd::detail {

bool endedByApplication(const URLRequest& request)
{
    if (!transfersEnding()) return false;
    // Without sentAtEnd() a request stops at once; with it, when the grace is over.
    return !request.sentAtEnd() || steadyNanoseconds() >= g_endOfTransfers.load();
}

InFlight::InFlight()
{
    ++g_inFlight;
}

InFlight::~InFlight()
{
    --g_inFlight;
}

double secondsUntilEnd(const URLRequest& request)
{
    if (!transfersEnding()) return std::numeric_limits<double>::infinity();
    if (!request.sentAtEnd()) return 0;
    return std::max(0.0, static_cast<double>(g_endOfTransfers.load() - steadyNanoseconds()) / 1e9);
}

// A deadline of 0 or less stands for the default. m_seconds must stay declared before m_deadline,
// which is computed from it.
TransferBounds::TransferBounds(const URLRequest& request)
    : m_seconds(request.transferDeadline() > 0 ? request.transferDeadline() : URLRequest::DefaultTransferDeadline)
    , m_deadline(Clock::now() + m_seconds)
    , m_maximumBodyLength(request.maximumBodyLength())
{
}

bool TransferBounds::pastDeadline() const
{
    return Clock::now() >= m_deadline;
}

double TransferBounds::secondsLeft() const
{
    if (Clock::isVirtual()) return std::numeric_limits<double>::infinity();
    return std::max(0.0, m_deadline - Clock::now());
}

bool TransferBounds::takeBody(uint64_t bytes)
{
    // Counted before comparing, so a body of exactly the cap passes: with a cap of 10, takes of 6
    // and 4 answer true and one more byte answers false.
    m_bodyLength += bytes;
    return m_bodyLength <= m_maximumBodyLength;
}

void TransferBounds::returnBody(uint64_t bytes)
{
    // The count is unsigned and would wrap below zero without the limit.
    m_bodyLength -= std::min(bytes, m_bodyLength);
}

bool TransferBounds::exceedsCap(int64_t announcedLength) const
{
    // A length that was not announced (-1) passes here; takeBody catches such a body as it grows.
    return announcedLength > 0 && static_cast<uint64_t>(announcedLength) > m_maximumBodyLength;
}

std::string TransferBounds::pastDeadlineDescription() const
{
    return format("The transfer did not end within %g seconds.", m_seconds);
}

std::string TransferBounds::tooLargeDescription() const
{
    return format("The reply is larger than %llu bytes.", static_cast<unsigned long long>(m_maximumBodyLength));
}

std::unique_ptr<Transfer> Transfer::forRequest(const URLRequest& request)
{
    if (FileTransfer::isFileURL(request.url())) return std::make_unique<FileTransfer>(request);
    return std::make_unique<HTTPTransfer>(request);
}

} // namespace lumentra::fnd::detail
