#pragma once
// One thumbnail load on the catalog's shared queue: sends its request synchronously with the network activity
// indicator on, keeps the reply's bytes in its DataRequest when they are a picture worth saving (isPicture), and
// hands the holder to its callback on the main thread, waiting until the callback has run. Its target is kept
// alive until then.
#include <functional>
#include <memory>

#include "foundation/Operation.h"
#include "foundation/net/URLRequest.h"

namespace lumentra {

class DataRequest;

class PictureLoadOperation final : public fnd::Operation {
public:
    using Callback = std::function<void(const std::shared_ptr<DataRequest>&)>;

    // The most bytes a thumbnail may have; a longer reply is not a thumbnail.
    static constexpr uint64_t kMaximumPictureLength = 4 * 1024 * 1024;
    // A reply of exactly this many bytes is the store's stand-in for a missing picture.
    static constexpr size_t kNoPictureLength = 169;
    // Bounds one load, so that a stalled server never holds one of the queue's three places for long.
    static constexpr double kTransferDeadline = 60;

    // `request` is copied and given the bounds above. `callbackSelector` runs on the main thread with
    // `dataRequest`; `target` is only held, so that what the callback reaches lives until it has run.
    PictureLoadOperation(const fnd::URLRequest& request, std::shared_ptr<DataRequest> dataRequest,
        std::shared_ptr<const void> target, Callback callbackSelector);
    ~PictureLoadOperation() override;

    const fnd::URLRequest& request() const { return m_request; }
    const std::shared_ptr<DataRequest>& dataRequest() const { return m_dataRequest; }

    // True for a reply worth saving as a thumbnail: a 2xx status, not the 169-byte stand-in, at most
    // kMaximumPictureLength bytes, and bytes that decode as a picture. An error page decodes as nothing and is
    // never saved, so that the next request for the picture tries again.
    static bool isPicture(int statusCode, const fnd::Data& bytes);

protected:
    void main() override;

private:
    fnd::URLRequest m_request;
    std::shared_ptr<DataRequest> m_dataRequest;
    std::shared_ptr<const void> m_target;
    Callback m_callback;
};

} // namespace lumentra
