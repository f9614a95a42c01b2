#pragma once
// What a download tells the object that asked for it (the library service). Every call comes on the main thread,
// with the download concerned, and none while the download's own lock is held: a callee may abort the download.
namespace lumentra {

class epubFileLoadOperation;

class FileLoadOperationDelegate {
public:
    virtual ~FileLoadOperationDelegate() = default;
    // The response came and the file is open.
    virtual void fileLoadOperationDidStart(epubFileLoadOperation&) { }
    // Bytes were written; progress() has grown.
    virtual void fileLoadOperationUpdated(epubFileLoadOperation&) { }
    // The whole body is in the file, which is closed.
    virtual void fileLoadOperationDidFinish(epubFileLoadOperation&) { }
    // The transfer failed (its size cap or deadline passed included), the server refused it, or the file could not
    // be written: the partial file is gone.
    virtual void fileLoadOperationDidFail(epubFileLoadOperation&) { }
    // The download was still waiting in the queue when all downloads were aborted: it never runs.
    virtual void fileLoadOperationWasDropped(epubFileLoadOperation&) { }
};

} // namespace lumentra
