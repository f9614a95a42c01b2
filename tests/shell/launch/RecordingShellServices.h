/*
 * Lets a test run code that takes a ShellServices and then check what was asked of it and in which
 * order. The test sets the public answer fields, runs the code and reads the log, whole or through
 * entries(). An override appends its entry before it answers, so even a false or empty answer
 * leaves a trace. booksManager() differs from the canned answers: it hands out a real library.
 */
#pragma once
// The shell's services for tests: each call is written to a log ("crash.hasPending", "beacon.setAppVersion 1.0",
// …) and answered as the test set it up. The library is one of its own over the test's app home; the scan is
// only logged.
#include <memory>
#include <string>
#include <vector>

#include "shell/launch/ShellServices.h"

namespace lumentra::test {

class RecordingShellServices : public ShellServices {
public:
    RecordingShellServices();
    ~RecordingShellServices() override;

    // One log for all the services, so the order of calls between two of them, say crash and
    // beacon, can be checked too.
    std::vector<std::string> log;
    bool pendingCrashReport = false;
    fnd::Data crashLog;
    bool hyphenation = false;
    std::string facebookAppId;
    bool facebookAnswers = true;

    void flushOfflineQueue() override { log.push_back("share.flushOfflineQueue"); }
    void installShareConfiguration() override { log.push_back("share.installConfiguration"); }
    std::string shareConfigurationValue(const std::string& key) override
    {
        log.push_back("share.configurationValue " + key);
        // Any key but "facebookAppId" reads as an empty string; the log still shows which key was
        // asked for.
        return key == "facebookAppId" ? facebookAppId : "";
    }
    bool facebookHandleOpenURL(const std::string& url) override
    {
        log.push_back("facebook.handleOpenURL " + url);
        return facebookAnswers;
    }
    void beaconSetAppVersion(const std::string& v) override { log.push_back("beacon.setAppVersion " + v); }
    void beaconStartSession(const std::string& k) override { log.push_back("beacon.startSession " + k); }
    void beaconSetUserID(const std::string& id) override { log.push_back("beacon.setUserID " + id); }
    void beaconLogEvent(const std::string& e) override { log.push_back("beacon.logEvent " + e); }
    void beaconLogError(const std::string& id, const std::string& message, const std::string& exception) override
    {
        // The three parts are joined by single spaces even when one is empty: id "a", no message
        // and exception "b" give "beacon.logError a  b" with two spaces.
        log.push_back("beacon.logError " + id + " " + message + " " + exception);
    }
    void tallyStartSession(const std::string& k) override { log.push_back("tally.startSession " + k); }
    void tallyTagEvent(const std::string& e) override { log.push_back("tally.tagEvent " + e); }
    void tallyClose() override { log.push_back("tally.close"); }
    void tallyResume() override { log.push_back("tally.resume"); }
    void tallyUpload() override { log.push_back("tally.upload"); }
    bool hasPendingCrashReport() override
    {
        log.push_back("crash.hasPending");
        return pendingCrashReport;
    }
    fnd::Data loadPendingCrashReportData() override
    {
        log.push_back("crash.loadPending");
        // Loading leaves pendingCrashReport as it was; only the purge clears it.
        return crashLog;
    }
    void purgePendingCrashReport() override
    {
        log.push_back("crash.purge");
        // A later hasPendingCrashReport() answers false, as after a real purge, but crashLog keeps
        // its bytes.
        pendingCrashReport = false;
    }
    void enableCrashReporter() override { log.push_back("crash.enable"); }
    void ratePrompterAppLaunched(bool b) override { log.push_back(std::string("rate.appLaunched ") + (b ? "1" : "0")); }
    void ratePrompterAppEnteredForeground(bool b) override
    {
        log.push_back(std::string("rate.appEnteredForeground ") + (b ? "1" : "0"));
    }
    void installStoreCatalog() override { log.push_back("store.install"); }
    BooksManager& booksManager() override;
    void createReadingSettings() override { log.push_back("settings.manager"); }
    bool hyphenationEnabled() override
    {
        log.push_back("settings.hyphenationEnabled");
        return hyphenation;
    }
    void warmUpHyphenator() override { log.push_back("hyphenator.warmUp"); }
    void prepareScreenDensity() override { log.push_back("ppi.prepare"); }
    void createBookWithURL(const std::string& url, bool open) override
    {
        // Only the entry is made: no book reaches the library that booksManager() returns.
        log.push_back("library.createBookWithURL " + url + (open ? " open" : " unopened"));
    }
    void rescanDocumentsFolder() override { log.push_back("library.rescan"); }

    // The entries that begin with `prefix`, in order.
    std::vector<std::string> entries(const std::string& prefix) const;

private:
    // Empty until booksManager() is first called, so a test that never asks for the library
    // creates none.
    std::shared_ptr<BooksManager> m_library;
};

} // namespace lumentra::test
