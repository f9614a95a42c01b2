#pragma once
// The Tally analytics client as the application sees it: it opens and closes usage sessions, tags named events
// with attributes, keeps the flow of events and screens of a session, handles the user's opt-in state, and writes
// every fact as one line of JSON into the event store (TallyDatabase), whose staged lines `upload` sends.
//
// The client works on the main thread: a call from another thread is queued onto the main loop and runs there
// after the calls queued before it. Events also reach the analytics sink, on the calling thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "telemetry/sink/AnalyticsSink.h"

namespace lumentra {

class TallyDatabase;
class UploaderThread;

class TallySession {
public:
    // Over the shared event store (that of the app home in use) and uploader; created on first use, never
    // destroyed. Any thread.
    static TallySession& sharedTallySession();

    // A client over `database`, sending through `uploader` (the shared ones when none is given).
    explicit TallySession(TallyDatabase& database, UploaderThread* uploader = nullptr);
    TallySession(const TallySession&) = delete;
    TallySession& operator=(const TallySession&) = delete;

    // The hardware address of the machine's first Ethernet-type link as lower-case hexadecimal without
    // separators, or "" when it has none: the text whose digest is the device id. Any thread.
    static std::string macAddress();

    // Where uploads go ("http://host[:port]"); with none, `upload` does nothing and the records wait.
    void setUploadAddress(std::string address);

    // Accepts the key, opens a session and uploads.
    void startSession(const std::string& applicationKey);
    // Accepts the application key: letters, digits and dashes only, once.
    void acceptApplicationKey(const std::string& applicationKey);
    void open();
    // Back in the foreground: continues the session closed no more than 15 s ago, else opens a new one.
    void resume();
    void close();
    void reopenPreviousSession();

    void setOptIn(bool optIn);
    bool isOptedIn();

    // An event without attributes (its record has no "attrs"), or with some (an empty map writes an empty one).
    void tagEvent(const std::string& name);
    void tagEvent(const std::string& name, const AnalyticsAttributes& attributes);
    void tagEvent(const std::string& name, const std::optional<AnalyticsAttributes>& attributes,
        const std::optional<AnalyticsAttributes>& reportAttributes);
    void tagScreen(const std::string& name);
    void setCustomDimension(int index, const std::optional<std::string>& value);

    // Stages every record not yet sent under a new header and sends the staged ones.
    void upload();

    // The header line of upload `sequenceNumber`.
    std::string blobHeaderStringWithSequenceNumber(int64_t sequenceNumber);
    // A text as the records quote it: JSON's escapes for backslash, quote and every control character, and
    // U+FFFD for each ill-formed UTF-8 sequence.
    static std::string escapeString(const std::string& text);
    // SHA-1 as 40 lower-case hexadecimal digits.
    static std::string hashString(const std::string& text);
    std::string installationId();
    static std::string uniqueDeviceIdentifier();
    static int64_t availableMemory();
    static std::optional<std::string> modelSizeString();

    bool hasInitialized() const { return m_hasInitialized; }
    bool isSessionOpen() const { return m_isSessionOpen; }
    const std::string& sessionUUID() const { return m_sessionUUID; }
    double backgroundSessionTimeout() const { return m_backgroundSessionTimeout; }

private:
    void onMain(std::function<void()> work);
    void tagEventNow(const std::string& name, const std::optional<AnalyticsAttributes>& attributes,
        const std::optional<AnalyticsAttributes>& reportAttributes);
    void uploadNow();
    bool stageUpload();
    bool createOptEvent(bool optIn);
    bool saveApplicationFlowAndRemoveOnResume(bool removeOnResume);
    void addFlowEventWithName(const std::string& name, const char* type);
    void addScreenWithName(const std::string& name);
    std::string customDimensions();
    std::string openRecord(int64_t sessionNumber);
    std::string closeRecord();
    std::string flowRecord();
    static double getTimestamp();
    static std::string getRandomUUID();

    TallyDatabase& m_database;
    UploaderThread& m_uploader;
    std::string m_uploadAddress;

    bool m_hasInitialized = false;
    bool m_isSessionOpen = false;
    double m_backgroundSessionTimeout = 15.0;
    std::string m_sessionUUID;
    std::string m_applicationKey;
    double m_lastSessionStartTimestamp = 0;
    fnd::Date m_sessionResumeTime;
    std::optional<fnd::Date> m_sessionCloseTime;
    std::string m_unstagedFlowEvents;
    // The unstaged items are in the flow record a close wrote, which the next staging then sends.
    bool m_unstagedFlowRecorded = false;
    std::string m_stagedFlowEvents;
    std::string m_screens;
    double m_sessionActiveDuration = 0;
    bool m_sessionHasBeenOpen = false;
};

} // namespace lumentra
