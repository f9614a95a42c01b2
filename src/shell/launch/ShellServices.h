#pragma once
// What the application delegate asks of the subsystems beside the shell (the crash reporter, both analytics
// clients, the share framework, the rating prompt) and of the library and the reading core, behind one
// interface: the application runs over the real ones, tests over a recording double, and a service not yet
// in place answers as a service with nothing to do would. Main thread, as the delegate calls them.
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class BooksManager;

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The share framework.
    virtual void flushOfflineQueue() = 0;
    virtual void installShareConfiguration() = 0;
    // A configuration value of the share framework by key ("facebookAppId"); "" when it has none.
    virtual std::string shareConfigurationValue(const std::string& key) = 0;
    // The Facebook login's return; true when it was one.
    virtual bool facebookHandleOpenURL(const std::string& url) = 0;

    // The first analytics client.
    virtual void beaconSetAppVersion(const std::string& version) = 0;
    virtual void beaconStartSession(const std::string& apiKey) = 0;
    virtual void beaconSetUserID(const std::string& userID) = 0;
    virtual void beaconLogEvent(const std::string& event) = 0;
    // Any thread (the uncaught-exception handler calls it where the exception went).
    virtual void beaconLogError(const std::string& errorID, const std::string& message, const std::string& exception)
        = 0;
    // The second analytics client.
    virtual void tallyStartSession(const std::string& applicationKey) = 0;
    virtual void tallyTagEvent(const std::string& event) = 0;
    virtual void tallyClose() = 0;
    virtual void tallyResume() = 0;
    virtual void tallyUpload() = 0;

    // The crash reporter.
    virtual bool hasPendingCrashReport() = 0;
    virtual fnd::Data loadPendingCrashReportData() = 0;
    virtual void purgePendingCrashReport() = 0;
    virtual void enableCrashReporter() = 0;

    // The rating prompt.
    virtual void ratePrompterAppLaunched(bool canPromptForRating) = 0;
    virtual void ratePrompterAppEnteredForeground(bool canPromptForRating) = 0;

    // The store: puts its catalog where the library asks for item names and the shelves for the category list.
    // The catalog itself is made where it is first asked for.
    virtual void installStoreCatalog() = 0;

    // The library and the reading core.
    virtual BooksManager& booksManager() = 0;
    virtual void createReadingSettings() = 0;
    virtual bool hyphenationEnabled() = 0;
    // Builds the hyphenator on a thread of its own.
    virtual void warmUpHyphenator() = 0;
    virtual void prepareScreenDensity() = 0;
    // A book for a handed-over URL, opened once ready when `openWhenFinished`.
    virtual void createBookWithURL(const std::string& url, bool openWhenFinished) = 0;
    virtual void rescanDocumentsFolder() = 0;
};

} // namespace lumentra
