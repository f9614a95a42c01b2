/*
 * Keeps a usage session in memory and on disk, and carries it from one run of the program to the
 * next. Starting a session fixes the key that names the files, turns an archive left by the last
 * run into a saved record marked crashed, and archives a fresh session. Recording changes fields
 * under the session's mutex, then either archives on the calling thread or hands the session to
 * the writer; both ways take a snapshot under the mutex and encode it outside. Ending moves the
 * session's binary record to the saved list and removes its archive for good. The key has to be
 * set before a path is asked for, since the file names hold its hash.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Bundle.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/Operation.h"
#include "foundation/OperationQueue.h"
#include "foundation/Thread.h"
#include "foundation/TimeZone.h"
#include "foundation/UnreadableFile.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconProtocolData.h"
#include "telemetry/beacon/BeaconSession.h"
#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

// The counter that numbers the logged errors; recordError stores the number drawn as the first of
// an error's five values.
constexpr int64_t kErrorCounter = 1;
constexpr double kPageViewSpacingSeconds = 0.3;
constexpr const char* kFailureReasonKey = "NSLocalizedFailureReason";

// The class's own state: the current session and the key that names the files.
std::mutex classMutex;
// Guarded by classMutex. The class holds a reference here, so a session stays alive while it is
// current even when its maker has let go of it.
std::shared_ptr<BeaconSession> currentSessionInstance;
std::string filesApiKey;
// Atomic, so that trim can read it while it holds only savedMutex.
std::atomic<int32_t> maxSavedSessions { BeaconSession::kDefaultMaxSessions };
// Guarded by classMutex and shared by all sessions: a page view in a new session is still held
// against the last one counted in the former session.
std::optional<fnd::Date> lastPageViewTime;

// Every read and write of the saved-sessions file.
std::mutex savedMutex;
// Every write and removal of the current-session file.
std::mutex currentFileMutex;
// The first-start file.
std::mutex initialTimestampMutex;

// Copies the key and lets classMutex go at once. Callers may hold savedMutex, currentFileMutex or
// initialTimestampMutex here, so the order is a file's mutex first, then classMutex; code that
// holds classMutex must not take one of those three.
std::string fileKey()
{
    std::lock_guard lock(classMutex);
    return filesApiKey;
}

// The dotted name, or the older one when a file of that name exists.
std::string pathFor(const std::string& dotted, const std::string& older)
{
    const std::string folder = BeaconSession::filePathDirectory();
    std::error_code error;
    // Looked up on each call, so an older file stays in use for as long as it exists and is never
    // left beside a dotted twin. With the error code the check does not throw; a check that fails
    // counts as no file and gives the dotted name.
    if (std::filesystem::exists(folder + "/" + older, error)) return folder + "/" + older;
    return folder + "/" + dotted;
}

// Makes the folder, writes the bytes, then sets the backup mark. The mark comes last because
// before the first write there is no file to carry it. False means that nothing was written, and
// then no mark is set either.
bool writeMarked(const std::string& path, const fnd::Data& bytes)
{
    fnd::FileManager::defaultManager().createDirectoryAtPath(
        std::filesystem::path(path).parent_path().string(), fnd::Intermediates::Yes);
    if (!fnd::writeFileAtomically(path, bytes)) return false;
    BeaconUtil::addSkipBackupAttributeToItemAtURL(path);
    return true;
}

// The caller holds savedMutex. The whole list is written anew each time; when no archive can be
// made of it, the file stays as it was.
void writeSavedLocked(const std::vector<fnd::Data>& records)
{
    fnd::Array items;
    items.reserve(records.size());
    for (const fnd::Data& record : records) items.push_back(fnd::Value::data(record));
    std::optional<fnd::Data> archive = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::Value::array(items));
    if (archive) writeMarked(BeaconSession::sessionsFilePath(), *archive);
}

// The caller holds savedMutex. A missing file is the normal state before the first session is
// saved and gives an empty list, without the handling of a damaged one.
std::vector<fnd::Data> readSavedLocked()
{
    const std::string path = BeaconSession::sessionsFilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return {};
    std::optional<fnd::Value> root = fnd::KeyedUnarchiver::unarchiveObjectWithFile(path);
    std::vector<fnd::Data> records;
    bool damaged = !root || !root->isArray();
    if (!damaged) {
        for (const fnd::Value& item : root->asArray()) {
            // One item that is not data condemns the whole file: the records read before it are
            // not returned, and the file is set aside below.
            if (!item.isData()) {
                damaged = true;
                break;
            }
            records.push_back(item.asData());
        }
    }
    if (damaged) {
        // Kept for whoever wants to look at it (an earlier one too); the list starts again so that new sessions are
        // not lost with it. The reader is not troubled with the analytics' own cache.
        fnd::setAsideUnreadableFile(path, fnd::SetAside::Quietly);
        return {};
    }
    return records;
}

// The oldest records stand at the front, so the front is what goes. With a maximum of 50 and 52
// records, two are removed, those at index 0 and 1. A negative maximum counts as 0 and empties the
// list.
void trim(std::vector<fnd::Data>& records)
{
    const auto maximum = static_cast<size_t>(std::max(0, maxSavedSessions.load()));
    if (records.size() <= maximum) return;
    BeaconUtil::debugLog("BeaconAnalytics: Max sessions allowed[%d] exceeded", static_cast<int>(maximum));
    const size_t removing = records.size() - maximum;
    BeaconUtil::debugLog("BeaconAnalytics: Removing [%d] sessions from saved sessions", static_cast<int>(removing));
    records.erase(records.begin(), records.begin() + static_cast<ptrdiff_t>(removing));
}

// The text a caught exception is recorded with: "name: reason".
std::string exceptionText(std::exception_ptr exception)
{
    if (!exception) return "nil";
    try {
        // The type of a stored exception can only be learnt by throwing it again. The handlers are
        // tried from the top: the foundation's own type, which has a name and a reason, then the
        // standard one, then whatever else was thrown.
        std::rethrow_exception(exception);
    } catch (const fnd::Exception& e) {
        return e.name() + ": " + e.reason();
    } catch (const std::exception& e) {
        return std::string("std::exception: ") + e.what();
    } catch (...) {
        return "unknown: ";
    }
}

// The text an error object is recorded with: "localized description: localized failure reason".
std::string errorText(const std::optional<fnd::Error>& error)
{
    if (!error) return "nil";
    const fnd::Value reason = error->userInfo().get(kFailureReasonKey);
    return error->localizedDescription() + ": " + (reason.isString() ? reason.asString() : std::string("nil"));
}

// Sets `damaged` on an item that is not data and never clears it, so that one flag can serve
// several logs and be looked at once after the last.
std::vector<fnd::Data> decodeImpressions(fnd::KeyedUnarchiver& coder, const char* key, bool& damaged)
{
    std::vector<fnd::Data> log;
    fnd::Value items = coder.decodeObjectOfType(key, fnd::ValueType::Array);
    for (const fnd::Value& item : items.asArray()) {
        if (!item.isData()) {
            damaged = true;
            break;
        }
        // The type is checked before the limit: items past the thousandth are dropped, but a wrong
        // one among them still marks the log as damaged.
        if (log.size() < static_cast<size_t>(BeaconSession::kMaxAdImpressions)) log.push_back(item.asData());
    }
    return log;
}

fnd::Value encodeImpressions(const std::vector<fnd::Data>& log)
{
    fnd::Array items;
    items.reserve(log.size());
    for (const fnd::Data& impression : log) items.push_back(fnd::Value::data(impression));
    return fnd::Value::array(std::move(items));
}

// Writes the number of impressions in 16 bits, then their bytes back to back. No length stands
// before each, so a reader has to find the end of one impression from its own bytes.
void appendImpressions(const std::vector<fnd::Data>& log, fnd::Data& data)
{
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(log.size()), data);
    for (const fnd::Data& impression : log) data.insert(data.end(), impression.begin(), impression.end());
}

} // namespace

// Writes the archives of events and user attributes off the recording thread, at most one every
// kCoalescedWriteSeconds, so that recording never waits for the disk and a killed run loses at most that span.
// The writes run one after another on a serial operation queue, whose thread is there only while a write waits for
// its time or runs. Stopping the program's background work (BackgroundWork::finish at the end of a run) cancels the
// write that waits: it writes at once instead of at the end of its span, so that nothing recorded is lost.
class BeaconSessionWriter {
public:
    static BeaconSessionWriter& shared()
    {
        // Never destroyed: a write may still run when the program ends.
        static auto* writer = new BeaconSessionWriter();
        return *writer;
    }

    // `soon`: at once, not at the end of the span since the last write (a pause or resume, which the main thread
    // must not wait for).
    void schedule(const std::shared_ptr<BeaconSession>& session, bool soon)
    {
        std::lock_guard lock(m_mutex);
        // Held weakly, so that a waiting write does not keep a session alive; when the session is
        // gone, run finds nothing to write and ends.
        m_pending = session;
        // Once asked for, haste stays until run clears it: an ordinary recording that follows a
        // pause does not put the pause's write back to the end of the span.
        m_soon = m_soon || soon;
        // A write that has not taken what is pending yet takes this too.
        if (!m_waiting) {
            m_waiting = std::make_shared<Write>(*this);
            m_queue.addOperation(m_waiting);
        }
        // Needed for a write that is already waiting: it tests its condition again and sees that
        // it is now wanted soon.
        m_wake.notify_all();
    }

    // Writes what is pending now, after the write that may be under way, so that the archive on disk holds
    // everything recorded before the call.
    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_writing; });
        std::shared_ptr<BeaconSession> session = m_pending.lock();
        // An empty weak pointer counts as expired, which is one of the conditions that end the
        // wait in run.
        m_pending.reset();
        // The write waiting for its span has nothing left to write: it ends now.
        m_wake.notify_all();
        // The time of the last write is not moved here, so the span goes on counting from the last
        // write made by run.
        if (session) writeAlone(lock, *session);
    }

private:
    // One coalesced write: waits for the end of the span (or a write wanted soon), then writes what is pending
    // then. Cancelling it never drops what it would write: it writes at once, even when it had not started yet.
    class Write final : public fnd::Operation {
    public:
        explicit Write(BeaconSessionWriter& writer)
            : m_writer(writer)
        {
        }
        // Not the base's: a cancelled operation that has not started would never run.
        void cancel() override
        {
            std::lock_guard lock(m_writer.m_mutex);
            // Kept as a flag because the operation may not have started: run tests it before it
            // first waits, and so goes straight to writing.
            m_hurried = true;
            m_writer.m_wake.notify_all();
        }
        // Under the writer's mutex.
        bool hurried() const { return m_hurried; }

    private:
        void main() override { m_writer.run(*this); }
        BeaconSessionWriter& m_writer;
        bool m_hurried = false; // under the writer's mutex
    };

    BeaconSessionWriter()
        : m_queue("beacon session writer", 1)
    {
    }

    static void write(BeaconSession& session)
    {
        std::shared_ptr<BeaconSession> snapshot;
        {
            std::lock_guard lock(session.m_mutex);
            // The flag is off when saveToDisk has archived the session since the write was asked
            // for. An error recorded right after an event does this, and the waiting write then
            // costs no disk access.
            if (!session.m_writePending) return;
            // Cleared under the same lock that takes the snapshot: a change made after the lock is
            // let go sets the flag again and asks for another write, so none falls between the
            // two.
            session.m_writePending = false;
            snapshot = session.snapshotLocked();
        }
        if (std::optional<fnd::Data> archive = BeaconSession::encode(snapshot)) session.writeArchive(*archive);
    }

    void run(const Write& operation)
    {
        // Say the last write ended at 10 s. An event at 12 s waits until 15 s, one at 13 s joins
        // it, and both are written at 15 s. An event at 20 s finds the span over and is written
        // without waiting.
        std::unique_lock lock(m_mutex);
        // Another recording meanwhile only joins this write; a write wanted soon cuts the span short.
        m_wake.wait_until(lock, m_lastWrite + std::chrono::duration<double>(BeaconSession::kCoalescedWriteSeconds),
            [&] { return m_soon || m_pending.expired() || operation.hurried(); });
        // From here on a new recording queues a write of its own. If this write still takes that
        // recording's session after the wait below, the later write finds nothing pending and
        // ends.
        if (m_waiting.get() == &operation) m_waiting.reset();
        // Used up by this write; left on, it would cut the next span short as well.
        m_soon = false;
        // A flush may be writing: the newer archive goes after it.
        m_idle.wait(lock, [this] { return !m_writing; });
        std::shared_ptr<BeaconSession> session = m_pending.lock();
        // Emptied in the same hold of the lock that took the session, so that what is recorded
        // during the write is pending anew for the next one.
        m_pending.reset();
        if (!session) return;
        writeAlone(lock, *session);
        // Taken after the write, so the span counts from its end: a slow disk does not bring the
        // next write straight behind this one.
        m_lastWrite = std::chrono::steady_clock::now();
    }

    // Writes the session with m_mutex let go meanwhile, as the one write under way.
    void writeAlone(std::unique_lock<std::mutex>& lock, BeaconSession& session)
    {
        // Set before the lock is let go, so that a flush and a queued write never write side by
        // side and an older archive cannot land on top of a newer one. The lock must be free
        // during the write, since recording threads take it in schedule.
        m_writing = true;
        lock.unlock();
        write(session);
        lock.lock();
        m_writing = false;
        // A flush and a queued write may both be waiting. Each tests m_writing again under the
        // lock, so when the first of them starts to write, the other goes back to waiting.
        m_idle.notify_all();
    }

    // Guards the writer's state below and the m_hurried of each operation. It is never held
    // together with a session's mutex: scheduleCoalescedWrite lets go of the one before it takes
    // the other, and writeAlone does the same the other way round.
    std::mutex m_mutex;
    // Signalled when a reason to cut the span short may have arisen; m_idle is signalled when the
    // write under way has ended.
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::weak_ptr<BeaconSession> m_pending;
    bool m_writing = false;
    bool m_soon = false;
    // Starts at the clock's epoch, so that the first write has no earlier one to keep its distance
    // from, once the clock reads more than the span.
    std::chrono::steady_clock::time_point m_lastWrite {};
    // The write queued that has not taken what is pending yet.
    std::shared_ptr<Write> m_waiting;
    fnd::OperationQueue m_queue;
};

std::string BeaconSession::getAgentVersion()
{
    // Part of the names of the saved, current and sent files: with another number here, files
    // written under this one are no longer found.
    return "75";
}

std::string BeaconSession::filePathDirectory()
{
    return fnd::AppHome::cachesPath();
}

std::string BeaconSession::apiKeyHash(const std::string& apiKey)
{
    uint32_t hash = 2166136261u;
    // The bytes are taken as unsigned. A signed char above 0x7F would be extended with ones and
    // flip the upper bits of the hash, and so give a key with such bytes other file names.
    for (unsigned char byte : apiKey) {
        hash ^= byte;
        hash *= 16777619u;
    }
    // The key "a" hashes to 0xE40C292C, which as a signed number is -468965076; the minus sign
    // becomes part of the file name.
    return std::to_string(static_cast<int32_t>(hash));
}

std::string BeaconSession::sessionsFilePath()
{
    // For the key "a" this gives ".beaconStored-468965076_75.archive", or the same without the
    // leading dot when a file of that name is there.
    const std::string name = "beaconStored" + apiKeyHash(fileKey()) + "_" + getAgentVersion() + ".archive";
    return pathFor("." + name, name);
}

std::string BeaconSession::currentSessionFilePath()
{
    const std::string name = "beaconCurrent" + apiKeyHash(fileKey()) + "_" + getAgentVersion() + ".archive";
    return pathFor("." + name, name);
}

std::string BeaconSession::sessionSentFilePath()
{
    const std::string name = "beaconSent" + apiKeyHash(fileKey()) + "_" + getAgentVersion() + ".archive";
    return pathFor("." + name, name);
}

std::string BeaconSession::initialTimestampFilePath()
{
    // Holds no agent version, unlike the session files, so the date of the first start outlives a
    // change of that number.
    const std::string name = "initialTimestamp" + apiKeyHash(fileKey()) + ".archive";
    return pathFor("." + name, name);
}

std::string BeaconSession::adStateCallbacksFilePath()
{
    const std::string name = "beaconAdStateCallbacks" + apiKeyHash(fileKey()) + ".archive";
    return pathFor("." + name, name);
}

double BeaconSession::reduceLocationPrecision(double value)
{
    // The cast cuts towards zero and does not round: 52.37891 becomes 52378.91, then 52378, then
    // 52.378, while -0.1279 becomes -0.127. Three decimals of a degree of latitude are about a
    // hundred metres.
    return static_cast<double>(static_cast<int64_t>(value * 1000)) / 1000;
}

void BeaconSession::registerArchiveClass()
{
    static std::once_flag once;
    // Run once however many callers there are: the constructor, createActiveBeaconSession and
    // initialTimestamp all come here, so that no archive is read or made before the classes are
    // known. The event class is registered too because a session's archive holds events.
    std::call_once(once, [] {
        BeaconEvent::registerArchiveClass();
        fnd::KeyedUnarchiver::registerClass("BeaconSession", [](fnd::KeyedUnarchiver& coder) {
            // Made with the private constructor, which reads neither the clock nor the locale and
            // time zone: these must come from the archive, as they were when the session ran. A
            // null pointer returned from here on refuses the archive as a whole.
            std::shared_ptr<BeaconSession> session(new BeaconSession());
            session->m_serializationVersion = coder.decodeInt32("serializationVersion");
            // Versions 0 and 1 are read. A higher one comes from a layout this code does not know,
            // and is refused before any other field is looked at.
            if (session->m_serializationVersion > 1) return std::shared_ptr<fnd::Coding>();
            // Gives nothing for a date that is missing or of another type, which is how an end, a
            // pause or an age that was not set comes back.
            auto date = [&](const char* key) -> std::optional<fnd::Date> {
                fnd::Value value = coder.decodeObjectOfType(key, fnd::ValueType::Date);
                if (!value.isDate()) return std::nullopt;
                return fnd::Date { value.asDate() };
            };
            auto text = [&](const char* key) {
                fnd::Value value = coder.decodeObjectOfType(key, fnd::ValueType::String);
                return value.isString() ? std::optional<std::string>(value.asString()) : std::nullopt;
            };
            // The one date a session cannot do without: its length and the times of its events are
            // reckoned from it.
            std::optional<fnd::Date> start = date("startTime");
            if (!start) return std::shared_ptr<fnd::Coding>();
            session->m_startTime = *start;
            session->m_endTime = date("endTime");
            session->m_pauseTime = date("pauseTime");
            session->m_totalPauseIntervalMillis = coder.decodeInt64("pauseIntervalMillis");
            fnd::Value counts = coder.decodeObjectOfType("eventCounts", fnd::ValueType::Dictionary);
            for (const auto& [name, count] : counts.asDictionary()) {
                // A bad count refuses the session instead of being skipped, so that a report never
                // holds only part of the events as if it were all of them.
                if (!count.isNumber()) return std::shared_ptr<fnd::Coding>();
                session->m_eventCounts[name] = count.asInt();
            }
            fnd::Value log = coder.decodeObjectOfType("eventLog", fnd::ValueType::Array);
            for (const fnd::Value& entry : log.asArray()) {
                std::shared_ptr<BeaconEvent> event = fnd::codedObject<BeaconEvent>(entry);
                if (!event) return std::shared_ptr<fnd::Coding>();
                session->m_eventLog.push_back(event);
            }
            session->m_eventLogComplete = coder.decodeBool("eventLogComplete");
            fnd::Value errors = coder.decodeObjectOfType("errors", fnd::ValueType::Array);
            for (const fnd::Value& entry : errors.asArray()) {
                // The five values are the number, date, id, message and exception text; dataLocked
                // reads positions 0 to 4 of each error.
                if (!entry.isArray() || entry.count() != 5) return std::shared_ptr<fnd::Coding>();
                session->m_errors.push_back(entry);
            }
            session->m_totalErrorCount = coder.decodeInt32("totalErrorCount");
            bool damaged = false;
            session->m_adLog = decodeImpressions(coder, "adLog", damaged);
            session->m_appSpotAdLog = decodeImpressions(coder, "appSpotAdLog", damaged);
            if (damaged) return std::shared_ptr<fnd::Coding>();
            session->m_latitude = coder.decodeDouble("latitude");
            session->m_longitude = coder.decodeDouble("longitude");
            session->m_accuracy = coder.decodeFloat("accuracy");
            session->m_crashed = coder.decodeBool("crashed");
            session->m_apiKey = text("apiKey").value_or("");
            session->m_appVersion = text("appVersion").value_or("");
            session->m_userID = text("userID");
            session->m_pageViewCount = coder.decodeInt32("pageViewCount");
            session->m_locale = text("locale").value_or("");
            session->m_timeZone = text("timeZone").value_or("");
            session->m_internetAvailable = coder.decodeBool("internetAvailable");
            session->m_age = date("age");
            session->m_gender = coder.decodeInt32("gender");
            // Asked after the last read: when the coder reports a failure there is no session at
            // all, not one in which default values stand for what could not be read.
            if (coder.failed()) return std::shared_ptr<fnd::Coding>();
            return std::shared_ptr<fnd::Coding>(std::move(session));
        });
    });
}

// The keys must stay the same as those read in registerArchiveClass. Dates that are not set are
// left out. The settings for event logging and for reports on close and on pause are not archived,
// so a session read back has their defaults.
void BeaconSession::encodeWithCoder(fnd::KeyedArchiver& coder) const
{
    coder.encodeInt32(m_serializationVersion, "serializationVersion");
    coder.encodeObject(fnd::Value::date(m_startTime.secondsSinceReferenceDate), "startTime");
    if (m_endTime) coder.encodeObject(fnd::Value::date(m_endTime->secondsSinceReferenceDate), "endTime");
    if (m_pauseTime) coder.encodeObject(fnd::Value::date(m_pauseTime->secondsSinceReferenceDate), "pauseTime");
    coder.encodeInt64(m_totalPauseIntervalMillis, "pauseIntervalMillis");
    fnd::Dictionary counts;
    for (const auto& [name, count] : m_eventCounts) counts[name] = fnd::Value::integer(count);
    coder.encodeObject(fnd::Value::dictionary(std::move(counts)), "eventCounts");
    fnd::Array log;
    for (const auto& event : m_eventLog) log.push_back(fnd::Value::object(std::make_shared<BeaconEvent>(*event)));
    coder.encodeObject(fnd::Value::array(std::move(log)), "eventLog");
    coder.encodeBool(m_eventLogComplete, "eventLogComplete");
    coder.encodeObject(fnd::Value::array(m_errors), "errors");
    coder.encodeInt32(m_totalErrorCount, "totalErrorCount");
    coder.encodeObject(encodeImpressions(m_adLog), "adLog");
    coder.encodeObject(encodeImpressions(m_appSpotAdLog), "appSpotAdLog");
    coder.encodeDouble(m_latitude, "latitude");
    coder.encodeDouble(m_longitude, "longitude");
    coder.encodeFloat(m_accuracy, "accuracy");
    coder.encodeBool(m_crashed, "crashed");
    coder.encodeObject(fnd::Value(m_apiKey), "apiKey");
    coder.encodeObject(fnd::Value(m_appVersion), "appVersion");
    coder.encodeObject(m_userID ? fnd::Value(*m_userID) : fnd::Value(), "userID");
    coder.encodeInt32(m_pageViewCount, "pageViewCount");
    coder.encodeObject(fnd::Value(m_locale), "locale");
    coder.encodeObject(fnd::Value(m_timeZone), "timeZone");
    coder.encodeBool(m_internetAvailable.load(), "internetAvailable");
    if (m_age) coder.encodeObject(fnd::Value::date(m_age->secondsSinceReferenceDate), "age");
    coder.encodeInt32(m_gender, "gender");
}

std::shared_ptr<BeaconSession> BeaconSession::snapshotLocked()
{
    // Set on the session itself as well as on the copy. A new session holds 0 until its first
    // snapshot, which create takes at once; from then on its binary record, whose first field this
    // is, begins with 1.
    m_serializationVersion = 1;
    // A copy of the fields, events included (a timed event may still end), taken under the mutex; the archive is
    // made of it outside, so that recording never waits for the encoding of a long event log.
    std::shared_ptr<BeaconSession> snapshot(new BeaconSession());
    snapshot->m_serializationVersion = m_serializationVersion;
    snapshot->m_startTime = m_startTime;
    snapshot->m_endTime = m_endTime;
    snapshot->m_pauseTime = m_pauseTime;
    snapshot->m_totalPauseIntervalMillis = m_totalPauseIntervalMillis;
    snapshot->m_latitude = m_latitude;
    snapshot->m_longitude = m_longitude;
    snapshot->m_accuracy = m_accuracy;
    snapshot->m_crashed = m_crashed;
    snapshot->m_apiKey = m_apiKey;
    snapshot->m_appVersion = m_appVersion;
    snapshot->m_userID = m_userID;
    snapshot->m_eventCounts = m_eventCounts;
    snapshot->m_eventLog.reserve(m_eventLog.size());
    for (const auto& event : m_eventLog) snapshot->m_eventLog.push_back(std::make_shared<BeaconEvent>(*event));
    snapshot->m_eventLogComplete = m_eventLogComplete;
    snapshot->m_errors = m_errors;
    snapshot->m_totalErrorCount = m_totalErrorCount;
    snapshot->m_adLog = m_adLog;
    snapshot->m_appSpotAdLog = m_appSpotAdLog;
    snapshot->m_pageViewCount = m_pageViewCount;
    snapshot->m_locale = m_locale;
    snapshot->m_timeZone = m_timeZone;
    snapshot->m_internetAvailable = m_internetAvailable.load();
    snapshot->m_gender = m_gender;
    snapshot->m_age = m_age;
    // The write flags and the three logging and report settings are not copied. The snapshot only
    // serves to be encoded; writeArchive is called on the session itself, whose m_leftFile decides
    // whether the file may still be written.
    return snapshot;
}

std::optional<fnd::Data> BeaconSession::encode(const std::shared_ptr<BeaconSession>& snapshot)
{
    return fnd::KeyedArchiver::archivedDataWithRootObject(fnd::Value::object(snapshot));
}

void BeaconSession::writeArchive(const fnd::Data& archive)
{
    std::lock_guard lock(currentFileMutex);
    // Tested under the mutex that saveSession holds when it sets the flag and removes the file. A
    // write is therefore either finished before the removal or dropped. Without this a late write
    // would bring the file back, and the next start would report a session that ended properly as
    // crashed.
    if (m_leftFile) return;
    writeMarked(currentSessionFilePath(), archive);
}

void BeaconSession::saveToDisk()
{
    std::shared_ptr<BeaconSession> snapshot;
    {
        std::lock_guard lock(m_mutex);
        // This archive holds everything recorded so far, so a coalesced write still waiting has
        // nothing to add; it sees the flag off and skips the disk.
        m_writePending = false;
        snapshot = snapshotLocked();
    }
    if (std::optional<fnd::Data> archive = encode(snapshot)) writeArchive(*archive);
}

void BeaconSession::scheduleCoalescedWrite(bool soon)
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the writer is told, since the write looks at this flag and does nothing when
        // it is off.
        m_writePending = true;
    }
    // The session has to be owned by a shared_ptr, as the ones from create are; one on the stack
    // cannot be scheduled.
    auto self = std::static_pointer_cast<BeaconSession>(shared_from_this());
    BeaconSessionWriter::shared().schedule(self, soon);
}

void BeaconSession::flushPendingWritesForTesting()
{
    BeaconSessionWriter::shared().flush();
}

std::shared_ptr<BeaconSession> BeaconSession::createActiveBeaconSession(
    const std::string& apiKey, const std::optional<std::string>& appVersion)
{
    registerArchiveClass();
    {
        std::lock_guard lock(classMutex);
        // Has to come before the first path is built: the path just below, and those of every file
        // used from now on, are made from this key.
        filesApiKey = apiKey;
    }
    const std::string currentPath = currentSessionFilePath();
    std::error_code error;
    if (std::filesystem::exists(currentPath, error)) {
        std::optional<fnd::Value> root = fnd::KeyedUnarchiver::unarchiveObjectWithFile(currentPath);
        std::shared_ptr<BeaconSession> former = root ? fnd::codedObject<BeaconSession>(*root) : nullptr;
        if (former) {
            // Set without the session's mutex because no other thread can know this session yet.
            // It must be set before the session is saved below, so that the change belongs to the
            // session being reported.
            former->m_crashed = true;
            // Saved before its file is removed, so that a run stopped between the two steps still
            // has the session on disk.
            addToSavedSessions(*former);
            BeaconUtil::debugLog("BeaconAnalytics: Add crashed former session");
        } else {
            fnd::logf(fnd::LogLevel::Warning, "Beacon: unreadable current session %s deleted", currentPath.c_str());
        }
        std::lock_guard lock(currentFileMutex);
        // Removed for a readable and an unreadable file alike, and before create below archives
        // the new session under the same path.
        std::filesystem::remove(currentPath, error);
    }
    std::string version = appVersion.value_or("");
    if (!appVersion) {
        // Asked only when the caller gave no version; an empty text from the caller is kept as it
        // is. If the bundle has no text for it either, the version stays empty.
        fnd::Value bundleVersion = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
        if (bundleVersion.isString()) version = bundleVersion.asString();
    }
    std::shared_ptr<BeaconSession> session = create(apiKey, version);
    setCurrentSession(session);
    BeaconUtil::debugLog("BeaconAnalytics: Created active session with API[%s]", apiKey.c_str());
    return session;
}

std::shared_ptr<BeaconSession> BeaconSession::currentSession()
{
    std::lock_guard lock(classMutex);
    return currentSessionInstance;
}

void BeaconSession::setCurrentSession(std::shared_ptr<BeaconSession> session)
{
    // Declared outside the lock, so that the former session is released, and its destructor
    // possibly run, only after classMutex is free.
    std::shared_ptr<BeaconSession> old;
    {
        std::lock_guard lock(classMutex);
        old = std::exchange(currentSessionInstance, std::move(session));
    }
}

void BeaconSession::resetForTesting()
{
    std::lock_guard lock(classMutex);
    currentSessionInstance.reset();
    filesApiKey.clear();
    maxSavedSessions = kDefaultMaxSessions;
    lastPageViewTime.reset();
}

std::vector<fnd::Data> BeaconSession::savedSessions()
{
    std::lock_guard lock(savedMutex);
    return readSavedLocked();
}

void BeaconSession::setSavedSessions(std::vector<fnd::Data> records)
{
    std::lock_guard lock(savedMutex);
    writeSavedLocked(records);
}

void BeaconSession::addToSavedSessions(const BeaconSession& session)
{
    // Built before savedMutex is taken, so that the session's mutex is never waited for while the
    // file is locked.
    fnd::Data record = session.data();
    std::lock_guard lock(savedMutex);
    // Reading, appending, trimming and writing happen in one hold of the mutex; otherwise two
    // sessions saved at once could each write a list without the other. Trimming after the append
    // lets the new record push out the oldest: 50 saved and one more leaves the newest 50.
    std::vector<fnd::Data> records = readSavedLocked();
    records.push_back(std::move(record));
    trim(records);
    writeSavedLocked(records);
}

void BeaconSession::removeDeliveredSessions(const std::vector<fnd::Data>& delivered)
{
    std::lock_guard lock(savedMutex);
    std::vector<fnd::Data> records = readSavedLocked();
    for (const fnd::Data& sent : delivered) {
        // Records are matched by their bytes, not by position, because the list may have grown or
        // been trimmed since it was read for sending. With A and B delivered and A, B and C in the
        // file, C remains. Each delivered record removes one match at most, and one no longer
        // there is passed over.
        auto found = std::find(records.begin(), records.end(), sent);
        if (found != records.end()) records.erase(found);
    }
    writeSavedLocked(records);
}

void BeaconSession::removeOldSessionsIfNecessary(std::vector<fnd::Data>& records)
{
    trim(records);
}

void BeaconSession::setMaxSessions(int32_t maximum)
{
    // The file is not shortened here; the new maximum takes effect when the next session is saved.
    maxSavedSessions = maximum;
}

int32_t BeaconSession::maxSessions()
{
    return maxSavedSessions;
}

bool BeaconSession::sentSession()
{
    std::error_code error;
    // The mark is the mere presence of the file; setSentSession writes it without any content.
    const bool sent = std::filesystem::exists(sessionSentFilePath(), error);
    BeaconUtil::debugLog("BeaconAnalytics: application sent session[%d]", sent ? 1 : 0);
    return sent;
}

void BeaconSession::setSentSession()
{
    if (sentSession()) return;
    writeMarked(sessionSentFilePath(), {});
}

fnd::Date BeaconSession::initialTimestamp()
{
    registerArchiveClass();
    // Held from the read to the write, so that two threads asking for the first time get the same
    // date and not one each.
    std::lock_guard lock(initialTimestampMutex);
    const std::string path = initialTimestampFilePath();
    std::optional<fnd::Value> saved = fnd::KeyedUnarchiver::unarchiveObjectWithFile(path);
    if (saved && saved->isDate()) {
        BeaconUtil::debugLog("BeaconAnalytics: Initial timestamp[%s] from saved source",
            fnd::Date { saved->asDate() }.description().c_str());
        return fnd::Date { saved->asDate() };
    }
    std::shared_ptr<BeaconSession> current = currentSession();
    // The start of the current session is preferred to the present moment, because the first call
    // may come well after the program started.
    const fnd::Date first = current ? current->startTime() : fnd::Date::now();
    // When the file cannot be written the date is still answered, and the next call looks for a
    // saved one again.
    if (fnd::KeyedArchiver::archiveRootObjectToFile(fnd::Value::date(first.secondsSinceReferenceDate), path)) {
        BeaconUtil::addSkipBackupAttributeToItemAtURL(path);
    }
    BeaconUtil::debugLog("BeaconAnalytics: Initial timestamp[%s] created and saved", first.description().c_str());
    return first;
}

std::shared_ptr<BeaconSession> BeaconSession::create(std::string apiKey, std::string appVersion)
{
    auto session = std::make_shared<BeaconSession>(std::move(apiKey), std::move(appVersion));
    // Without this first archive, a run killed before anything is recorded would leave no trace
    // for the next start to find.
    session->saveToDisk();
    BeaconUtil::debugLog("BeaconAnalytics: Initialized session from scratch with startTime[%s]",
        session->startTime().description().c_str());
    return session;
}

// The locale and time zone are read once, here; a change of either during the session does not
// show in its record.
BeaconSession::BeaconSession(std::string apiKey, std::string appVersion)
    : m_startTime(fnd::Date::now())
    , m_apiKey(std::move(apiKey))
    , m_appVersion(std::move(appVersion))
    , m_locale(fnd::currentLocaleIdentifier())
    , m_timeZone(fnd::localTimeZoneName())
{
    registerArchiveClass();
}

BeaconSession::~BeaconSession()
{
    BeaconUtil::debugLog("BeaconAnalytics: dealloc session");
}

void BeaconSession::pauseSession()
{
    {
        std::lock_guard lock(m_mutex);
        m_pauseTime = fnd::Date::now();
    }
    // Written by the writer's thread at once: the main thread does not wait for the disk as the application goes.
    scheduleCoalescedWrite(true);
    BeaconUtil::debugLog("BeaconAnalytics: Pause session with pauseTime[%s]", fnd::Date::now().description().c_str());
}

void BeaconSession::resumeSession()
{
    // Taken before the mutex, so that waiting for the lock does not lengthen the pause.
    const fnd::Date now = fnd::Date::now();
    {
        std::lock_guard lock(m_mutex);
        // A resume without a pause before it changes nothing and asks for no write, so calling
        // this twice adds the pause once.
        if (!m_pauseTime) return;
        // A pause at 10.0 s and a resume at 12.5 s add 2500 to the total, which sums up all the
        // pauses of the session.
        m_totalPauseIntervalMillis += BeaconProtocolData::timeIntervalFrom(m_pauseTime, now);
        m_pauseTime.reset();
    }
    scheduleCoalescedWrite(true);
    BeaconUtil::debugLog("BeaconAnalytics: Resume session with resumeTime[%s]", now.description().c_str());
}

void BeaconSession::endSession()
{
    endSessionAndSend(true, true);
}

void BeaconSession::endSessionAndSend(bool send, bool remove)
{
    bool reportsOnClose = false;
    {
        std::lock_guard lock(m_mutex);
        // Set before the timed events are ended, because endTimedEventsLocked gives them this
        // time.
        m_endTime = fnd::Date::now();
        BeaconUtil::debugLog("BeaconAnalytics: Ending session with endTime[%s]", m_endTime->description().c_str());
        endTimedEventsLocked();
        reportsOnClose = m_sessionReportsOnCloseEnabled;
    }
    // Called with the mutex free, since the sender takes it to build this session's record and a
    // std::mutex cannot be taken twice by one thread. It also has to come before saveSession,
    // after which this session is no longer the current one.
    if (reportsOnClose && send) sendSessionsToServerForEndOfSession();
    if (remove) {
        saveSession();
    } else {
        // Without removal the session stays current and keeps its file, which now gets the end
        // time and the ended events.
        scheduleCoalescedWrite(true);
    }
    BeaconUtil::debugLog("BeaconAnalytics: Ending session with endTime[%s] complete",
        endTime().value_or(fnd::Date {}).description().c_str());
}

void BeaconSession::saveSession()
{
    // Saved before the file goes, so that a run stopped in between leaves the session on disk. The
    // order of the locks matters too: savedMutex, currentFileMutex and classMutex are taken one
    // after another and never together with each other, save for classMutex inside a path lookup.
    addToSavedSessions(*this);
    {
        std::lock_guard lock(currentFileMutex);
        m_leftFile = true;
        std::error_code error;
        std::filesystem::remove(currentSessionFilePath(), error);
    }
    std::lock_guard lock(classMutex);
    // Only this session is cleared, so a newer one made current meanwhile stays. The caller needs
    // a reference of its own, since this may drop the class's and endSessionAndSend still reads
    // the end time afterwards.
    if (currentSessionInstance.get() == this) currentSessionInstance.reset();
}

void BeaconSession::recordEvent(const std::string& name, const fnd::Value& parameters, bool timed)
{
    BeaconUtil::debugLog("BeaconAnalytics: Recording event eventName[%s] with parameters[%s]", name.c_str(),
        parameters.description().c_str());
    {
        std::lock_guard lock(m_mutex);
        // Ten parameters are accepted, eleven are not. A refused event is not even counted; the
        // only trace is the mark that the log is incomplete, which reaches the disk with the next
        // write.
        if (name.empty() || parameters.count() > static_cast<size_t>(kMaxEventParameters)) {
            m_eventLogComplete = false;
            BeaconUtil::debugLog("BeaconAnalytics: Event eventName[%s] with parameters[%s] not recorded", name.c_str(),
                parameters.description().c_str());
            return;
        }
        auto counted = m_eventCounts.find(name);
        // The limit holds for new names only. With 100 names known, an event already counted 3
        // times still goes to 4, while one of a new name is refused.
        if (counted == m_eventCounts.end() && m_eventCounts.size() >= static_cast<size_t>(kMaxEventNames)) {
            m_eventLogComplete = false;
            return;
        }
        // A name not yet in the map starts at 0, so its first event gives 1.
        const int64_t count = ++m_eventCounts[name];
        BeaconUtil::debugLog("BeaconAnalytics: Event count for eventName[%s] updated to count[%d]", name.c_str(),
            static_cast<int>(count));
        // Counting and logging part here: with a full log or logging switched off the event has
        // been counted above, but its time and parameters are not kept, and the log is marked
        // incomplete.
        if (m_eventLog.size() < static_cast<size_t>(kMaxEventLog) && m_eventLoggingEnabled) {
            // The parameters are copied in depth, so that a caller who changes them later does not
            // change the event. Parameters that are not a dictionary are left out.
            m_eventLog.push_back(std::make_shared<BeaconEvent>(
                name, timed, parameters.isDictionary() ? parameters.deepCopy() : fnd::Value()));
            BeaconUtil::debugLog("BeaconAnalytics: Event log for eventName[%s] updated", name.c_str());
        } else {
            m_eventLogComplete = false;
        }
    }
    scheduleCoalescedWrite();
}

void BeaconSession::endTimedEvent(const std::string& name, const fnd::Value& parameters)
{
    const fnd::Date now = fnd::Date::now();
    {
        std::lock_guard lock(m_mutex);
        // The loop does not stop at the first match: if several events of this name are open, all
        // of them end at the same moment.
        for (auto& event : m_eventLog) {
            if (!event->isUnterminated() || event->name != name) continue;
            // A copy: an archive being written may still hold the old one.
            auto ended = std::make_shared<BeaconEvent>(*event);
            ended->ended = now;
            // Parameters given at the end replace those given at the start; without them the first
            // ones stay.
            if (parameters.isDictionary()) ended->parameters = parameters.deepCopy();
            event = ended;
        }
    }
    BeaconUtil::debugLog("BeaconAnalytics: event named[%s] ended at %s", name.c_str(), now.description().c_str());
    scheduleCoalescedWrite();
}

void BeaconSession::endTimedEvents()
{
    {
        std::lock_guard lock(m_mutex);
        endTimedEventsLocked();
    }
    scheduleCoalescedWrite();
}

void BeaconSession::endTimedEventsLocked()
{
    // The caller holds m_mutex. In a session that has ended the events get its end time, so that
    // none lasts longer than the session; otherwise they end now.
    const fnd::Date end = m_endTime.value_or(fnd::Date::now());
    for (auto& event : m_eventLog) {
        // Events ended here before are ended again with the later time. One closed by
        // endTimedEvents at 20 s moves to 60 s when the session ends then, while one closed by
        // endTimedEvent keeps its own time.
        if (!event->isUnterminated() && !event->automaticallyEnded) continue;
        auto ended = std::make_shared<BeaconEvent>(*event);
        ended->ended = end;
        ended->automaticallyEnded = true;
        BeaconUtil::debugLog("BeaconAnalytics: forcefully terminated event named[%s]", ended->name.c_str());
        event = ended;
    }
}

void BeaconSession::recordError(
    const std::string& errorId, const std::string& message, const std::string& exceptionTextValue)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted even when the log is full: after 14 errors the total is 14 and the log holds the
        // first 10.
        ++m_totalErrorCount;
        if (m_errors.size() < static_cast<size_t>(kMaxErrors)) {
            // The order of the five values is relied on by dataLocked. The number is drawn only
            // for an error that is logged, so those beyond the limit use none up.
            m_errors.push_back(
                fnd::Value::array({ fnd::Value::integer(BeaconAutoIncrement::instance().nextCountFor(kErrorCounter)),
                    fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), fnd::Value(errorId),
                    fnd::Value(message), fnd::Value(exceptionTextValue) }));
            BeaconUtil::debugLog("BeaconAnalytics: Error id[%s] updated", errorId.c_str());
        } else {
            BeaconUtil::debugLog("BeaconAnalytics: Error id[%s] not recorded", errorId.c_str());
        }
    }
    // Archived on the calling thread, unlike events, so that the write has been made before this
    // returns even if the run ends right after the error.
    saveToDisk();
}

void BeaconSession::recordError(const std::string& errorId, const std::string& message, std::exception_ptr exception)
{
    const std::string text = exceptionText(exception);
    BeaconUtil::debugLog("BeaconAnalytics: Recording error id[%s] with message[%s] and exception[%s]", errorId.c_str(),
        message.c_str(), text.c_str());
    recordError(errorId, message, text);
    BeaconUtil::debugLog("BeaconAnalytics: Recording error id[%s] with message[%s] and exception[%s] complete",
        errorId.c_str(), message.c_str(), text.c_str());
}

void BeaconSession::recordError(
    const std::string& errorId, const std::string& message, const std::optional<fnd::Error>& error)
{
    const std::string text = errorText(error);
    BeaconUtil::debugLog("BeaconAnalytics: Recording error id[%s] with message[%s] and error[%s]", errorId.c_str(),
        message.c_str(), text.c_str());
    recordError(errorId, message, text);
    BeaconUtil::debugLog("BeaconAnalytics: Recording error id[%s] with message[%s] and error[%s] complete",
        errorId.c_str(), message.c_str(), text.c_str());
}

// `log` is one of this session's two impression logs. The reference is passed without the lock,
// and the log is read and changed only under the mutex taken here.
void BeaconSession::recordImpression(std::vector<fnd::Data>& log, const fnd::Data& impression, const char* leaving)
{
    bool recorded = false;
    {
        std::lock_guard lock(m_mutex);
        // The limit is tested before the search for an equal impression, so a full log takes no
        // replacement either.
        if (log.size() < static_cast<size_t>(kMaxAdImpressions)) {
            recorded = true;
            auto same = std::find(log.begin(), log.end(), impression);
            if (same != log.end()) {
                BeaconUtil::debugLog(
                    "BeaconAnalytics: Replacing ad impression [%p]", static_cast<const void*>(&impression));
                *same = impression;
            } else {
                BeaconUtil::debugLog(
                    "BeaconAnalytics: Recording ad impression [%p]", static_cast<const void*>(&impression));
                log.push_back(impression);
            }
        } else {
            BeaconUtil::debugLog("BeaconAnalytics: Impression not recorded because max impression is reached");
        }
    }
    // Written by the writer's thread at once: a burst of impressions costs the recording thread no disk writes, and
    // those that come while one is written join the next.
    if (recorded) scheduleCoalescedWrite(true);
    BeaconUtil::debugLog("%s", leaving);
}

void BeaconSession::recordAdImpression(const fnd::Data& impression)
{
    recordImpression(
        m_adLog, impression, "BeaconAnalytics: Leaving recordAdImpression. Recording ad impression complete.");
}

void BeaconSession::recordAppSpotAdImpression(const fnd::Data& impression)
{
    recordImpression(m_appSpotAdLog, impression,
        "BeaconAnalytics: Leaving recordAppSpotAdImpression. Recording ad impression complete.");
}

void BeaconSession::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    {
        std::lock_guard lock(m_mutex);
        m_latitude = reduceLocationPrecision(latitude);
        m_longitude = reduceLocationPrecision(longitude);
        // The mean of both values without their signs, cut to three decimals: 10 and -5 give 7.5.
        // Dividing by 2.0 keeps the sum of the two floats in double until the cut is made.
        m_accuracy = static_cast<float>(
            reduceLocationPrecision((std::abs(horizontalAccuracy) + std::abs(verticalAccuracy)) / 2.0));
        BeaconUtil::debugLog("BeaconAnalytics: New location set with lat[%f] long[%f] accuracy[%f]", m_latitude,
            m_longitude, static_cast<double>(m_accuracy));
    }
    saveToDisk();
}

void BeaconSession::setUserID(const std::string& userID)
{
    {
        std::lock_guard lock(m_mutex);
        m_userID = userID;
    }
    BeaconUtil::debugLog("BeaconAnalytics: Set userID[%s]", userID.c_str());
    scheduleCoalescedWrite();
}

std::string BeaconSession::userID() const
{
    std::lock_guard lock(m_mutex);
    return m_userID.value_or("");
}

void BeaconSession::setGender(const std::string& gender)
{
    // The match is exact: "M" or any other text gives -1, the same as a gender never set.
    const int32_t value = gender == "m" ? 1 : gender == "f" ? 0 : -1;
    {
        std::lock_guard lock(m_mutex);
        m_gender = value;
    }
    BeaconUtil::debugLog("given gender [%s], _gender = [%d]", gender.c_str(), value);
    scheduleCoalescedWrite();
}

int32_t BeaconSession::gender() const
{
    std::lock_guard lock(m_mutex);
    return m_gender;
}

void BeaconSession::setAge(int32_t age)
{
    if (age < 1 || age > 150) return;
    const auto now = static_cast<time_t>(fnd::Date::now().timeIntervalSince1970());
    struct tm local { };
    localtime_r(&now, &local);
    struct tm birth { };
    // The age becomes 1 January of the birth year, in local time. tm_year counts from 1900 and
    // tm_mon from 0, so in 2024 an age of 30 gives 124 - 30 = 94, that is 1 January 1994.
    birth.tm_year = local.tm_year - age;
    birth.tm_mon = 0;
    birth.tm_mday = 1;
    // Lets mktime work out whether summer time applied on that day, as it does in January in much
    // of the southern hemisphere.
    birth.tm_isdst = -1;
    const fnd::Date date = fnd::Date::fromTimeIntervalSince1970(static_cast<double>(mktime(&birth)));
    {
        std::lock_guard lock(m_mutex);
        m_age = date;
    }
    BeaconUtil::debugLog("BeaconAnalytics: set age to [%s]", date.description().c_str());
    scheduleCoalescedWrite();
}

std::optional<fnd::Date> BeaconSession::age() const
{
    std::lock_guard lock(m_mutex);
    return m_age;
}

void BeaconSession::setEventLoggingEnabled(bool enabled)
{
    // Events recorded while logging is off are still counted, and each of them marks the log as
    // incomplete.
    std::lock_guard lock(m_mutex);
    m_eventLoggingEnabled = enabled;
    BeaconUtil::debugLog("BeaconAnalytics: Event logging enabled[%d]", enabled ? 1 : 0);
}

bool BeaconSession::eventLoggingEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_eventLoggingEnabled;
}

void BeaconSession::setSessionReportsOnCloseEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnCloseEnabled = enabled;
    BeaconUtil::debugLog("BeaconAnalytics: Session reports on close enabled[%d]", enabled ? 1 : 0);
}

bool BeaconSession::sessionReportsOnCloseEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnCloseEnabled;
}

void BeaconSession::setSessionReportsOnPauseEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnPauseEnabled = enabled;
    BeaconUtil::debugLog("BeaconAnalytics: Session reports on pause enabled[%d]", enabled ? 1 : 0);
}

bool BeaconSession::sessionReportsOnPauseEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnPauseEnabled;
}

void BeaconSession::maybeIncrementPageView()
{
    const fnd::Date now = fnd::Date::now();
    {
        std::lock_guard lock(classMutex);
        if (lastPageViewTime
            && now.secondsSinceReferenceDate - lastPageViewTime->secondsSinceReferenceDate <= kPageViewSpacingSeconds) {
            return;
        }
        // Moved only by a view that counts. Of views at 0, 0.2 and 0.4 s the second is dropped and
        // the third counts, because it is measured from the first; a steady stream of quick views
        // is thinned out, not silenced.
        lastPageViewTime = now;
    }
    // Taken after classMutex is let go. No write is asked for: the new count reaches the disk with
    // the next archive.
    std::lock_guard lock(m_mutex);
    ++m_pageViewCount;
}

int32_t BeaconSession::pageViewCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pageViewCount;
}

int64_t BeaconSession::timeIntervalSinceSessionStart(const fnd::Date& date) const
{
    std::lock_guard lock(m_mutex);
    return BeaconProtocolData::timeIntervalFrom(m_startTime, date);
}

int64_t BeaconSession::sessionLength() const
{
    std::lock_guard lock(m_mutex);
    return m_endTime ? BeaconProtocolData::timeIntervalFrom(m_startTime, m_endTime) : -1;
}

bool BeaconSession::crashed() const
{
    std::lock_guard lock(m_mutex);
    return m_crashed;
}

void BeaconSession::setCrashed(bool isCrashed)
{
    std::lock_guard lock(m_mutex);
    m_crashed = isCrashed;
}

fnd::Date BeaconSession::startTime() const
{
    std::lock_guard lock(m_mutex);
    return m_startTime;
}

std::optional<fnd::Date> BeaconSession::endTime() const
{
    std::lock_guard lock(m_mutex);
    return m_endTime;
}

std::optional<fnd::Date> BeaconSession::pauseTime() const
{
    std::lock_guard lock(m_mutex);
    return m_pauseTime;
}

int64_t BeaconSession::totalPauseIntervalMillis() const
{
    std::lock_guard lock(m_mutex);
    return m_totalPauseIntervalMillis;
}

std::string BeaconSession::appVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_appVersion;
}

std::map<std::string, int64_t> BeaconSession::eventCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_eventCounts;
}

std::vector<BeaconEvent> BeaconSession::eventLog() const
{
    std::lock_guard lock(m_mutex);
    std::vector<BeaconEvent> events;
    // The events are copied out, so a caller can keep or change them without touching the log.
    for (const auto& event : m_eventLog) events.push_back(*event);
    return events;
}

bool BeaconSession::eventLogComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_eventLogComplete;
}

fnd::Array BeaconSession::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

int32_t BeaconSession::totalErrorCount() const
{
    std::lock_guard lock(m_mutex);
    return m_totalErrorCount;
}

std::vector<fnd::Data> BeaconSession::adLog() const
{
    std::lock_guard lock(m_mutex);
    return m_adLog;
}

std::vector<fnd::Data> BeaconSession::appSpotAdLog() const
{
    std::lock_guard lock(m_mutex);
    return m_appSpotAdLog;
}

std::string BeaconSession::locale() const
{
    std::lock_guard lock(m_mutex);
    return m_locale;
}

std::string BeaconSession::timeZone() const
{
    std::lock_guard lock(m_mutex);
    return m_timeZone;
}

fnd::Data BeaconSession::data() const
{
    std::lock_guard lock(m_mutex);
    return dataLocked();
}

// The caller holds m_mutex. The fields carry no names or tags, so their order is the format: one
// added, dropped or moved shifts everything after it for the reader. Lists are preceded by their
// number of entries.
fnd::Data BeaconSession::dataLocked() const
{
    fnd::Data data;
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(m_serializationVersion), data);
    BeaconProtocolData::appendString(std::string_view(m_appVersion), data);
    BeaconProtocolData::appendTimestamp(m_startTime, data);
    // A session still running writes -1 for its length, as sessionLength answers it, which tells
    // it apart from one that ended at once with 0.
    BeaconProtocolData::appendLong(m_endTime ? BeaconProtocolData::timeIntervalFrom(m_startTime, m_endTime) : -1, data);
    BeaconProtocolData::appendLong(m_totalPauseIntervalMillis, data);
    BeaconProtocolData::appendString(std::string_view(m_locale), data);
    BeaconProtocolData::appendString(std::string_view(m_timeZone), data);
    BeaconProtocolData::appendBoolean(m_internetAvailable.load(), data);
    BeaconProtocolData::appendString(std::string_view(m_userID.value_or("")), data);
    BeaconProtocolData::appendBoolean(true, data);
    BeaconProtocolData::appendDouble(m_latitude, data);
    BeaconProtocolData::appendDouble(m_longitude, data);
    BeaconProtocolData::appendFloat(m_accuracy, data);
    BeaconProtocolData::appendInt(m_pageViewCount, data);
    BeaconProtocolData::appendByte(static_cast<int8_t>(m_gender), data);
    // The flag tells the reader whether a timestamp follows; without an age the next field is the
    // number of event names.
    BeaconProtocolData::appendBoolean(m_age.has_value(), data);
    if (m_age) BeaconProtocolData::appendTimestamp(*m_age, data);
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(m_eventCounts.size()), data);
    for (const auto& [name, count] : m_eventCounts) {
        BeaconProtocolData::appendString(std::string_view(name), data);
        BeaconProtocolData::appendInt(static_cast<int32_t>(count), data);
    }
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(m_eventLog.size()), data);
    for (const auto& event : m_eventLog) {
        // An event gives its times as offsets from the session's start, which is why the start
        // stands in full near the head of the record.
        fnd::Data record = event->dataRelativeToSessionStart(m_startTime);
        data.insert(data.end(), record.begin(), record.end());
    }
    BeaconProtocolData::appendBoolean(m_eventLogComplete, data);
    // The total and the number logged are both written, since they differ once more errors
    // occurred than the log keeps.
    BeaconProtocolData::appendInt(m_totalErrorCount, data);
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(m_errors.size()), data);
    for (const fnd::Value& error : m_errors) {
        BeaconProtocolData::appendUshort(static_cast<uint16_t>(error.at(0).asInt()), data);
        BeaconProtocolData::appendTimestamp(fnd::Date { error.at(1).asDate() }, data);
        BeaconProtocolData::appendString(std::string_view(error.at(2).asString()), data);
        BeaconProtocolData::appendString(std::string_view(error.at(3).asString()), data);
        BeaconProtocolData::appendString(std::string_view(error.at(4).asString()), data);
    }
    // Both logs are written even when empty, each then as a count of 0, so that the second is not
    // taken for the first.
    appendImpressions(m_adLog, data);
    appendImpressions(m_appSpotAdLog, data);
    return data;
}

} // namespace lumentra
