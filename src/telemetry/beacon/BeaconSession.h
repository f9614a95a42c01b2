#pragma once
// One usage session of the analytics SDK: when it started and ended, how long it was paused, its events, errors and
// user attributes, and the device's locale, time zone and location. Exactly one session is current. The class also
// keeps the SDK's files: the archive of the current session (so that a run that was killed is found and reported by
// the next), the saved records of ended sessions not yet delivered, the mark that one was delivered, and the time
// of the first start, and the queue of ad-state callbacks not yet delivered. And it describes the device: its model and
// four identifiers (a phone id, two digests of the network hardware address, and a UID that every application carrying
// the SDK shares through a persistent named pasteboard).
//
// Every session guards its state with a mutex of its own, so that recording may come from any thread while a
// sender builds the session's record. Every read and write of the saved-sessions file holds one process-wide
// mutex; every file is written atomically.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Value.h"
#include "telemetry/beacon/BeaconAdParser.h"
#include "telemetry/beacon/BeaconEvent.h"

namespace lumentra {

class BeaconSession : public fnd::Coding {
public:
    static constexpr int32_t kMaxEventNames = 100;
    static constexpr int32_t kMaxEventLog = 1000;
    static constexpr int32_t kMaxEventParameters = 10;
    static constexpr int32_t kMaxErrors = 10;
    static constexpr int32_t kDefaultMaxSessions = 50;
    static constexpr int32_t kMaxAdImpressions = 1000;
    static constexpr int32_t kMaxSavedAdStateCallbacks = 100;
    static constexpr int32_t kMaxAdStateCallbackAttempts = 5;
    // How many queued ad-state callbacks one sendSavedAdStateCallbacks tries.
    static constexpr int32_t kAdStateCallbacksPerSend = 5;
    // Events and user attributes reach the current-session file at most this often, off the recording thread.
    static constexpr double kCoalescedWriteSeconds = 5;

    // "75".
    static std::string getAgentVersion();

    // Starts the current session for an API key: a session the last run left in the current-session file is marked
    // crashed and saved first (a file that does not read is deleted). The version is `appVersion`, else the
    // bundle's "CFBundleVersion".
    static std::shared_ptr<BeaconSession> createActiveBeaconSession(
        const std::string& apiKey, const std::optional<std::string>& appVersion = std::nullopt);
    static std::shared_ptr<BeaconSession> currentSession();
    static void setCurrentSession(std::shared_ptr<BeaconSession> session);
    // Lets archives make sessions (the class "BeaconSession"); any number of calls.
    static void registerArchiveClass();

    // The saved records, oldest first; empty when there is no file. A file that does not read is kept beside as
    // ".damaged" and the list starts empty.
    static std::vector<fnd::Data> savedSessions();
    static void setSavedSessions(std::vector<fnd::Data> records);
    // Appends the session's record, dropping the oldest beyond the maximum.
    static void addToSavedSessions(const BeaconSession& session);
    // After a delivery of the first `count` records read: removes them and keeps any saved since.
    static void removeDeliveredSessions(const std::vector<fnd::Data>& delivered);
    static void removeOldSessionsIfNecessary(std::vector<fnd::Data>& records);
    static void setMaxSessions(int32_t maximum);
    static int32_t maxSessions();
    static bool sentSession();
    static void setSentSession();
    // The date of the first start ever, kept in its file.
    static fnd::Date initialTimestamp();

    // The folder of the SDK's files: the home's Library/Caches/.
    static std::string filePathDirectory();
    // FNV-1a (32 bits) of the key's UTF-8 as a signed decimal: the H of the file names.
    static std::string apiKeyHash(const std::string& apiKey);
    // Each the dotted name, or the older undotted one when a file of that name exists.
    static std::string sessionsFilePath();
    static std::string currentSessionFilePath();
    static std::string sessionSentFilePath();
    static std::string initialTimestampFilePath();
    // ".beaconAdStateCallbacks<H>.archive" (no agent version), or the older undotted name when that file exists.
    static std::string adStateCallbacksFilePath();
    static double reduceLocationPrecision(double value);

    // Who reads a reply's ad blocks, one per kind of ad; not owned (a parser that is gone is as one never set).
    static void setAppCircleAdParser(std::weak_ptr<BeaconAdParser> parser);
    static void setVideoAdParser(std::weak_ptr<BeaconAdParser> parser);
    static void setAppSpotAdParser(std::weak_ptr<BeaconAdParser> parser);
    static void setReEngageAdParser(std::weak_ptr<BeaconAdParser> parser);

    // The queue of ad-state callbacks, each a dictionary {"url": text, "attempts": number}: read from its file on
    // first use, oldest first. Any thread; the queue has a mutex of its own.
    static fnd::Array savedAdStateCallbacks();
    // Replaces the queue and writes it to its file.
    static void setSavedAdStateCallbacks(fnd::Array callbacks);
    // Appends a callback, dropping the oldest beyond kMaxSavedAdStateCallbacks; the file is not written.
    static void addToSavedAdStateCallbacks(const fnd::Value& callback);
    static void removeOldAdStateCallbacksIfNecessary(fnd::Array& callbacks);
    // Removes the first callback equal to `callback` and writes the queue; whether there was one.
    static bool removeAdStateCallbackIfExists(const fnd::Value& callback);
    // Takes the oldest kAdStateCallbacksPerSend callbacks out of the queue and delivers them; one that fails goes
    // back at the end with its attempts raised, and the queue is written. The callbacks taken are out of the queue
    // while they are delivered, so that two of these at once never deliver one callback twice; until the queue is
    // written its file still holds them.
    static void sendSavedAdStateCallbacks();
    // Delivers {"url": url, "attempts": 0} on a thread of its own (sendAdStateCompleted with saving).
    static void asyncNotifyAdStateCompleted(const std::string& url);
    // GET of the callback's "url". When that fails, a callback with fewer than kMaxAdStateCallbackAttempts
    // attempts (counting this one) is queued with its attempts raised, and with `saveData` the queue is written;
    // otherwise it is dropped. Whether it was delivered.
    static bool sendAdStateCompleted(const fnd::Value& callback, bool saveData = true);

    // Tests: forgets the current session, the key, the maximum and the last page view, as at a new start.
    static void resetForTesting();
    // Tests: writes a pending coalesced archive now (what the writer thread would do at its time).
    static void flushPendingWritesForTesting();

    // The report: a body of the device's header, the records of `records` (back to back, counted) and the CRC-32 of
    // all that. The header names the current session's key, version and start.
    // With an ad kind requested, the file and image caches are made first (for the current session's key).
    static fnd::Data dataForSessions(const std::vector<fnd::Data>& records, bool requestAppCircleAds,
        bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds);
    // The same with every kind of ad requested.
    static fnd::Data dataForSessions(const std::vector<fnd::Data>& records);
    // CRC-32 (IEEE 802.3, reflected) of the bytes.
    static uint32_t checksum(const uint8_t* bytes, size_t size);
    // Appends the CRC-32 of the data's bytes, big-endian, and answers it.
    static uint32_t appendSessionsDataChecksum(fnd::Data& data);

    // Sends the saved records (and with `sendCurrentSession` the current session's, built under its mutex) to the
    // facade's server URL; nothing when none is configured. Only one send runs at a time: a send that finds the
    // network lock held makes no request. Unless `shortTimeout`, a successful answer removes from the saved list the
    // records sent (and only those), and the answer sets the current session's internet-available flag.
    // `wholeSeconds`, when above 0, bounds the whole request, however its reply trickles in.
    static void sendSessionsToServer(bool shortTimeout, bool useWebView, bool requestAppCircleAds, bool requestVideoAds,
        bool requestAppSpotAds, bool requestReengageAds, bool sendCurrentSession, double wholeSeconds = 0);
    // At launch: 20 s, saved records only, the kinds of ad the facade enables; with any of them the queued ad-state
    // callbacks are delivered after.
    static void sendSessionsToServerForAppCircle();
    // At a pause: 5 s, with the current session; then the facade's background task is ended.
    static void sendSessionsToServerForSessionPause();
    // At the end of a session: 5 s, with the current session, and 4.5 s in all.
    static void sendSessionsToServerForEndOfSession();
    // 5 s, saved records only, no ads; its answer is not looked at. Asked for a web view, which this client's HTTP
    // does without.
    static void sendSessionsToServerForAdditionalInfo();
    static std::mutex& getNetworkLock();

    // What a reply's blocks are handed to: each answers the offset just past what it consumed.
    struct AdParsers {
        std::function<size_t(const fnd::Data& body, size_t offset)> adBlock; // tag 0x0102
        std::function<size_t(const fnd::Data& body, size_t offset)> appSpotBlock; // tag 0x0201
    };
    // The parsers of the kinds requested: an ad block goes to the first requested of app circle, video and
    // re-engagement, an app-spot block to the app-spot parser when app-spot ads were requested. A requested kind
    // whose parser is not set (or gone) ends the reading.
    static AdParsers adParsersFor(
        bool requestAppCircleAds, bool requestVideoAds, bool requestAppSpotAds, bool requestReengageAds);
    // Reads a reply's blocks in order; stops at an unknown tag, a tag without parser, and when a parser's offset
    // does not move forward or passes the end. Answers the offset reached.
    static size_t readReplyBlocks(const fnd::Data& body, const AdParsers& parsers);

    // A fresh running session, archived at once.
    static std::shared_ptr<BeaconSession> create(std::string apiKey, std::string appVersion);
    // Not yet archived (create does that).
    BeaconSession(std::string apiKey, std::string appVersion);
    ~BeaconSession() override;

    void pauseSession();
    void resumeSession();
    // endSessionAndSend(true, true).
    void endSession();
    // Ends the session: end time now, open timed events ended; with `send` (and reports on close) the saved and
    // this session are sent on the calling thread; with `remove` the session is saved (saveSession).
    void endSessionAndSend(bool send, bool remove);
    // Adds the record to the saved sessions, deletes the current-session file and makes no session current.
    void saveSession();
    void saveToDisk();

    void recordEvent(const std::string& name, const fnd::Value& parameters = fnd::Value(), bool timed = false);
    void endTimedEvent(const std::string& name, const fnd::Value& parameters = fnd::Value());
    void endTimedEvents();
    // `exceptionText` is "name: reason"; the overload takes it from a caught exception ("nil" without one).
    void recordError(const std::string& errorId, const std::string& message, const std::string& exceptionText);
    void recordError(const std::string& errorId, const std::string& message, std::exception_ptr exception);
    // The error as "localized description: localized failure reason"; "nil" for a missing error, and in place of a
    // missing reason.
    void recordError(const std::string& errorId, const std::string& message, const std::optional<fnd::Error>& error);
    // Each on its log of at most kMaxAdImpressions: an impression equal to a logged one takes its place, any other
    // is appended; the session is archived at once, off the calling thread. At the limit nothing is recorded.
    void recordAdImpression(const fnd::Data& impression);
    void recordAppSpotAdImpression(const fnd::Data& impression);
    void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);

    void setUserID(const std::string& userID);
    std::string userID() const;
    void setGender(const std::string& gender);
    int32_t gender() const;
    // Ages outside 1 to 150 are ignored.
    void setAge(int32_t age);
    std::optional<fnd::Date> age() const;
    void setEventLoggingEnabled(bool enabled);
    bool eventLoggingEnabled() const;
    void setSessionReportsOnCloseEnabled(bool enabled);
    bool sessionReportsOnCloseEnabled() const;
    void setSessionReportsOnPauseEnabled(bool enabled);
    bool sessionReportsOnPauseEnabled() const;

    // Counts a page view unless the last counted one is 0.3 s old or less.
    void maybeIncrementPageView();
    int32_t pageViewCount() const;

    int64_t timeIntervalSinceSessionStart(const fnd::Date& date) const;
    // Milliseconds from start to end; -1 while the session runs.
    int64_t sessionLength() const;

    bool crashed() const;
    void setCrashed(bool crashed);
    fnd::Date startTime() const;
    std::optional<fnd::Date> endTime() const;
    std::optional<fnd::Date> pauseTime() const;
    int64_t totalPauseIntervalMillis() const;
    const std::string& apiKey() const { return m_apiKey; }
    std::string appVersion() const;
    bool internetAvailable() const { return m_internetAvailable.load(); }
    void setInternetAvailable(bool available) { m_internetAvailable.store(available); }
    std::map<std::string, int64_t> eventCounts() const;
    std::vector<BeaconEvent> eventLog() const;
    bool eventLogComplete() const;
    fnd::Array errors() const;
    int32_t totalErrorCount() const;
    std::vector<fnd::Data> adLog() const;
    std::vector<fnd::Data> appSpotAdLog() const;
    std::string locale() const;
    std::string timeZone() const;

    // The session's binary record, built under its mutex.
    fnd::Data data() const;

    std::string className() const override { return "BeaconSession"; }
    // Called on a snapshot (snapshotLocked), which no other thread sees.
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;

    // The pasteboard every application with the SDK shares, and the type its UID is kept under.
    static constexpr const char* kSharedPasteboardName = "org.lumentra.beacon";
    static constexpr const char* kSharedUIDType = "org.lumentra.beacon.uid";

    // The machine's model ("hw.machine").
    static std::string devicePlatform();
    // Memory in MiB, read in 64 bits.
    static int64_t deviceMemory();
    // The processor's clock rate in hertz; 0 where the system does not tell it.
    static int64_t deviceCPUFrequency();

    // "IPHONE" and the device's unique identifier for this application (40 hexadecimal digits).
    static std::string phoneID();
    // SHA-1 of the phone id's UTF-8 bytes.
    static fnd::Data beaconID();
    static fnd::Data hashData(const fnd::Data& data);
    static std::string hashDataToHexString(const fnd::Data& bytes);
    // The hardware address of the network link standing for "en0" (the first Ethernet-type one): at most six
    // bytes, each as two upper-case hexadecimal digits, joined by ":"; "" without one.
    static std::string macAddressText();
    // SHA-1 of "IPHONE" + the MAC text + the device platform.
    static fnd::Data getMACBasedUID();
    // SHA-1 of the MAC text.
    static fnd::Data getMACUID();

    // A new UUID in its 36-character upper-case text form.
    static std::string generateCFUUID();
    // "ID" and a new UUID (38 characters).
    static std::string generateCFUUIDBasedUID();
    // The 32-bit checksum of a UID's UTF-8 bytes: a bit-serial reduction by 0xB2733599.
    static uint32_t generateCFUUIDBasedUIDChecksum(const std::string& uid);
    // The UID followed by its checksum in upper-case hexadecimal, at least four digits.
    static std::string getCFUUIDBasedUIDWithChecksum(const std::string& uid);
    // The shared UID, and through `status` how it was found: 1 nothing was stored, 2 the stored one was valid,
    // 3 its checksum did not match, 4 it did not have 46 characters. For 1, 3 and 4 a new UID is stored in its
    // place, drawn until its checksum prints eight digits so that it stays valid. The read, the check and the write
    // hold the pasteboard's lock, so that applications starting together keep one UID. Any thread.
    static std::string getCFUUIDBasedUIDAndStatus(int* status);

private:
    friend class BeaconSessionWriter;
    BeaconSession() = default;
    fnd::Data dataLocked() const;
    // A copy of the session to archive, taken under its mutex; its archive is made outside (none when it cannot be).
    std::shared_ptr<BeaconSession> snapshotLocked();
    static std::optional<fnd::Data> encode(const std::shared_ptr<BeaconSession>& snapshot);
    // Writes an archive made earlier unless the session has left its file.
    void writeArchive(const fnd::Data& archive);
    // The archive written off the calling thread: within kCoalescedWriteSeconds of the last write, or `soon`.
    void scheduleCoalescedWrite(bool soon = false);
    void endTimedEventsLocked();
    void recordImpression(std::vector<fnd::Data>& log, const fnd::Data& impression, const char* leaving);

    mutable std::mutex m_mutex;
    int32_t m_serializationVersion = 0;
    fnd::Date m_startTime;
    std::optional<fnd::Date> m_endTime;
    std::optional<fnd::Date> m_pauseTime;
    int64_t m_totalPauseIntervalMillis = 0;
    double m_latitude = 0;
    double m_longitude = 0;
    float m_accuracy = 0;
    bool m_crashed = false;
    std::string m_apiKey;
    std::string m_appVersion;
    std::optional<std::string> m_userID;
    std::map<std::string, int64_t> m_eventCounts;
    std::vector<std::shared_ptr<BeaconEvent>> m_eventLog;
    bool m_eventLogComplete = true;
    fnd::Array m_errors;
    int32_t m_totalErrorCount = 0;
    std::vector<fnd::Data> m_adLog;
    std::vector<fnd::Data> m_appSpotAdLog;
    bool m_eventLoggingEnabled = true;
    bool m_sessionReportsOnCloseEnabled = true;
    bool m_sessionReportsOnPauseEnabled = false;
    int32_t m_pageViewCount = 0;
    std::string m_locale;
    std::string m_timeZone;
    std::atomic<bool> m_internetAvailable { true };
    int32_t m_gender = -1;
    std::optional<fnd::Date> m_age;
    // Guarded by the current-file mutex: the session has left the current-session file for good.
    bool m_leftFile = false;
    // A coalesced write is waiting.
    bool m_writePending = false;
};

} // namespace lumentra
