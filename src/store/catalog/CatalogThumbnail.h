#pragma once
// The thumbnail of one catalog record (a category or an item): its file in the catalog's thumbnail folder, found
// there or loaded from the record's address on the shared queue of three loads, one load per record at a time.
// Main thread, except sharedLoadQueue and the path helpers.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/Image.h"

namespace lumentra::fnd {
class OperationQueue;
}

namespace lumentra {

class DataRequest;
class PictureLoadOperation;

class CatalogThumbnail {
public:
    // The thumbnail folder: the caches folder + ".catalogImages/" (with its trailing "/").
    static std::string folderPath();
    // Creates the folder (and its parents) when it does not exist.
    static void createFolder();
    // The file of a record: the folder + `prefix` + `recordId`; "" when the id could not name a file of that folder
    // alone (empty, or holding "/", ".." or NUL), so that no id from the store reaches outside it.
    static std::string filePath(std::string_view prefix, std::string_view recordId);
    // The queue every thumbnail load runs on, three at a time; created on first use, never freed. Any thread.
    static fnd::OperationQueue& sharedLoadQueue();

    // The saved picture at `filePath`, or none. With none saved and an address given, queues a load of it whose
    // result reaches `loaded` on the main thread (with `target` kept alive until then), unless a load of this
    // thumbnail is still under way. A `filePath` of "" reads and loads nothing.
    gfx::ImageRef image(const std::string& filePath, const std::string& address, std::shared_ptr<const void> target,
        std::function<void(const std::shared_ptr<DataRequest>&)> loaded);
    // Ends the load under way; saves its bytes, when it brought a picture, atomically at `filePath`. True when it
    // saved them.
    bool finishLoad(const std::string& filePath, const DataRequest& request);

private:
    std::weak_ptr<PictureLoadOperation> m_load;
};

} // namespace lumentra
