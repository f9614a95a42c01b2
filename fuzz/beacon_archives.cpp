// The analytics SDK's archives lie in the caches from one run to the next and may hold anything by then. The first
// byte picks the file the rest is written to, which is then read as the SDK reads it:
//   0  the current session's archive, at start: a session left there is saved as crashed, and the new session's
//      archive reads back as a session;
//   1  the saved sessions' archive: a session saved after reading it is kept, and so are the records that read;
//   2  the first start's timestamp: what is answered is what the file holds afterwards;
//   3  the image cache's index (a ".archive" of the file cache): its images read or are dropped, and an image saved
//      to it reads back.
// None of them crashes or hangs; everything stays in a scratch home.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "telemetry/beacon/BeaconFileCache.h"
#include "telemetry/beacon/BeaconImageCache.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

constexpr const char* kApiKey = "FUZZAPIKEY0123456789";

// A 1 × 1 PNG.
const uint8_t kPixel[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01,
    0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

void setUp()
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    fnd::AppHome::setRoot(fuzz::scratchFolder("beacon_archives"));
    BeaconSession::registerArchiveClass();
    BeaconImageCache::registerArchiveClass();
    // Binds the files' names to the key.
    BeaconSession::createActiveBeaconSession(kApiKey, std::string("1.0"));
}

// Every run starts from empty caches.
void clearCaches()
{
    const std::string caches = fnd::AppHome::cachesPath();
    std::error_code ignored;
    std::filesystem::remove_all(caches, ignored);
    std::filesystem::create_directories(caches, ignored);
}

void write(const std::string& path, const uint8_t* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!fnd::writeFileAtomically(path, data, size)) std::abort();
}

void currentSession(const uint8_t* data, size_t size)
{
    write(BeaconSession::currentSessionFilePath(), data, size);
    std::shared_ptr<BeaconSession> session = BeaconSession::createActiveBeaconSession(kApiKey, std::string("1.0"));
    if (!session || BeaconSession::currentSession() != session) std::abort();
    if (BeaconSession::savedSessions().size() > 1) std::abort();
    std::optional<fnd::Value> archived
        = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::currentSessionFilePath());
    if (!archived || !fnd::codedObject<BeaconSession>(*archived)) std::abort();
}

void savedSessions(const uint8_t* data, size_t size)
{
    write(BeaconSession::sessionsFilePath(), data, size);
    const std::vector<fnd::Data> before = BeaconSession::savedSessions();
    auto session = std::make_shared<BeaconSession>(kApiKey, "1.0");
    BeaconSession::addToSavedSessions(*session);
    const std::vector<fnd::Data> after = BeaconSession::savedSessions();
    const size_t kept = std::min(before.size() + 1, static_cast<size_t>(BeaconSession::maxSessions()));
    if (after.size() != kept || after.empty() || after.back() != session->data()) std::abort();
    // The oldest go first, the rest stay in order.
    for (size_t i = 0; i + 1 < after.size(); ++i)
        if (after[i] != before[before.size() - (after.size() - 1) + i]) std::abort();
}

void initialTimestamp(const uint8_t* data, size_t size)
{
    write(BeaconSession::initialTimestampFilePath(), data, size);
    const fnd::Date first = BeaconSession::initialTimestamp();
    std::optional<fnd::Value> kept
        = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::initialTimestampFilePath());
    if (!kept || !kept->isDate() || kept->asDate() != first.secondsSinceReferenceDate) std::abort();
}

void imageCache(const uint8_t* data, size_t size)
{
    std::shared_ptr<BeaconFileCache> files
        = BeaconFileCache::createInstanceWithApiKey(kApiKey, BeaconSession::getAgentVersion());
    std::optional<std::string> path = files->createFilePath("imageCache", false);
    if (!path) std::abort();
    write(*path, data, size);
    // A picture the index may name.
    files->save(fnd::Value::data(kPixel, sizeof kPixel), BeaconImageCache::imageIdToFileName("1"), false);
    std::shared_ptr<BeaconImageCache> cache = BeaconImageCache::recreateInstanceWithFileCache(files);
    if (!cache) std::abort();
    for (const std::string& imageId : cache->storedIds()) (void)cache->get(imageId);
    gfx::ImageRef pixel = gfx::Image::withData(kPixel, sizeof kPixel);
    if (!pixel) std::abort();
    cache->save(pixel, "fuzz");
    if (!cache->get("fuzz")) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0) return 0;
    clearCaches();
    switch (data[0] % 4) {
    case 0:
        currentSession(data + 1, size - 1);
        break;
    case 1:
        savedSessions(data + 1, size - 1);
        break;
    case 2:
        initialTimestamp(data + 1, size - 1);
        break;
    default:
        imageCache(data + 1, size - 1);
        break;
    }
    return 0;
}
