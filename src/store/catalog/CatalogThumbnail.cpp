/*
 * Serves a record's thumbnail from disk and fetches it when the file is missing. image() does not
 * wait: it queues a load and returns none, and the `loaded` callback is expected to call
 * finishLoad, which writes the file that a later image() call finds. m_load is a weak reference to
 * the load in progress, so it does not keep the operation alive.
 */
#include "store/catalog/CatalogThumbnail.h"

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/OperationQueue.h"
#include "foundation/Text.h"
#include "foundation/net/URLRequest.h"
#include "store/catalog/DataRequest.h"
#include "store/catalog/PictureLoadOperation.h"

namespace lumentra {

std::string CatalogThumbnail::folderPath()
{
    return fnd::appendingPathComponent(fnd::AppHome::cachesPath(), ".catalogImages") + "/";
}

void CatalogThumbnail::createFolder()
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string folder = folderPath();
    if (!files.fileExistsAtPath(folder)) files.createDirectoryAtPath(folder, fnd::Intermediates::Yes);
}

std::string CatalogThumbnail::filePath(std::string_view prefix, std::string_view recordId)
{
    // Ids come from the store: one that could climb out of the folder, or that names no file at all, is refused.
    if (!fnd::isSinglePathComponent(recordId) || recordId.find("..") != std::string_view::npos) return "";
    std::string name(prefix);
    name += recordId;
    return folderPath() + name;
}

fnd::OperationQueue& CatalogThumbnail::sharedLoadQueue()
{
    // Left on the heap so that no static destructor tears the queue down at exit while a load
    // still runs on it.
    static auto* queue = new fnd::OperationQueue("catalog thumbnails", 3);
    return *queue;
}

gfx::ImageRef CatalogThumbnail::image(const std::string& filePath, const std::string& address,
    std::shared_ptr<const void> target, std::function<void(const std::shared_ptr<DataRequest>&)> loaded)
{
    if (filePath.empty()) return nullptr;
    // An existing file settles the matter: its result is returned whatever it is, and the address
    // is not tried.
    if (fnd::FileManager::defaultManager().fileExistsAtPath(filePath)) return gfx::Image::contentsOfFile(filePath);
    if (address.empty()) return nullptr;
    if (std::shared_ptr<PictureLoadOperation> running = m_load.lock(); running && !running->isFinished())
        return nullptr;

    auto load = std::make_shared<PictureLoadOperation>(
        fnd::URLRequest(address), std::make_shared<DataRequest>(), std::move(target), std::move(loaded));
    m_load = load;
    sharedLoadQueue().addOperation(load);
    return nullptr;
}

bool CatalogThumbnail::finishLoad(const std::string& filePath, const DataRequest& request)
{
    // Cleared before the early return, so a load that brought nothing does not block the next one.
    // The operation is still inside main() while its callback runs, so m_load could otherwise
    // still look busy here.
    m_load.reset();
    if (filePath.empty() || !request.callbackData()) return false;
    createFolder();
    return fnd::writeFileAtomically(filePath, *request.callbackData());
}

} // namespace lumentra
