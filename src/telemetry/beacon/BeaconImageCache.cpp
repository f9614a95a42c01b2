/*
 * Stores images as PNG data in a file cache and tracks them in two structures: an index from image
 * id to file prefix, and a list of ids from least to most recently used. Saving and reading move
 * an id to the end of the list, and a full cache evicts from its front. The shared instance comes
 * from an archive when one can be read, otherwise it starts empty. The mutex guards only the
 * instance pointer, not the index or the list.
 */
#include "telemetry/beacon/BeaconImageCache.h"

#include <algorithm>
#include <mutex>

#include "foundation/KeyedUnarchiver.h"
#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

constexpr const char* kImageCachePrefix = "imageCache";

std::mutex imageCacheMutex;
std::shared_ptr<BeaconImageCache> imageCacheInstance;

void dropFromOrder(std::vector<std::string>& order, const std::string& imageId)
{
    order.erase(std::remove(order.begin(), order.end(), imageId), order.end());
}

} // namespace

void BeaconImageCache::registerArchiveClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fnd::KeyedUnarchiver::registerClass("BeaconImageCache", [](fnd::KeyedUnarchiver& coder) {
            // The archive carries no file cache, so the decoded object starts without one;
            // createInstanceWithFileCache supplies it. Until then save stores nothing and get
            // answers null.
            auto cache = std::make_shared<BeaconImageCache>(nullptr);
            for (const auto& [imageId, prefix] :
                coder.decodeObjectOfType("index", fnd::ValueType::Dictionary).asDictionary()) {
                // Each prefix must be text, because get and remove later pass it to the file cache
                // as a string.
                if (!prefix.isString()) coder.fail();
                cache->m_index[imageId] = prefix;
            }
            // An archive without this key leaves the default capacity of 400 in place.
            if (coder.containsValueForKey("maxImageCached"))
                cache->m_maxImageCached = coder.decodeInt32("maxImageCached");
            for (const fnd::Value& imageId : coder.decodeObjectOfType("lru", fnd::ValueType::Array).asArray()) {
                if (!imageId.isString()) coder.fail();
                cache->m_lru.push_back(imageId.asString());
            }
            cache->m_cacheUpdateTimestamp = coder.decodeInt64("cacheUpdateTimestamp");
            return std::shared_ptr<fnd::Coding>(std::move(cache));
        });
    });
}

std::shared_ptr<BeaconImageCache> BeaconImageCache::createInstanceWithFileCache(
    std::shared_ptr<BeaconFileCache> fileCache)
{
    std::lock_guard lock(imageCacheMutex);
    if (imageCacheInstance) return imageCacheInstance;
    // The archive names its class, so the class has to be registered before the archive is decoded
    // below.
    registerArchiveClass();
    std::shared_ptr<BeaconFileCache> shared = BeaconFileCache::instance();
    // The archive is looked up in the shared file cache, not in the one passed in, which serves
    // the image files from here on.
    if (shared) imageCacheInstance = fnd::codedObject<BeaconImageCache>(shared->get(kImageCachePrefix, false));
    if (imageCacheInstance)
        imageCacheInstance->m_fileCache = std::move(fileCache);
    else
        imageCacheInstance = std::make_shared<BeaconImageCache>(std::move(fileCache));
    return imageCacheInstance;
}

std::shared_ptr<BeaconImageCache> BeaconImageCache::recreateInstanceWithFileCache(
    std::shared_ptr<BeaconFileCache> fileCache)
{
    {
        // The inner scope releases the lock before createInstanceWithFileCache takes it again; the
        // mutex is not recursive, so holding it across that call would deadlock.
        std::lock_guard lock(imageCacheMutex);
        imageCacheInstance.reset();
    }
    return createInstanceWithFileCache(std::move(fileCache));
}

std::shared_ptr<BeaconImageCache> BeaconImageCache::instance()
{
    std::lock_guard lock(imageCacheMutex);
    return imageCacheInstance;
}

BeaconImageCache::BeaconImageCache(std::shared_ptr<BeaconFileCache> fileCache)
    : m_fileCache(std::move(fileCache))
{
}

std::string BeaconImageCache::imageIdToFileName(const std::string& imageId)
{
    return "beaconImage" + imageId;
}

void BeaconImageCache::save(const gfx::ImageRef& image, const std::string& imageId)
{
    BeaconUtil::debugLog("Beacon: Image cache saving imageId[%s]", imageId.c_str());
    if (!image || imageId.empty() || !m_fileCache) return;
    // Replacing a known id needs no room, so only a new id evicts. With 400 entries and a capacity
    // of 400, one leaves and the new one brings the count back to 400. The check for an empty list
    // protects front().
    if (!m_index.count(imageId) && static_cast<int64_t>(m_index.size()) >= m_maxImageCached && !m_lru.empty()) {
        // This is a copy, because remove edits the list and a reference to its front would dangle.
        const std::string oldest = m_lru.front();
        BeaconUtil::debugLog("Beacon: Image cache full, remove oldest entry[%s]", oldest.c_str());
        remove(oldest);
    }
    const std::string prefix = imageIdToFileName(imageId);
    // A new id enters the index and the list only after its file is stored, so neither names an
    // image that was not written.
    if (!m_fileCache->save(fnd::Value::data(image->pngData()), prefix, false)) return;
    m_index[imageId] = prefix;
    setAsMostRecentlyUsed(imageId);
}

gfx::ImageRef BeaconImageCache::get(const std::string& imageId)
{
    BeaconUtil::debugLog("Beacon: Image cache retrieving imageId[%s]", imageId.c_str());
    auto known = m_index.find(imageId);
    if (known == m_index.end() || !m_fileCache) return nullptr;
    setAsMostRecentlyUsed(imageId);
    const fnd::Value png = m_fileCache->get(known->second.asString(), false);
    gfx::ImageRef image = png.isData() ? gfx::Image::withData(png.asData().data(), png.asData().size()) : nullptr;
    // Data that does not decode as an image is treated like a missing file: the id leaves both
    // structures, and the next get stops at the index lookup.
    if (!image) {
        m_index.erase(imageId);
        dropFromOrder(m_lru, imageId);
    }
    return image;
}

bool BeaconImageCache::remove(const std::string& imageId)
{
    BeaconUtil::debugLog("Beacon: Image cache removing imageId[%s]", imageId.c_str());
    if (imageId.empty()) return false;
    bool removed = false;
    if (auto known = m_index.find(imageId); known != m_index.end()) {
        // The prefix is read from the entry before the entry is erased. Without a file cache the
        // id is still forgotten, but the answer is false.
        removed = m_fileCache && m_fileCache->remove(known->second.asString(), false);
        m_index.erase(known);
    }
    // This runs for unknown ids too, since setAsMostRecentlyUsed can list an id that the index
    // does not hold.
    dropFromOrder(m_lru, imageId);
    return removed;
}

void BeaconImageCache::setAsMostRecentlyUsed(const std::string& imageId)
{
    BeaconUtil::debugLog("Beacon: Image cache setting imageId[%s] as most recently used", imageId.c_str());
    if (imageId.empty()) return;
    // Dropping the id first keeps it in the list once: using a in the order a, b, c gives b, c, a.
    dropFromOrder(m_lru, imageId);
    m_lru.push_back(imageId);
}

std::vector<std::string> BeaconImageCache::storedIds() const
{
    std::vector<std::string> ids;
    for (const auto& [imageId, prefix] : m_index) ids.push_back(imageId);
    return ids;
}

void BeaconImageCache::encodeWithCoder(fnd::KeyedArchiver& coder) const
{
    BeaconUtil::debugLog("Beacon: Encode BeaconImageCache");
    coder.encodeObject(fnd::Value::dictionary(m_index), "index");
    coder.encodeInt32(m_maxImageCached, "maxImageCached");
    // The order is written front to back, and the decoder appends in the same sequence, so the
    // next image to evict survives the round trip.
    fnd::Array order;
    for (const std::string& imageId : m_lru) order.emplace_back(imageId);
    coder.encodeObject(fnd::Value::array(std::move(order)), "lru");
    coder.encodeInt64(m_cacheUpdateTimestamp, "cacheUpdateTimestamp");
}

} // namespace lumentra
