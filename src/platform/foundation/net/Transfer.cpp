#include "foundation/net/Transfer.h"

#include <algorithm>
#include <limits>

#include "foundation/Clock.h"
#include "foundation/Text.h"
#include "foundation/net/CurlTransfer.h"
#include "foundation/net/FileTransfer.h"

namespace lumentra::fnd::detail {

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
    m_bodyLength += bytes;
    return m_bodyLength <= m_maximumBodyLength;
}

bool TransferBounds::exceedsCap(int64_t announcedLength) const
{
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
    return std::make_unique<CurlTransfer>(request);
}

} // namespace lumentra::fnd::detail
