#pragma once
// The blocking counterpart of OAAsynchronousDataFetcher: signs the request, waits for its reply (at most the
// request's transfer deadline) and makes the same one callback before returning. Not for the main thread.
#include "share/oauth/OAAsynchronousDataFetcher.h"

namespace lumentra {

class OADataFetcher {
public:
    static void fetchDataWithRequest(OAMutableURLRequest request, const OAAsynchronousDataFetcher::DidFinish& didFinish,
        const OAAsynchronousDataFetcher::DidFail& didFail);
};

} // namespace lumentra
