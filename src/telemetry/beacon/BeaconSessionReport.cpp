/*
 * Builds the binary report of recorded sessions, posts it to the analytics server and passes ad
 * blocks in the reply to their parsers. The entry points at the end differ in timeout, ad kinds
 * and whether the running session is included, and all go through sendSessionsToServer, which
 * admits one sender at a time. It gathers the records, and dataForSessions puts a header before
 * them and a checksum after. After a successful long send the delivered sessions are removed from
 * the store, and only then is the reply read. The parsers sit in one process-wide set behind a
 * mutex and are looked up afresh for each block.
 */
#include <cmath>
#include <mutex>
#include <typeinfo>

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
// AppCircle, video and ReEngage ads share this tag, so the parser for such a block is settled by
// adParsersFor and not by the reply. AppSpot ads have a tag of their own.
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
    // stoll takes the leading number and ignores what follows, so "42.png" gives 42. Text without
    // a leading number and a number past 64 bits both make it throw, and both become 0.
    try {
        return std::stoll(imageId);
    } catch (...) {
        return 0;
    }
}

// The ad parsers, one per kind of ad; none owned.
struct AdParserSlots {
    // Guards all four slots. Whoever registers a parser must keep it alive: once it is gone, its
    // slot reads as if none had been set.
    std::mutex mutex;
    std::weak_ptr<BeaconAdParser> appCircle;
    std::weak_ptr<BeaconAdParser> video;
    std::weak_ptr<BeaconAdParser> appSpot;
    std::weak_ptr<BeaconAdParser> reEngage;
};

AdParserSlots& adParsers()
{
    // Never destroyed: a sending thread may still read it when the program ends.
    static auto* kept = new AdParserSlots();
    return *kept;
}

// The pointer to member picks the slot, so the four setters share one locked assignment. The log
// line is written after the lock is released, so readers of a slot do not wait for logging.
void setParser(
    std::weak_ptr<BeaconAdParser> AdParserSlots::*slot, std::weak_ptr<BeaconAdParser> parser, const char* log)
{
    {
        std::lock_guard lock(adParsers().mutex);
        adParsers().*slot = std::move(parser);
    }
    BeaconUtil::debugLog("%s", log);
}

// How the reading of one kind of ad's blocks names it in the log.
struct ParserTexts {
    const char* kind; // "AppCircle ad parser"
    const char* slot; // "gAppCircleAdParser"
    bool announced; // "about to invoke" is logged
};

constexpr ParserTexts kAppCircleTexts { "AppCircle", "gAppCircleAdParser", true };
constexpr ParserTexts kVideoTexts { "Clips", "gVideoAdParser", true };
constexpr ParserTexts kReEngageTexts { "ReEngage", "gReEngageAdParser", false };
constexpr ParserTexts kAppSpotTexts { "AppSpot", "gAppSpotAdParser", true };

// A block reader that hands the block to the parser in `slot` as it is at the time; without one it stands still,
// which ends the reading.
std::function<size_t(const fnd::Data&, size_t)> parserCall(
    std::weak_ptr<BeaconAdParser> AdParserSlots::*slot, const ParserTexts& texts)
{
    // `texts` is captured by reference and must outlive the returned function; the constants above
    // do, having static storage.
    return [slot, &texts](const fnd::Data& body, size_t offset) -> size_t {
        std::shared_ptr<BeaconAdParser> parser;
        {
            std::lock_guard lock(adParsers().mutex);
            // The shared_ptr keeps the parser alive throughout parseData even if its owner lets go
            // of it meanwhile. The lock is dropped before that call, so a parser may register
            // another one from inside it without a deadlock.
            parser = (adParsers().*slot).lock();
        }
        if (!parser) {
            BeaconUtil::debugLog("BeaconAnalytics: %s ad parser is not available.", texts.kind);
            return offset;
        }
        if (texts.announced) BeaconUtil::debugLog("BeaconAnalytics: about to invoke %s ad parser", texts.kind);
        const BeaconAdParser& object = *parser;
        BeaconUtil::debugLog("BeaconAnalytics: %s class [%s] address [%p]", texts.slot, typeid(object).name(),
            static_cast<const void*>(parser.get()));
        const size_t next = parser->parseData(body, offset);
        BeaconUtil::debugLog(
            "BeaconAnalytics: %s ad parser finished. aggregate bytes scanned [%d]", texts.kind, static_cast<int>(next));
        return next;
    };
}

} // namespace

void BeaconSession::setAppCircleAdParser(std::weak_ptr<BeaconAdParser> parser)
{
    setParser(&AdParserSlots::appCircle, std::move(parser), "BeaconAnalytics: AppCircleAdParser set");
}

void BeaconSession::setVideoAdParser(std::weak_ptr<BeaconAdParser> parser)
{
    setParser(&AdParserSlots::video, std::move(parser), "BeaconAnalytics: ClipsVideoAdParser set");
}

void BeaconSession::setAppSpotAdParser(std::weak_ptr<BeaconAdParser> parser)
{
    setParser(&AdParserSlots::appSpot, std::move(parser), "BeaconAnalytics: AppSpotAdParser set");
}

void BeaconSession::setReEngageAdParser(std::weak_ptr<BeaconAdParser> parser)
{
    setParser(&AdParserSlots::reEngage, std::move(parser), "BeaconAnalytics: ReEngageAdParser set");
}

// Fills the two readers that readReplyBlocks chooses between by tag. AppSpot is set independently
// of the other three kinds, which share one reader. A reader left empty means its kind was not
// asked for, and a block of that kind ends the reading.
BeaconSession::AdParsers BeaconSession::adParsersFor(
    bool requestAppCircleAds, bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds)
{
    AdParsers result;
    if (requestAppCircleAds) {
        result.adBlock = parserCall(&AdParserSlots::appCircle, kAppCircleTexts);
    } else if (requestVideoAds) {
        result.adBlock = parserCall(&AdParserSlots::video, kVideoTexts);
    } else if (requestReengageAds) {
        result.adBlock = parserCall(&AdParserSlots::reEngage, kReEngageTexts);
    }
    if (requestAppSpotAds) result.appSpotBlock = parserCall(&AdParserSlots::appSpot, kAppSpotTexts);
    return result;
}

// crc32_z with a null buffer returns the starting value, and it takes the length as a size_t where
// crc32 takes a 32-bit one. The nine bytes "123456789" give 0xCBF43926.
uint32_t BeaconSession::checksum(const uint8_t* bytes, size_t size)
{
    // zlib's CRC-32 is this one (reflected 0xEDB88320, all ones in and out), several bytes a step: a report of many
    // saved sessions runs to tens of megabytes.
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes, size));
}

uint32_t BeaconSession::appendSessionsDataChecksum(fnd::Data& data)
{
    // Taken before the append, so the checksum covers all bytes before it but not itself. Anything
    // else that belongs in the report must be in place by now.
    const uint32_t crc = checksum(data.data(), data.size());
    BeaconProtocolData::appendInt(static_cast<int32_t>(crc), data);
    return crc;
}

fnd::Data BeaconSession::dataForSessions(const std::vector<fnd::Data>& records)
{
    return dataForSessions(records, true, true, true, true);
}

fnd::Data BeaconSession::dataForSessions(const std::vector<fnd::Data>& records, bool requestAppCircleAds,
    bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds)
{
    std::shared_ptr<BeaconSession> current = currentSession();
    fnd::Data data;
    BeaconProtocolData::appendUshort(kProtocolVersion, data);
    if (!requestAppCircleAds && !requestVideoAds && !requestAppSpotAds && !requestReengageAds) {
        // With no ads asked for, this single 0 stands in place of the three values the other
        // branch writes.
        BeaconProtocolData::appendUshort(0, data);
    } else {
        // The image cache is set up before instance() is called below, so that an ad request can
        // report what it holds. Without ads nothing is set up here, and a missing cache is
        // reported as timestamp 0 with no ids.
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
    // The call fills in `status` as well as returning the id, so it has to run before either is
    // appended.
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
    // Empty records add no bytes and so must stay out of the count. Records of 10, 0 and 20 bytes
    // give a count of 2 and 30 bytes, and 2 + 30 + 4 = 36 bytes are reserved beyond the header.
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
    // A parser's result is checked before the cursor takes it, so the cursor stays within the body
    // and the unsigned subtraction below cannot wrap. A single leftover byte is too short for a
    // tag and ends the loop.
    size_t cursor = 0;
    while (body.size() - cursor >= 2) {
        // Big-endian: bytes 02 01 give 0x0201, an AppSpot block. The cursor stays on the tag, so a
        // parser is handed the tag's own offset.
        const uint16_t tag = static_cast<uint16_t>((body[cursor] << 8) | body[cursor + 1]);
        const auto* parser = tag == kAdBlockTag ? &parsers.adBlock
            : tag == kAppSpotBlockTag           ? &parsers.appSpotBlock
                                                : nullptr;
        // Nothing read here tells how long an unknown block is, so it cannot be stepped over and
        // the rest of the reply is left unread.
        if (!parser) {
            BeaconUtil::debugLog("BeaconAnalytics: unrecognized block tag [%d].", tag);
            break;
        }
        if (!*parser) break;
        BeaconUtil::debugLog("BeaconAnalytics: about to invoke Parser(s). bufferLength [%d] remainingBufferLength [%d]",
            static_cast<int>(body.size()), static_cast<int>(body.size() - cursor));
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
    // A second sender does not wait but gives up. The lock is held from before the saved sessions
    // are read until the reply is parsed, so two sends cannot post the same saved sessions side by
    // side.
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
        // Kept apart from `records` because only these may be removed after delivery; the running
        // session's data, added below, is not among them.
        const std::vector<fnd::Data> saved = savedSessions();
        std::vector<fnd::Data> records = saved;
        std::shared_ptr<BeaconSession> current = currentSession();
        if (sendCurrentSession && current) records.push_back(current->data());
        std::optional<BeaconHTTPResponse> response;
        // A configured saved response takes the server's place: no report is built or posted, yet
        // on a long send its success removes the saved sessions just as a real reply's would.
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
        // A short send ends here whatever came back: the saved sessions stay stored, the internet
        // state is left alone and no ad block is read.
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
            readReplyBlocks(response->body(),
                adParsersFor(requestAppCircleAds, requestVideoAds, requestAppSpotAds, requestReengageAds));
        }
    } catch (...) {
        // Failures of the store, the request or a parser end here. One thrown by a parser comes
        // after the delivered sessions were removed, so it does not cause them to be sent again.
        BeaconUtil::handleException(std::current_exception());
    }
}

void BeaconSession::sendSessionsToServerForAppCircle()
{
    // The switches are read once, so the request and the test after it agree even if one changes
    // during the send. The callbacks follow even when the send failed or was skipped, since
    // sendSessionsToServer reports neither.
    const bool appCircle = BeaconAnalytics::appCircleEnabled();
    const bool video = BeaconAnalytics::videoAdsEnabled();
    const bool appSpot = BeaconAnalytics::appSpotEnabled();
    const bool reEngage = BeaconAnalytics::reEngageEnabled();
    sendSessionsToServer(false, false, appCircle, video, appSpot, reEngage, false);
    if (appCircle || video || appSpot || reEngage) sendSavedAdStateCallbacks();
}

void BeaconSession::sendSessionsToServerForSessionPause()
{
    // The send catches its own failures, so the background task is stopped after it whether the
    // report went out or not.
    sendSessionsToServer(true, false, false, false, false, false, true);
    BeaconAnalytics::stopBackgroundTask();
}

void BeaconSession::sendSessionsToServerForEndOfSession()
{
    sendSessionsToServer(true, false, false, false, false, false, true, kEndOfSessionSendSeconds);
}

void BeaconSession::sendSessionsToServerForAdditionalInfo()
{
    sendSessionsToServer(true, true, false, false, false, false, false);
}

} // namespace lumentra
