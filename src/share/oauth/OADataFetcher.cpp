/*
 * Signs a request, sends it on the calling thread and reports through one of two callbacks before
 * returning. didFail is for exchanges that gave no data; a 404 with data still reaches didFinish,
 * its ticket marked as not succeeded.
 */
#include "share/oauth/OADataFetcher.h"

#include "foundation/net/URLConnection.h"

namespace lumentra {

void OADataFetcher::fetchDataWithRequest(OAMutableURLRequest request,
    const OAAsynchronousDataFetcher::DidFinish& didFinish, const OAAsynchronousDataFetcher::DidFail& didFail)
{
    request.prepare();
    request.setMaximumBodyLength(OAAsynchronousDataFetcher::MaximumReplyLength);
    fnd::HTTPURLResponse response;
    fnd::Error error;
    std::optional<fnd::Data> data = fnd::URLConnection::sendSynchronousRequest(request, &response, &error);
    const fnd::Data noData;
    if (!data) {
        // The ticket keeps references, so the empty response needs a name that outlives the
        // callback.
        const std::optional<fnd::HTTPURLResponse> none;
        if (didFail) didFail(OAServiceTicket { request, none, noData, false }, &error);
        return;
    }
    const std::optional<fnd::HTTPURLResponse> received = response;
    if (didFinish) didFinish(OAServiceTicket { request, received, *data, response.statusCode() < 400 }, *data);
}

} // namespace lumentra
