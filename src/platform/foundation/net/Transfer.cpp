#include "foundation/net/Transfer.h"

#include "foundation/net/CurlTransfer.h"
#include "foundation/net/FileTransfer.h"

namespace lumentra::fnd::detail {

std::unique_ptr<Transfer> Transfer::forRequest(const URLRequest& request)
{
    if (FileTransfer::isFileURL(request.url())) return std::make_unique<FileTransfer>(request);
    return std::make_unique<CurlTransfer>(request);
}

} // namespace lumentra::fnd::detail
