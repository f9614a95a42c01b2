#pragma once
// One download: the body of one URL written into a file of the caches folder, under a name settled before the
// download is queued. The bytes go to a hidden partial file beside it (partialFileName()), which takes the settled
// name only once the body is whole and on disk: a download cut short, by a failure or by the end of the process,
// never leaves a file under a book's name. All within the bounds of a book's transfer (DownloadLimits): a body past the
// size cap, or a transfer still running at the deadline, ends the download as failed with its partial file removed. Its
// main() runs on a queue thread: it has the main thread start the transfer, whose callbacks then arrive on the main run
// loop, and waits on a condition variable (waking at least once a second) until the delegate has heard how the transfer
// ended, or the download is aborted.
//
// One lock per download guards its state. No thread holds it while it waits for another, and the delegate is
// called without it, so that a delegate may abort the download that is calling it (deleting its book does).
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/book/BookDownload.h"
#include "foundation/Operation.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLRequest.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

class FileLoadOperationDelegate;

// The bounds of one book's transfer.
struct DownloadLimits {
    // Far above any book, yet short of what would fill a disk by mistake.
    static constexpr uint64_t kMaximumBookLength = 512 * 1024 * 1024;
    // Enough for the largest book over a slow link; counted from the transfer's start, not from the queuing.
    static constexpr double kTransferDeadline = 60 * 60;

    uint64_t maximumLength = kMaximumBookLength;
    double transferDeadline = kTransferDeadline;
};

class epubFileLoadOperation final : public fnd::Operation,
                                    public BookDownload,
                                    public fnd::URLConnectionDelegate,
                                    public ui::AlertViewDelegate {
    struct PrivateTag { };

public:
    // Answers true for a file name that may not be used.
    using NameTaken = std::function<bool(const std::string& name)>;

    // A download of `request` (a copy is kept) into the caches folder under the first name `isTaken` lets
    // through: remoteFileName() with every "%20" read as a space, then "stem(n).ext", "stem(n)(n+1).ext", … with
    // n from the user default "copyNumber", which is advanced and stored with each name refused. The copy of
    // the request carries `limits`.
    static std::shared_ptr<epubFileLoadOperation> initWithRequest(
        const fnd::URLRequest& request, const NameTaken& isTaken, const DownloadLimits& limits = {});
    // The name a download of `url` starts from: the last part of the URL's path (no query, no fragment; leading
    // dots dropped, so that no download takes the name of a hidden file); "download" when nothing is left.
    static std::string remoteFileNameForURL(const std::string& url);

    epubFileLoadOperation(PrivateTag, const fnd::URLRequest& request, std::string localFileName);
    ~epubFileLoadOperation() override;

    // BookDownload. Any thread.
    std::string localFileName() const override { return m_localFileName; }
    std::string itemId() const override;
    // Bytes received divided by bytes expected; while the length is unknown, by the largest 32-bit number.
    float progress() const override;

    void setItemId(std::string itemId);
    void setDelegate(std::weak_ptr<FileLoadOperationDelegate> delegate);
    const fnd::URLRequest& request() const { return m_request; }
    std::string remoteFileName() const { return remoteFileNameForURL(m_request.url()); }
    // Set once the transfer has finished or failed.
    bool loadingComplete() const;

    // Stops the transfer for good: the connection is cancelled, the partial file removed, and the activity
    // indicator turned off when this download turned it on. No callback follows. Any thread.
    void abort();
    // Closes the partial file when it is open and removes it, and the finished file when there is one. Any thread.
    void eraseFile();
    // The hidden file that receives the bytes in the caches folder until the body is whole: ".NAME.PID.download".
    std::string partialFileName() const;
    // Removes from `folder` (not below it, following no link) the partial files of downloads of other processes,
    // which ended without finishing them. Call at start-up, before this process downloads into the folder.
    // Answers how many it removed.
    static size_t removeLeftoverPartialFiles(const std::string& folder);
    // When main() has not begun, it never will: no transfer, no callback. Answers whether that is so; a
    // download already running goes on.
    bool dropIfWaiting();
    // Main thread: tells the delegate that the download was dropped.
    void reportDropped();
    // Operation: the queue's cancellation (at the end of the program) also ends the wait of a running main(),
    // leaving its transfer to end by itself.
    void cancel() override;

    // Main thread: starts the transfer unless the download was aborted or cancelled.
    void spawnConnection();

    // A question about this download, asked with the download as its delegate: the cancel button aborts it; any
    // other button confirms it (forced() turns true) and starts its transfer unless it was aborted.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool forced() const;

protected:
    void main() override;

private:
    // URLConnectionDelegate; main thread.
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override;
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;

    bool isOverLocked() const { return m_cancelled || m_loadingComplete; }
    // The failure: connection cancelled, indicator off (when this download turned it on), file removed,
    // loading complete, the delegate told. Main thread, lock not held.
    void fail(const std::string& reason);
    void eraseFileLocked();
    using Callback = void (FileLoadOperationDelegate::*)(epubFileLoadOperation&);
    void tellDelegate(Callback callback);
    // The delegate has heard the end: main() may return.
    void markEnded();
    std::shared_ptr<epubFileLoadOperation> self();

    const fnd::URLRequest m_request;
    const std::string m_localFileName;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::weak_ptr<FileLoadOperationDelegate> m_delegate;
    std::string m_itemId;
    std::shared_ptr<fnd::URLConnection> m_connection;
    std::FILE* m_file = nullptr;
    uint64_t m_expectedBytes = 0;
    uint64_t m_gotBytes = 0;
    bool m_loadingComplete = false;
    bool m_cancelled = false; // aborted
    bool m_forced = false; // confirmed in a question
    bool m_indicatorOn = false; // this download counts in the activity indicator
    bool m_mainBegun = false;
    bool m_dropped = false;
    bool m_ended = false; // the delegate has heard the end
};

} // namespace lumentra
