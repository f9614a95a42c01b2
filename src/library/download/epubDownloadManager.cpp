/*
 * Chooses a free file name for each download, queues it, and finds queued downloads again to abort
 * or drop them. The manager keeps no list of its own: activeDownloads() reads the operation queue
 * each time, without m_mutex, which is why downloadFile() can call it with that lock held. m_mutex
 * covers the limits and the step from choosing a name to queuing it.
 */
#include "library/download/epubDownloadManager.h"

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra {

epubDownloadManager& epubDownloadManager::manager()
{
    // A pointer that is never deleted, so no destructor runs at exit while queue threads or
    // observers may still use the object.
    static auto* shared = new epubDownloadManager(PrivateTag {});
    return *shared;
}

epubDownloadManager::epubDownloadManager(PrivateTag)
    : m_downloadsQueue("downloads", kMaxConcurrentDownloads)
{
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    auto abort = [this](const fnd::Notification&) { abortAll(); };
    m_willTerminateObserver
        = fnd::ScopedObserver(center, center.addObserver(ui::UIApplicationWillTerminateNotification, abort));
    m_willResignActiveObserver
        = fnd::ScopedObserver(center, center.addObserver(ui::UIApplicationWillResignActiveNotification, abort));
}

std::shared_ptr<epubFileLoadOperation> epubDownloadManager::downloadFile(const fnd::URLRequest& request,
    const std::string& itemId, std::weak_ptr<FileLoadOperationDelegate> delegate,
    const epubFileLoadOperation::NameTaken& isTakenElsewhere)
{
    // Held until the operation is queued, or two callers could settle on the same name.
    // isTakenElsewhere runs under this lock too, so it must not call downloadFile(), limits() or
    // setLimits(): the mutex is not recursive.
    std::lock_guard lock(m_mutex);
    // Read before the folder is looked at: a download that has finished and left the queue by now
    // already has its file there, so its name is refused either way.
    const std::vector<std::shared_ptr<epubFileLoadOperation>> queued = activeDownloads();
    const std::string caches = SettingsManager::cacheFolder();
    auto isTaken = [&](const std::string& name) {
        for (const auto& operation : queued)
            if (operation->localFileName() == name) return true;
        if (isTakenElsewhere && isTakenElsewhere(name)) return true;
        return fnd::FileManager::defaultManager().fileExistsAtPath(fnd::appendingPathComponent(caches, name));
    };
    auto operation = epubFileLoadOperation::initWithRequest(request, isTaken, m_limits);
    // Item and delegate are set before queuing, since the queue may start the operation at once.
    operation->setItemId(itemId);
    operation->setDelegate(std::move(delegate));
    m_downloadsQueue.addOperation(operation);
    return operation;
}

void epubDownloadManager::cancellDownloadingFileForBook(const EMBook& book)
{
    // Only the last path component is compared, as downloads know their file by name alone.
    const std::string name = fnd::lastPathComponent(book.filePath());
    for (const auto& operation : activeDownloads()) {
        if (operation->localFileName() == name) {
            operation->abort();
            return;
        }
    }
}

std::vector<std::shared_ptr<epubFileLoadOperation>> epubDownloadManager::activeDownloads() const
{
    std::vector<std::shared_ptr<epubFileLoadOperation>> downloads;
    for (const auto& operation : m_downloadsQueue.operations())
        if (auto download = std::dynamic_pointer_cast<epubFileLoadOperation>(operation)) downloads.push_back(download);
    return downloads;
}

DownloadLimits epubDownloadManager::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

void epubDownloadManager::setLimits(const DownloadLimits& limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

void epubDownloadManager::abortAll()
{
    std::vector<std::shared_ptr<epubFileLoadOperation>> dropped;
    // dropIfWaiting() decides under each download's own lock, so one that starts after the list
    // was read is left running.
    for (const auto& operation : activeDownloads())
        if (operation->dropIfWaiting()) dropped.push_back(operation);
    if (dropped.empty()) return;
    // The copied list keeps the dropped operations alive until the main thread has told their
    // delegates.
    auto tell = [dropped] {
        for (const auto& operation : dropped) operation->reportDropped();
    };
    fnd::RunLoop::main().performOrRun(tell);
}

} // namespace lumentra
