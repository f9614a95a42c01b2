/*
 * Gathers a connection's callbacks into one outcome that the waiting thread reads once isDone
 * turns true, whether by finishing, failing or giving up.
 */
#include "telemetry/beacon/BeaconConnectionDelegate.h"

#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

void BeaconConnectionDelegate::didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response)
{
    BeaconUtil::debugLog("BeaconAnalytics: HTTP connection delegate received response[%d %s]", response.statusCode(),
        response.url().c_str());
    // A later response replaces an earlier one, while body bytes keep adding up.
    m_response = response;
}

void BeaconConnectionDelegate::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    m_body.insert(m_body.end(), data.begin(), data.end());
}

void BeaconConnectionDelegate::didFinishLoading(fnd::URLConnection&)
{
    m_done = true;
}

void BeaconConnectionDelegate::didFailWithError(fnd::URLConnection&, const fnd::Error& error)
{
    m_error = error;
    m_done = true;
}

void BeaconConnectionDelegate::giveUp(fnd::Error error)
{
    // An outcome already reached stands, so giving up late cannot overwrite it.
    if (m_done) return;
    m_error = std::move(error);
    m_done = true;
}

} // namespace lumentra
