#pragma once
// The shell's services in the application: the library, the reading core, the store's catalog, the crash
// reporter, the rating prompt and the share configuration (QVConfigurator) as they are; the rest of the share
// framework, until it is in place, as services with nothing to do (a log line each: no share is queued); the first
// analytics client's events through its sink; the Tally client's sessions and events recorded in its event store and
// uploaded to the configured service.
#include <string>

#include "shell/launch/ShellServices.h"

namespace lumentra {

class AppShellServices : public ShellServices {
public:
    // Uploads go to the bundle's configured analytics address.
    AppShellServices();
    // ...or to `tallyAddress` ("" sends nothing).
    explicit AppShellServices(std::string tallyAddress);

    void flushOfflineQueue() override;
    void installShareConfiguration() override;
    std::string shareConfigurationValue(const std::string& key) override;
    bool facebookHandleOpenURL(const std::string& url) override;

    void beaconSetAppVersion(const std::string& version) override;
    void beaconStartSession(const std::string& apiKey) override;
    void beaconSetUserID(const std::string& userID) override;
    void beaconLogEvent(const std::string& event) override;
    void beaconLogError(const std::string& errorID, const std::string& message, const std::string& exception) override;
    void tallyStartSession(const std::string& applicationKey) override;
    void tallyTagEvent(const std::string& event) override;
    void tallyClose() override;
    void tallyResume() override;
    void tallyUpload() override;

    bool hasPendingCrashReport() override;
    fnd::Data loadPendingCrashReportData() override;
    void purgePendingCrashReport() override;
    void enableCrashReporter() override;

    void ratePrompterAppLaunched(bool canPromptForRating) override;
    void ratePrompterAppEnteredForeground(bool canPromptForRating) override;

    void installStoreCatalog() override;
    BooksManager& booksManager() override;
    void createReadingSettings() override;
    bool hyphenationEnabled() override;
    void warmUpHyphenator() override;
    void prepareScreenDensity() override;
    void createBookWithURL(const std::string& url, bool openWhenFinished) override;
    void rescanDocumentsFolder() override;

private:
    std::string m_tallyAddress;
};

} // namespace lumentra
