/*
 * Turns session, event, screen and opt calls into JSON records, one per line, keeps them in the
 * event store and starts the uploads that deliver them. Calls that change a session hand their
 * work to the main run loop, where the session's fields are read and written without a lock of
 * their own. An application key must be accepted before a session can open, and events and screens
 * are taken only while one is open. Flow items gather in memory as unstaged, are written out by a
 * close or an upload, and count as staged once the upload's transaction has been released.
 */
#include "telemetry/tally/TallySession.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UUID.h"
#include "foundation/UserDefaults.h"
#include "system/DeviceFacts.h"
#include "system/Digest.h"
#include "telemetry/tally/TallyDatabase.h"
#include "telemetry/tally/UploaderThread.h"
#include "ui/core/Device.h"

namespace lumentra {

namespace {

constexpr const char* kInstallIdKey = "_tally_install_id";
// Checked only when a session opens: at 1000 stored events the open is refused, while a session
// already open goes on recording past that number.
constexpr int64_t kMaximumStoredEvents = 1000;

void sessionLog(const std::string& message)
{
    fnd::log(fnd::LogLevel::Debug, "Tally: " + message);
}

// A quoted text.
std::string quoted(const std::string& text)
{
    return "\"" + TallySession::escapeString(text) + "\"";
}

// ,"name":"value" (without the comma when first); a missing value is null.
std::string textAttribute(const char* name, const std::optional<std::string>& value, bool first = false)
{
    return std::string(first ? "" : ",") + quoted(name) + ":" + (value ? quoted(*value) : "null");
}

// Starts with a comma, so it can't come first in an object. The name goes in unescaped, so it has
// to be a plain literal.
std::string numberAttribute(const char* name, int64_t value)
{
    return fnd::format(",\"%s\":%lld", name, static_cast<long long>(value));
}

// Whole seconds, truncated.
int64_t seconds(double value)
{
    return static_cast<int64_t>(std::trunc(value));
}

// Names and values are both escaped. An empty map gives {}, which is still a valid JSON value.
std::string attributeObject(const AnalyticsAttributes& attributes)
{
    std::string object = "{";
    bool first = true;
    for (const auto& [name, value] : attributes) {
        object += (first ? "" : ",") + quoted(name) + ":" + quoted(value);
        first = false;
    }
    return object + "}";
}

// Tests the general category, not ASCII ranges: letters, combining marks and numbers of any script
// pass, while spaces, underscores and other punctuation don't.
bool isAlphanumeric(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

TallySession& TallySession::sharedTallySession()
{
    static std::mutex mutex;
    // The session of the home in use: a moved home (a test's fresh one) has a store, and so a session, of its own.
    // Those left behind are kept, never freed: work queued for them may still run.
    static auto* sessions = new std::vector<TallySession*>();
    std::lock_guard lock(mutex);
    // Stores are never destroyed, so the address of one can't come back as another's. Comparing
    // addresses is therefore enough to notice that the home has moved.
    TallyDatabase& database = TallyDatabase::sharedTallyDatabase();
    if (sessions->empty() || &sessions->back()->m_database != &database)
        sessions->push_back(new TallySession(database));
    return *sessions->back();
}

// A null uploader selects the shared one. Both are held by reference, so the store and the
// uploader must outlive the session.
TallySession::TallySession(TallyDatabase& database, UploaderThread* uploader)
    : m_database(database)
    , m_uploader(uploader ? *uploader : UploaderThread::sharedUploaderThread())
{
}

std::string TallySession::macAddress()
{
    return sys::hardwareAddress();
}

void TallySession::onMain(std::function<void()> work)
{
    fnd::RunLoop::main().performOrRun([work = std::move(work)] {
        // An exception ends only the piece of work it came from and is logged here instead of
        // reaching the run loop. Fields that the work had already changed stay changed.
        try {
            work();
        } catch (const std::exception& exception) {
            sessionLog(std::string("caught: ") + exception.what());
        }
    });
}

// An address has to be in place before startSession for the upload at the end of that call to be
// sent; with none set, uploadNow returns at once.
void TallySession::setUploadAddress(std::string address)
{
    onMain([this, address = std::move(address)] { m_uploadAddress = address; });
}

// The upload is tried even when open refuses, so a store that has reached its event limit can
// still be emptied and a later session can open.
void TallySession::startSession(const std::string& applicationKey)
{
    onMain([this, applicationKey] {
        acceptApplicationKey(applicationKey);
        open();
        uploadNow();
    });
}

// The first accepted key stays for the life of the object. A refused key leaves the object
// uninitialized, so a later call may still supply a good one.
void TallySession::acceptApplicationKey(const std::string& applicationKey)
{
    if (m_hasInitialized) {
        sessionLog("Object has already been initialized.");
        return;
    }
    if (applicationKey.empty()) {
        sessionLog("App key is null or empty.");
        return;
    }
    // The round trip through UTF-16 replaces ill-formed bytes, so a damaged key no longer equals
    // what was passed in and is refused by the comparison below.
    const std::string key = fnd::toUtf8(fnd::toUtf16(applicationKey));
    bool acceptable = true;
    // U8_NEXT moves the index past a whole code point, so a multi-byte letter is judged once.
    // "ab-12" runs to the end, while "ab_12" stops at the underscore.
    for (int32_t at = 0; at < static_cast<int32_t>(key.size()) && acceptable;) {
        UChar32 c = 0;
        U8_NEXT(key.data(), at, static_cast<int32_t>(key.size()), c);
        acceptable = c == '-' || isAlphanumeric(c);
    }
    if (!acceptable || key != applicationKey) {
        sessionLog("App key may only contain dashes and alphanumeric characters.");
        return;
    }
    m_applicationKey = applicationKey;
    m_hasInitialized = true;
    sessionLog("Object Initialized.  Application's key is: " + applicationKey);
}

void TallySession::open()
{
    if (!m_hasInitialized || m_isSessionOpen) {
        sessionLog("Unable to open session.");
        return;
    }
    if (m_database.isOptedOut()) {
        sessionLog("Can't open session because user is opted out.");
        return;
    }
    if (m_database.eventCount() >= kMaximumStoredEvents) {
        sessionLog("Maximum number of events stored in database. Session not opened.");
        return;
    }
    // Durations, flow items and screens belong to a single session. Left in place, they would turn
    // up in the new session's close and flow records.
    m_sessionActiveDuration = 0;
    m_sessionResumeTime = fnd::Date::now();
    m_unstagedFlowEvents.clear();
    m_stagedFlowEvents.clear();
    m_unstagedFlowRecorded = false;
    m_screens.clear();
    // The start time, the session number and the open record are stored together or not at all, so
    // a failed open doesn't use up a number.
    if (!m_database.beginTransaction("open_session")) {
        sessionLog("Failed to open session.");
        return;
    }
    m_lastSessionStartTimestamp = m_sessionResumeTime.timeIntervalSince1970();
    int64_t sessionNumber = 0;
    bool opened = m_database.setLastsessionStartTimestamp(m_lastSessionStartTimestamp)
        && m_database.incrementLastSessionNumber(&sessionNumber);
    if (opened) {
        // The identifier must be set before openRecord, which reads it from the field, as it does
        // the start timestamp set above.
        m_sessionUUID = getRandomUUID();
        opened = m_database.addEventWithBlobString(openRecord(sessionNumber));
    }
    if (!opened) {
        m_database.rollbackTransaction("open_session");
        sessionLog("Failed to open session.");
        return;
    }
    m_database.releaseTransaction("open_session");
    m_isSessionOpen = true;
    m_sessionHasBeenOpen = true;
    sessionLog("Succesfully opened session. UUID is: " + m_sessionUUID);
}

void TallySession::resume()
{
    onMain([this] {
        if (m_isSessionOpen) return;
        if (m_database.isOptedOut()) {
            sessionLog("Can't resume session because user is opted out.");
            return;
        }
        // With no close time noted, the previous session counts as recent. The limit is inclusive:
        // with a timeout of 15 seconds, a session closed at 100 is continued at 115 but not at
        // 116.
        const bool recent = !m_sessionCloseTime
            || fnd::Date::now().secondsSinceReferenceDate - m_sessionCloseTime->secondsSinceReferenceDate
                <= m_backgroundSessionTimeout;
        if (m_sessionHasBeenOpen && recent) {
            sessionLog("Resume called - Resuming previous session.");
            reopenPreviousSession();
        } else {
            sessionLog("Resume called - Opening a new session.");
            open();
        }
        m_sessionCloseTime.reset();
    });
}

// Carries on as if the close had not happened. The active duration is not reset, so the next close
// adds to it: 10 seconds before a close and 20 after the reopening give 30, with the time away
// left out.
void TallySession::reopenPreviousSession()
{
    if (!m_sessionHasBeenOpen) {
        sessionLog("Unable to reopen previous session, because a previous session was never opened.");
        return;
    }
    m_sessionResumeTime = fnd::Date::now();
    m_database.removeLastCloseAndFlowEvents();
    // The flow record written by the close has just been removed, so the flag must drop or the
    // next staging would skip writing the items still in memory.
    m_unstagedFlowRecorded = false;
    m_isSessionOpen = true;
}

void TallySession::close()
{
    onMain([this] {
        if (!m_isSessionOpen) {
            sessionLog("Unable to close session");
            return;
        }
        const fnd::Date closeTime = fnd::Date::now();
        // The close time and the active duration must be set before closeRecord runs, because it
        // takes both from the fields.
        m_sessionCloseTime = closeTime;
        m_sessionActiveDuration += closeTime.secondsSinceReferenceDate - m_sessionResumeTime.secondsSinceReferenceDate;
        const bool stored = m_database.addCloseEventWithBlobString(closeRecord());
        m_isSessionOpen = false;
        // The flow is written only after the close record is stored. The items stay in memory, and
        // the flag below tells stageUpload that they are already on disk. The session counts as
        // closed even when storing fails.
        const bool flowStored = stored && saveApplicationFlowAndRemoveOnResume(true);
        m_unstagedFlowRecorded = flowStored;
        sessionLog(flowStored ? "Session succesfully closed." : "Failed to record session close.");
    });
}

void TallySession::setOptIn(bool optIn)
{
    onMain([this, optIn] {
        // Without this check, repeating the same choice would store another opt record each time.
        if (optIn == isOptedIn()) {
            sessionLog("Opt status unchanged.");
            return;
        }
        if (!m_database.beginTransaction("set_opt")) {
            sessionLog("Failed to update opt state.");
            return;
        }
        // The record and the flag share one transaction, so the store can't show a changed opt
        // state without the record that reports it, or the reverse.
        if (!createOptEvent(optIn) || !m_database.setOptedOut(!optIn)) {
            m_database.rollbackTransaction("set_opt");
            sessionLog("Failed to update opt state.");
            return;
        }
        // Opting out ends the session without a close record, and a later close is refused. Opting
        // in doesn't open a session by itself.
        if (!optIn) m_isSessionOpen = false;
        m_database.releaseTransaction("set_opt");
        sessionLog(std::string("Application opted ") + (optIn ? "in" : "out"));
    });
}

// Reads the store directly on the calling thread, so the answer may not yet reflect a setOptIn
// still waiting for the main run loop.
bool TallySession::isOptedIn()
{
    return !m_database.isOptedOut();
}

void TallySession::tagEvent(const std::string& name)
{
    tagEvent(name, std::nullopt, std::nullopt);
}

void TallySession::tagEvent(const std::string& name, const AnalyticsAttributes& attributes)
{
    tagEvent(name, std::optional<AnalyticsAttributes>(attributes), std::nullopt);
}

void TallySession::tagEvent(const std::string& name, const std::optional<AnalyticsAttributes>& attributes,
    const std::optional<AnalyticsAttributes>& reportAttributes)
{
    // The sink is told at once on the calling thread, before the session is checked, so it also
    // receives events that tagEventNow then drops. Missing attributes reach it as an empty map.
    AnalyticsSink::shared()->record(AnalyticsClient::Tally, name, attributes.value_or(AnalyticsAttributes {}));
    onMain([this, name, attributes, reportAttributes] { tagEventNow(name, attributes, reportAttributes); });
}

void TallySession::tagEventNow(const std::string& name, const std::optional<AnalyticsAttributes>& attributes,
    const std::optional<AnalyticsAttributes>& reportAttributes)
{
    if (!m_isSessionOpen) {
        sessionLog("Cannot tag an event because the session is not open.");
        return;
    }
    if (name.empty()) {
        sessionLog("Event tagged without a name. Skipping.");
        return;
    }
    std::string record = "{" + textAttribute("dt", "e", true) + textAttribute("u", getRandomUUID())
        + textAttribute("au", m_applicationKey) + textAttribute("su", m_sessionUUID) + textAttribute("n", name)
        + numberAttribute("ct", seconds(getTimestamp())) + customDimensions();
    // A missing map leaves its key out altogether, while an empty one is written as "attrs":{}.
    if (attributes) record += ",\"attrs\":" + attributeObject(*attributes);
    if (reportAttributes) record += ",\"rattrs\":" + attributeObject(*reportAttributes);
    // The line break is part of the record: the store strings the blobs together as lines for the
    // upload.
    record += "}\n";
    if (!m_database.addEventWithBlobString(record)) {
        sessionLog("Failed to tag event.");
        return;
    }
    // Added only after the event is stored, so the flow doesn't name an event that has no record.
    addFlowEventWithName(name, "e");
    sessionLog("Tagged event: " + name);
}

// A screen gets no record of its own. It stays in memory until a flow record carries it as an item
// and the close record lists it under "fl".
void TallySession::tagScreen(const std::string& name)
{
    onMain([this, name] {
        if (!m_isSessionOpen) {
            sessionLog("Cannot tag a screen because the session is not open.");
            return;
        }
        addFlowEventWithName(name, "s");
        addScreenWithName(name);
        sessionLog("Tagged screen: " + name);
    });
}

// A new value shows up in records built from then on; those already stored keep the dimensions
// they were written with. Passing nothing clears the dimension.
void TallySession::setCustomDimension(int index, const std::optional<std::string>& value)
{
    onMain([this, index, value] {
        if (index < 0 || index > 3) {
            sessionLog("Only valid dimensions are 0 - 3");
            return;
        }
        if (!m_database.setCustomDimension(index, value)) sessionLog("Unable to set custom dimensions.");
    });
}

void TallySession::upload()
{
    onMain([this] { uploadNow(); });
}

void TallySession::uploadNow()
{
    // Without a service to send to, nothing is staged either: the records wait whole for the first upload
    // that has one.
    if (m_uploadAddress.empty()) return;
    if (m_uploader.isUploading()) {
        sessionLog("An upload is already in progress. Aborting.");
        return;
    }
    // Staging also succeeds when there is nothing new to stage, so the uploader is still started
    // with whatever the store already holds.
    if (!stageUpload()) return;
    m_uploader.uploaderThreadwithApplicationKey(m_applicationKey, m_database, m_uploadAddress);
}

bool TallySession::stageUpload()
{
    // The flow record, upload number, header and staging succeed or fail as one. After a rollback
    // the flow items are still in memory, and the next upload can write them again.
    if (!m_database.beginTransaction("stage_upload")) {
        sessionLog("Failed to start upload.");
        return false;
    }
    // The flow a close has just written stands for the items not yet staged: the same items twice would count
    // each event of the session twice.
    bool staged = m_unstagedFlowRecorded || saveApplicationFlowAndRemoveOnResume(false);
    // A header is added only when there is at least one line to put under it, so no upload number
    // is spent on an empty group.
    if (staged && m_database.unstagedEventCount() >= 1) {
        int64_t sequenceNumber = 0;
        int64_t rowId = 0;
        staged = m_database.incrementLastUploadNumber(&sequenceNumber)
            && m_database.addHeaderWithSequenceNumber(
                sequenceNumber, blobHeaderStringWithSequenceNumber(sequenceNumber), &rowId)
            && m_database.stageEventsForUpload(rowId);
    }
    if (!staged) {
        m_database.rollbackTransaction("stage_upload");
        sessionLog("Failed to start upload.");
        return false;
    }
    m_database.releaseTransaction("stage_upload");
    // Items move only after the release, since moving them earlier would list them as already sent
    // if the transaction were rolled back. Staged {"e":"a"} and unstaged {"s":"b"} become
    // {"e":"a"},{"s":"b"}, the form flowRecord puts between brackets.
    m_unstagedFlowRecorded = false;
    if (!m_unstagedFlowEvents.empty()) {
        if (!m_stagedFlowEvents.empty()) m_stagedFlowEvents += ",";
        m_stagedFlowEvents += m_unstagedFlowEvents;
        m_unstagedFlowEvents.clear();
    }
    return true;
}

// Names the application rather than a session, and needs no open session. The opt state is written
// as a bare JSON true or false.
bool TallySession::createOptEvent(bool optIn)
{
    const std::string record = "{" + textAttribute("dt", "o", true) + textAttribute("au", m_applicationKey)
        + ",\"optin\":" + (optIn ? "true" : "false") + numberAttribute("ct", seconds(getTimestamp())) + "}\n";
    return m_database.addEventWithBlobString(record);
}

// The argument is ignored, so closing and staging write the same record. Having no items counts as
// success, otherwise an idle session could not be staged. The items are left for stageUpload to
// move.
bool TallySession::saveApplicationFlowAndRemoveOnResume(bool)
{
    if (m_unstagedFlowEvents.empty()) return true;
    return m_database.addFlowEventWithBlobString(flowRecord());
}

void TallySession::addFlowEventWithName(const std::string& name, const char* type)
{
    if (!type) return;
    // A flow record written earlier doesn't contain this item, so the flag must drop for the next
    // staging to write one that does.
    m_unstagedFlowRecorded = false;
    if (!m_unstagedFlowEvents.empty()) m_unstagedFlowEvents += ",";
    // The type serves as the key, "e" for an event and "s" for a screen, so the item for a screen
    // called Home is {"s":"Home"}.
    m_unstagedFlowEvents += "{" + textAttribute(type, name, true) + "}";
}

// Keeps visiting order and repeats: Home, Map and Home again give three entries. Staging doesn't
// clear the list, so the close record covers the whole session.
void TallySession::addScreenWithName(const std::string& name)
{
    if (!m_screens.empty()) m_screens += ",";
    m_screens += quoted(name);
}

// Unset dimensions are left out rather than written as null. With "x" in 0 and "y" in 2 the result
// is ,"c0":"x","c2":"y", whose leading comma means it must follow another attribute.
std::string TallySession::customDimensions()
{
    std::string fragment;
    for (int index = 0; index <= 3; ++index)
        if (std::optional<std::string> value = m_database.customDimension(index))
            fragment += "," + quoted(fnd::format("c%i", index)) + ":" + quoted(*value);
    return fragment;
}

// Here the session's own identifier stands under "u"; event and close records refer back to it as
// "su". The time is the stored session start, which close and flow records repeat as "ss".
std::string TallySession::openRecord(int64_t sessionNumber)
{
    return "{" + textAttribute("dt", "s", true) + textAttribute("u", m_sessionUUID)
        + numberAttribute("ct", seconds(m_lastSessionStartTimestamp)) + numberAttribute("nth", sessionNumber)
        + customDimensions() + "}\n";
}

std::string TallySession::closeRecord()
{
    const double closeTime = m_sessionCloseTime ? m_sessionCloseTime->timeIntervalSince1970() : getTimestamp();
    std::string record = "{" + textAttribute("dt", "c", true) + textAttribute("su", m_sessionUUID)
        + textAttribute("u", getRandomUUID()) + numberAttribute("ss", seconds(m_lastSessionStartTimestamp))
        + numberAttribute("cta", seconds(m_sessionActiveDuration)) + numberAttribute("ct", seconds(closeTime));
    // The difference is truncated after subtracting, so it may not match the two written times:
    // 100.9 to 102.1 gives 1, though "ss" is 100 and "ct" is 102.
    const int64_t length = seconds(closeTime - m_lastSessionStartTimestamp);
    // Outside this range the key is left out, which covers sessions shorter than a second and a
    // clock set back between start and close.
    if (length >= 1 && length <= 399999) record += numberAttribute("ctl", length);
    record += ",\"fl\":[" + m_screens + "]" + customDimensions() + "}\n";
    return record;
}

// "nw" takes the items not yet staged and "od" those staged earlier in the same session. Both
// strings are already escaped, comma-separated JSON objects, so they go in without quoting.
std::string TallySession::flowRecord()
{
    return "{" + textAttribute("dt", "f", true) + textAttribute("u", getRandomUUID())
        + numberAttribute("ss", seconds(m_lastSessionStartTimestamp)) + ",\"nw\":[" + m_unstagedFlowEvents + "]"
        + ",\"od\":[" + m_stagedFlowEvents + "]}\n";
}

std::string TallySession::blobHeaderStringWithSequenceNumber(int64_t sequenceNumber)
{
    const std::string deviceId = uniqueDeviceIdentifier();
    const std::vector<std::string> languages = fnd::Locale::preferredLanguages();
    const std::string country = fnd::Locale::countryCode();
    ui::Device& device = ui::Device::currentDevice();
    std::string attrs = "{" + textAttribute("dt", "a", true) + textAttribute("iu", installationId())
        + textAttribute("au", m_applicationKey)
        + textAttribute("av", fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString())
        + textAttribute("lv", "iOS_2.5") + textAttribute("du", deviceId) + textAttribute("udid", hashString(deviceId))
        + textAttribute("dp", device.model()) + textAttribute("dov", sys::systemVersion())
        + textAttribute("dmo", sys::machine()) + numberAttribute("dmem", availableMemory())
        + textAttribute("dll", fnd::Locale::displayNameForLanguage(languages.empty() ? "" : languages[0], "en_US"))
        + textAttribute("dlc", fnd::Locale::displayNameForCountry(country, "en_US")) + textAttribute("dc", country)
        + "}";
    // "seq" is formatted by hand because it opens the object and numberAttribute would put a comma
    // before it. "pa" is the creation time of the database file, or 0 when that can't be read.
    return fnd::format("{\"seq\":%lld", static_cast<long long>(sequenceNumber))
        + numberAttribute("pa", seconds(m_database.createdTimestamp())) + textAttribute("dt", "h")
        + textAttribute("u", getRandomUUID()) + ",\"attrs\":" + attrs + "}\n";
}

std::string TallySession::escapeString(const std::string& text)
{
    // Ill-formed UTF-8 would make the whole line unreadable as JSON; each bad sequence becomes U+FFFD.
    const std::string valid = fnd::isValidUtf8(text) ? text : fnd::toUtf8(fnd::toUtf16(text));
    std::string escaped;
    escaped.reserve(valid.size() + 8);
    for (const char c : valid) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\b':
            escaped += "\\b";
            break;
        case '\f':
            escaped += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                escaped += fnd::format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                escaped += c;
        }
    }
    return escaped;
}

// Gives 40 lower-case digits, or an empty text when hashing throws, so that the header can still
// be built.
std::string TallySession::hashString(const std::string& text)
{
    try {
        std::string hex;
        for (uint8_t byte : sys::sha1(text.data(), text.size())) hex += fnd::format("%02x", byte);
        return hex;
    } catch (const std::exception&) {
        return "";
    }
}

// The user defaults win over the store, and a new random identifier is made only when neither has
// one. The result is written back each time, so an identifier taken from the store or newly made
// is found first on the next call.
std::string TallySession::installationId()
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    std::optional<std::string> id = defaults.stringForKey(kInstallIdKey);
    if (!id) id = m_database.installId();
    if (!id) id = getRandomUUID();
    defaults.setObject(fnd::Value(*id), kInstallIdKey);
    defaults.synchronize();
    return *id;
}

std::string TallySession::uniqueDeviceIdentifier()
{
    // The digest as the rest of the system writes device ids: upper-case hexadecimal.
    const std::string address = macAddress();
    std::string hex;
    for (uint8_t byte : sys::md5(address.data(), address.size())) hex += fnd::format("%02X", byte);
    return hex;
}

int64_t TallySession::availableMemory()
{
    const std::optional<uint64_t> free = sys::freeMemory();
    // The largest signed 32-bit value stands in when the free memory is unknown or too large for
    // the signed result.
    if (!free || *free > static_cast<uint64_t>(INT64_MAX)) return 2147483647;
    return static_cast<int64_t>(*free);
}

std::optional<std::string> TallySession::modelSizeString()
{
    const uint64_t total
        = sys::volumeSize(fnd::AppHome::documentsPath()).value_or(0) + sys::volumeSize("/usr").value_or(0);
    // Shifting by 30 gives whole units of 2^30 bytes, and the loop picks the first power of two
    // strictly above them. So 29 gives "32GB", exactly 32 gives "64GB", and 256 or more gives
    // nothing. A volume that can't be read counts as 0.
    const uint64_t gigabytes = total >> 30;
    for (uint64_t size = 1; size <= 256; size *= 2)
        if (size > gigabytes) return fnd::format("%lluGB", static_cast<unsigned long long>(size));
    return std::nullopt;
}

double TallySession::getTimestamp()
{
    return fnd::Date::now().timeIntervalSince1970();
}

std::string TallySession::getRandomUUID()
{
    return fnd::UUID::random().uuidString();
}

} // namespace lumentra
