#pragma once
// What a dictionary lookup tells the object that asked, on the main thread: once, success or failure.
namespace lumentra {

namespace fnd {
class Error;
}
class epubWiktionaryRequest;

class epubWitionaryRequestDelegate {
public:
    virtual ~epubWitionaryRequestDelegate() = default;
    // The request's pages are ready (possibly none).
    virtual void requestCompleted(epubWiktionaryRequest& request) = 0;
    virtual void requestFailed(epubWiktionaryRequest& request, const fnd::Error& error) = 0;
};

} // namespace lumentra
