#pragma once
// Up to 400 images of the analytics SDK, each kept through the file cache as PNG data under "beaconImage<id>",
// with a least-recently-used order that decides which image leaves when the cache is full. Its own archive
// ("imageCache", not bound to the agent version) is only read. Used from one sending thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KeyedArchiver.h"
#include "foundation/Value.h"
#include "graphics/Image.h"
#include "telemetry/beacon/BeaconFileCache.h"

namespace lumentra {

class BeaconImageCache : public fnd::Coding {
public:
    static constexpr int32_t kDefaultCapacity = 400;

    // The process's image cache: the one archived under "imageCache" in the shared file cache when it reads,
    // else a new one; either way over `fileCache`. Later calls answer it unchanged.
    static std::shared_ptr<BeaconImageCache> createInstanceWithFileCache(std::shared_ptr<BeaconFileCache> fileCache);
    // Drops the instance and makes it again.
    static std::shared_ptr<BeaconImageCache> recreateInstanceWithFileCache(std::shared_ptr<BeaconFileCache> fileCache);
    static std::shared_ptr<BeaconImageCache> instance();
    // Lets archives make image caches (the class "BeaconImageCache"); any number of calls.
    static void registerArchiveClass();

    explicit BeaconImageCache(std::shared_ptr<BeaconFileCache> fileCache);

    // Keeps the image under `imageId`, first removing the least recently used image when the cache is full and the
    // id is new. A failed store changes nothing.
    void save(const gfx::ImageRef& image, const std::string& imageId);
    // The image, marked most recently used; null when the id is unknown or its file is gone (the id is then
    // forgotten).
    gfx::ImageRef get(const std::string& imageId);
    // Forgets the id and deletes its file; whether a file was deleted.
    bool remove(const std::string& imageId);
    void setAsMostRecentlyUsed(const std::string& imageId);
    std::vector<std::string> storedIds() const;
    static std::string imageIdToFileName(const std::string& imageId);

    int64_t cacheUpdateTimestamp() const { return m_cacheUpdateTimestamp; }
    void setCacheUpdateTimestamp(int64_t timestamp) { m_cacheUpdateTimestamp = timestamp; }
    // Least recently used first.
    const std::vector<std::string>& leastRecentlyUsedOrder() const { return m_lru; }

    std::string className() const override { return "BeaconImageCache"; }
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;

private:
    std::shared_ptr<BeaconFileCache> m_fileCache;
    fnd::Dictionary m_index; // image id → file prefix
    int32_t m_maxImageCached = kDefaultCapacity;
    std::vector<std::string> m_lru;
    int64_t m_cacheUpdateTimestamp = 0;
};

} // namespace lumentra
