/*
 * Carries one load from request to delivery on the queue's thread. The constructor puts the size
 * and time bounds on its own copy of the request; main() fetches, screens the reply with isPicture
 * and passes the holder on. The callback is handed the holder after a failed load too, then
 * without bytes, so the receiver can end its load either way.
 */
#include "store/catalog/PictureLoadOperation.h"

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLConnection.h"
#include "graphics/Image.h"
#include "store/catalog/DataRequest.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

PictureLoadOperation::PictureLoadOperation(const fnd::URLRequest& request, std::shared_ptr<DataRequest> dataRequest,
    std::shared_ptr<const void> target, Callback callbackSelector)
    : m_request(request)
    , m_dataRequest(std::move(dataRequest))
    , m_target(std::move(target))
    , m_callback(std::move(callbackSelector))
{
    m_request.setMaximumBodyLength(kMaximumPictureLength);
    m_request.setTransferDeadline(kTransferDeadline);
}

PictureLoadOperation::~PictureLoadOperation() = default;

bool PictureLoadOperation::isPicture(int statusCode, const fnd::Data& bytes)
{
    if (statusCode < 200 || statusCode > 299) return false;
    // The cheap length checks come before the decoding: only a reply of 1 to 4194304 bytes, other
    // than 169, is decoded.
    if (bytes.empty() || bytes.size() == kNoPictureLength || bytes.size() > kMaximumPictureLength) return false;
    return gfx::Image::withData(bytes.data(), bytes.size()) != nullptr;
}

void PictureLoadOperation::main()
{
    NetworkIndicator::setEnabled(true);
    fnd::HTTPURLResponse response;
    std::optional<fnd::Data> bytes = fnd::URLConnection::sendSynchronousRequest(m_request, &response, nullptr);
    NetworkIndicator::setEnabled(false);
    if (bytes && isPicture(response.statusCode(), *bytes)) m_dataRequest->setCallbackData(std::move(bytes));

    // The record is let go of on the main thread, where it lives, unless the program is stopping.
    fnd::RunLoop::main().performAndWait(
        [this] {
            if (m_callback) m_callback(m_dataRequest);
            // The callback goes before the target, since it may hold a bare pointer to the object
            // the target keeps alive.
            m_callback = nullptr;
            m_target.reset();
        },
        fnd::Thread::currentStopToken());
}

} // namespace lumentra
