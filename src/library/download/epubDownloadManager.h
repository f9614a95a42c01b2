#pragma once
// The download queue: every download of the process, at most ten transferring at once, the rest waiting their
// turn in the order they were asked for. The platform's will-resign-active and will-terminate notifications
// abort the downloads still waiting; those already transferring go on.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "foundation/net/URLRequest.h"
#include "library/download/epubFileLoadOperation.h"

namespace lumentra {

class EMBook;
class FileLoadOperationDelegate;

class epubDownloadManager {
    struct PrivateTag { };

public:
    static constexpr int kMaxConcurrentDownloads = 10;

    // The process-wide queue, made on first use and never freed.
    static epubDownloadManager& manager();

    explicit epubDownloadManager(PrivateTag);
    epubDownloadManager(const epubDownloadManager&) = delete;
    epubDownloadManager& operator=(const epubDownloadManager&) = delete;

    // Queues the download of `request` for the book `itemId` and answers it; `delegate` hears how it goes. Its
    // file name is chosen under the queue's lock, free of the caches folder's files, of the names of the
    // downloads waiting or running, and of the names `isTakenElsewhere` refuses (it is asked on the calling
    // thread: the library asks from the main thread, where its lists live).
    std::shared_ptr<epubFileLoadOperation> downloadFile(const fnd::URLRequest& request, const std::string& itemId,
        std::weak_ptr<FileLoadOperationDelegate> delegate,
        const epubFileLoadOperation::NameTaken& isTakenElsewhere = {});
    // Aborts the first download, waiting or running, whose file is the book's file.
    void cancellDownloadingFileForBook(const EMBook& book);
    // The downloads waiting and running, in the order they were queued. A download leaves once the delegate has
    // heard how it ended, or once it was aborted or dropped.
    std::vector<std::shared_ptr<epubFileLoadOperation>> activeDownloads() const;
    // Drops every download still waiting: it never starts, and its delegate hears of it on the main thread (at
    // once when called there). Running downloads go on.
    void abortAll();

    // The bounds given to each download queued from now on; a book's by default. Any thread.
    DownloadLimits limits() const;
    void setLimits(const DownloadLimits& limits);

private:
    mutable std::mutex m_mutex; // the choice of a name and the queuing happen together
    fnd::OperationQueue m_downloadsQueue;
    DownloadLimits m_limits;
    fnd::ScopedObserver m_willTerminateObserver;
    fnd::ScopedObserver m_willResignActiveObserver;
};

} // namespace lumentra
