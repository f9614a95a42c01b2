#include <cmath>

#include <zlib.h>

#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconFileCache.h"
#include "telemetry/beacon/BeaconHTTPEater.h"
#include "telemetry/beacon/BeaconImageCache.h"
#include "telemetry/beacon/BeaconProtocolData.h"
#include "telemetry/beacon/BeaconSession.h"
#include "telemetry/beacon/BeaconUtil.h"
#include "ui/core/Device.h"

namespace lumentra {

namespace {

constexpr uint16_t kProtocolVersion = 22;
constexpr uint16_t kAgentVersionNumber = 75;
constexpr uint16_t kAdBlockTag = 0x0102;
constexpr uint16_t kAppSpotBlockTag = 0x0201;
constexpr double kShortTimeoutSeconds = 5;
constexpr double kLongTimeoutSeconds = 20;
// The end's report is sent on the thread that ends the session, the main thread as the program terminates: with the
// session's save after it, the end takes at most 5 s, however slowly a reply comes.
constexpr double kEndOfSessionSendSeconds = 4.5;

void appendBytes(const fnd::Data& bytes, fnd::Data& data)
{
    data.insert(data.end(), bytes.begin(), bytes.end());
}

// An image id's 64-bit value: its decimal text, 0 when it holds none.
int64_t imageIdValue(const std::string& imageId)
{
    try {
        return std::stoll(imageId);
    } catch (...) {
        return 0;
    }
}

} // namespace

uint32_t BeaconSession::checksum(const uint8_t* bytes, size_t size)
{
    // zlib's CRC-32 is this one (reflected 0xEDB88320, all ones in and out), several bytes a step: a report of many
    // saved sessions runs to tens of megabytes.
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes, size));
}

uint32_t BeaconSession::appendSessionsDataChecksum(fnd::Data& data)
{
    const uint32_t crc = checksum(data.data(), data.size());
    BeaconProtocolData::appendInt(static_cast<int32_t>(crc), data);
    return crc;
}

fnd::Data BeaconSession::dataForSessions(const std::vector<fnd::Data>& records, bool requestAppCircleAds,
    bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds)
{
    std::shared_ptr<BeaconSession> current = currentSession();
    fnd::Data data;
    BeaconProtocolData::appendUshort(kProtocolVersion, data);
    if (!requestAppCircleAds && !requestVideoAds && !requestAppSpotAds && !requestReengageAds) {
        BeaconProtocolData::appendUshort(0, data);
    } else {
        auto fileCache = BeaconFileCache::createInstanceWithApiKey(current ? current->apiKey() : "", getAgentVersion());
        BeaconImageCache::createInstanceWithFileCache(fileCache);
        BeaconProtocolData::appendUshort(3, data);
        const uint16_t kind = requestReengageAds ? 5 : requestVideoAds ? 3 : requestAppCircleAds ? 1 : 0;
        BeaconProtocolData::appendUshort(kind, data);
        BeaconProtocolData::appendUshort(requestAppSpotAds ? 1 : 0, data);
    }
    std::shared_ptr<BeaconImageCache> images = BeaconImageCache::instance();
    BeaconProtocolData::appendLong(images ? images->cacheUpdateTimestamp() : 0, data);
    const std::vector<std::string> ids = images ? images->storedIds() : std::vector<std::string>();
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(ids.size()), data);
    for (const std::string& id : ids) {
        BeaconProtocolData::appendByte(1, data);
        BeaconProtocolData::appendLong(imageIdValue(id), data);
    }
    BeaconProtocolData::appendUshort(BeaconUtil::isIPad() ? 8 : 2, data);
    BeaconProtocolData::appendUshort(kAgentVersionNumber, data);
    BeaconProtocolData::appendTimestamp(fnd::Date::now(), data);
    BeaconProtocolData::appendString(std::string_view(current ? current->apiKey() : std::string()), data);
    BeaconProtocolData::appendString(std::string_view(current ? current->appVersion() : std::string()), data);
    BeaconProtocolData::appendUshort(4, data);
    BeaconProtocolData::appendUshort(0, data);
    BeaconProtocolData::appendString(std::string_view(phoneID()), data);
    BeaconProtocolData::appendUshort(2, data);
    BeaconProtocolData::appendShortData(getMACBasedUID(), data);
    BeaconProtocolData::appendUshort(4, data);
    BeaconProtocolData::appendShortData(getMACUID(), data);
    int status = 0;
    const std::string sharedUID = getCFUUIDBasedUIDAndStatus(&status);
    BeaconProtocolData::appendUshort(3, data);
    BeaconProtocolData::appendString(std::string_view(sharedUID), data);
    BeaconProtocolData::appendByte(static_cast<int8_t>(status), data);
    BeaconProtocolData::appendTimestamp(initialTimestamp(), data);
    BeaconProtocolData::appendTimestamp(current ? current->startTime() : fnd::Date::now(), data);
    const gfx::Size screen = ui::Device::currentDevice().screenSize();
    const std::pair<std::string, std::string> properties[] = {
        { "device.model.1", devicePlatform() },
        { "scr.width", std::to_string(static_cast<int64_t>(screen.width)) },
        { "scr.height", std::to_string(static_cast<int64_t>(screen.height)) },
    };
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(std::size(properties)), data);
    for (const auto& [key, value] : properties) {
        BeaconProtocolData::appendString(std::string_view(key), data);
        BeaconProtocolData::appendString(std::string_view(value), data);
    }
    // The records are copied once, into room made for them and the checksum.
    uint16_t count = 0;
    size_t recordBytes = 0;
    for (const fnd::Data& record : records) {
        if (record.empty()) continue;
        recordBytes += record.size();
        ++count;
    }
    data.reserve(data.size() + sizeof(uint16_t) + recordBytes + sizeof(uint32_t));
    BeaconProtocolData::appendUshort(count, data);
    for (const fnd::Data& record : records) appendBytes(record, data);
    appendSessionsDataChecksum(data);
    return data;
}

std::mutex& BeaconSession::getNetworkLock()
{
    // Never destroyed: a sending thread may still hold it when the program ends.
    static auto* lock = new std::mutex();
    return *lock;
}

size_t BeaconSession::readReplyBlocks(const fnd::Data& body, const AdParsers& parsers)
{
    size_t cursor = 0;
    while (body.size() - cursor >= 2) {
        const uint16_t tag = static_cast<uint16_t>((body[cursor] << 8) | body[cursor + 1]);
        const auto* parser = tag == kAdBlockTag ? &parsers.adBlock
            : tag == kAppSpotBlockTag           ? &parsers.appSpotBlock
                                                : nullptr;
        if (!parser) {
            BeaconUtil::debugLog("BeaconAnalytics: unrecognized block tag [%d].", tag);
            break;
        }
        if (!*parser) break;
        const size_t next = (*parser)(body, cursor);
        // A parser that stands still, or claims more than there is, would read forever or past the end.
        if (next <= cursor || next > body.size()) break;
        cursor = next;
        BeaconUtil::debugLog("BeaconAnalytics: buffer length [%d] remaining buffer length [%d].",
            static_cast<int>(body.size()), static_cast<int>(body.size() - cursor));
    }
    return cursor;
}

void BeaconSession::sendSessionsToServer(bool shortTimeout, bool useWebView, bool requestAppCircleAds,
    bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds, bool sendCurrentSession, double wholeSeconds)
{
    (void)useWebView;
    std::unique_lock network(getNetworkLock(), std::try_to_lock);
    if (!network.owns_lock()) {
        BeaconUtil::debugLog("Could not acquire network lock. Skipping");
        return;
    }
    try {
        BeaconUtil::debugLog("BeaconAnalytics: Sending sessions to server withTimeout[%d]", shortTimeout ? 1 : 0);
        const std::string savedResponse = BeaconAnalytics::savedResponseURL();
        const std::string server = BeaconAnalytics::serverURL();
        if (savedResponse.empty() && server.empty()) return;
        const std::vector<fnd::Data> saved = savedSessions();
        std::vector<fnd::Data> records = saved;
        std::shared_ptr<BeaconSession> current = currentSession();
        if (sendCurrentSession && current) records.push_back(current->data());
        std::optional<BeaconHTTPResponse> response;
        if (!savedResponse.empty()) {
            response = BeaconHTTPResponse::readFromURL(savedResponse);
        } else {
            const fnd::Data body
                = dataForSessions(records, requestAppCircleAds, requestVideoAds, requestAppSpotAds, requestReengageAds);
            response
                = BeaconHTTPEater::sendMethod("POST", server, body, { { "Content-Type", "application/octet-stream" } },
                    shortTimeout ? kShortTimeoutSeconds : kLongTimeoutSeconds, wholeSeconds);
            if (BeaconUtil::isDebugLogEnabled()) response->saveToDisk();
        }
        if (shortTimeout) return;
        if (response->isSuccess()) {
            if (current) current->setInternetAvailable(true);
            removeDeliveredSessions(saved);
            setSentSession();
            BeaconUtil::debugLog("BeaconAnalytics: Sent %d session(s).", static_cast<int>(records.size()));
        } else {
            if (current) current->setInternetAvailable(false);
            BeaconUtil::debugLog("BeaconAnalytics: Could not connect to server.");
        }
        const bool anyAds = requestAppCircleAds || requestVideoAds || requestAppSpotAds || requestReengageAds;
        if (anyAds && response->isSuccess() && !response->body().empty()) {
            // No parser exists in this program; the blocks are walked so that a reply is read to its end.
            readReplyBlocks(response->body(), {});
        }
    } catch (...) {
        BeaconUtil::handleException(std::current_exception());
    }
}

void BeaconSession::sendSessionsToServerForAppCircle()
{
    sendSessionsToServer(false, false, BeaconAnalytics::appCircleEnabled(), BeaconAnalytics::videoAdsEnabled(),
        BeaconAnalytics::appSpotEnabled(), BeaconAnalytics::reEngageEnabled(), false);
}

void BeaconSession::sendSessionsToServerForSessionPause()
{
    sendSessionsToServer(true, false, false, false, false, false, true);
    BeaconAnalytics::stopBackgroundTask();
}

void BeaconSession::sendSessionsToServerForEndOfSession()
{
    sendSessionsToServer(true, false, false, false, false, false, true, kEndOfSessionSendSeconds);
}

} // namespace lumentra
