#pragma once
// Collects what one connection of the SDK's HTTP client brings: the last response, the body and the failure, and
// whether it is over. Lives on the sending thread, whose run loop the connection reports to.
#include <optional>

#include "foundation/Error.h"
#include "foundation/net/URLConnection.h"

namespace lumentra {

class BeaconConnectionDelegate : public fnd::URLConnectionDelegate {
public:
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override;
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;
    // The wait gave up: the connection is over without its last callback.
    void giveUp(fnd::Error error);

    const std::optional<fnd::HTTPURLResponse>& response() const { return m_response; }
    const fnd::Data& body() const { return m_body; }
    const std::optional<fnd::Error>& error() const { return m_error; }
    bool isDone() const { return m_done; }

private:
    std::optional<fnd::HTTPURLResponse> m_response;
    fnd::Data m_body;
    std::optional<fnd::Error> m_error;
    bool m_done = false;
};

} // namespace lumentra
