#pragma once
// What a Facebook request tells the one who made it. Every call has a default that does nothing.
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"

namespace lumentra {

class FBRequest;

class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;
    // The request is about to go out.
    virtual void requestLoading(FBRequest&) { }
    virtual void requestDidReceiveResponse(FBRequest&, const fnd::HTTPURLResponse&) { }
    // The raw reply, before it is read; comes before either outcome.
    virtual void requestDidLoadRawResponse(FBRequest&, const fnd::Data&) { }
    // One of these two ends every request that went out: the answer read (a dictionary or array, or the raw
    // bytes as data when they were no JSON), or the failure.
    virtual void requestDidLoad(FBRequest&, const fnd::Value&) { }
    virtual void requestDidFailWithError(FBRequest&, const fnd::Error&) { }
};

} // namespace lumentra
