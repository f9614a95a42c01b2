#include "shell/launch/AppShellServices.h"

#include "engine/css/epubPPIConvertor.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Log.h"
#include "library/service/BooksManager.h"
#include "library/service/StoreCatalog.h"
#include "store/screens/ShopCatalog.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/crash/QVCrashReporter.h"
#include "telemetry/tally/TallySession.h"

namespace lumentra {

namespace {

void note(const char* what)
{
    fnd::logf(fnd::LogLevel::Debug, "Shell service not in place: %s", what);
}

} // namespace

void AppShellServices::flushOfflineQueue()
{
    note("offline share queue");
}

void AppShellServices::installShareConfiguration()
{
    note("share configuration");
}

std::string AppShellServices::shareConfigurationValue(const std::string&)
{
    return "";
}

bool AppShellServices::facebookHandleOpenURL(const std::string&)
{
    return false;
}

void AppShellServices::beaconSetAppVersion(const std::string& version)
{
    BeaconAnalytics::setAppVersion(version);
}

void AppShellServices::beaconStartSession(const std::string& apiKey)
{
    BeaconAnalytics::startSession(apiKey);
}

void AppShellServices::beaconSetUserID(const std::string& userID)
{
    BeaconAnalytics::setUserID(userID);
}

void AppShellServices::beaconLogEvent(const std::string& event)
{
    BeaconAnalytics::logEvent(event);
}

void AppShellServices::beaconLogError(
    const std::string& errorID, const std::string& message, const std::string& exception)
{
    fnd::logf(fnd::LogLevel::Error, "%s: %s (%s)", errorID.c_str(), message.c_str(), exception.c_str());
    BeaconAnalytics::logError(errorID, message, exception);
}

void AppShellServices::tallyStartSession(const std::string&)
{
    note("event store session");
}

void AppShellServices::tallyTagEvent(const std::string& event)
{
    TallySession::sharedTallySession().tagEvent(event, {});
}

void AppShellServices::tallyClose()
{
    note("event store close");
}

void AppShellServices::tallyResume()
{
    note("event store resume");
}

void AppShellServices::tallyUpload()
{
    note("event store upload");
}

bool AppShellServices::hasPendingCrashReport()
{
    return QVCrashReporter::sharedReporter().hasPendingCrashReport();
}

fnd::Data AppShellServices::loadPendingCrashReportData()
{
    fnd::Error error;
    std::optional<fnd::Data> data = QVCrashReporter::sharedReporter().loadPendingCrashReportData(&error);
    if (!data) {
        fnd::logf(fnd::LogLevel::Error, "Could not load crash report: %s", error.description().c_str());
        return {};
    }
    return *data;
}

void AppShellServices::purgePendingCrashReport()
{
    fnd::Error error;
    if (!QVCrashReporter::sharedReporter().purgePendingCrashReport(&error))
        fnd::logf(fnd::LogLevel::Error, "Could not purge crash report: %s", error.description().c_str());
}

void AppShellServices::enableCrashReporter()
{
    fnd::Error error;
    if (!QVCrashReporter::sharedReporter().enableCrashReporter(&error))
        fnd::logf(fnd::LogLevel::Warning, "Could not enable the crash reporter: %s", error.description().c_str());
}

void AppShellServices::ratePrompterAppLaunched(bool)
{
    note("rating prompt");
}

void AppShellServices::ratePrompterAppEnteredForeground(bool)
{
    note("rating prompt");
}

void AppShellServices::installStoreCatalog()
{
    StoreCatalog::install(std::make_shared<ShopCatalog>());
}

BooksManager& AppShellServices::booksManager()
{
    return BooksManager::manager();
}

void AppShellServices::createReadingSettings()
{
    SettingsManager::manager();
}

bool AppShellServices::hyphenationEnabled()
{
    return SettingsManager::manager().hyphenationIsEnabled();
}

void AppShellServices::warmUpHyphenator()
{
    epubHyphenator::loadInBackground();
}

void AppShellServices::prepareScreenDensity()
{
    epubPPIConvertor::prepare();
}

void AppShellServices::createBookWithURL(const std::string& url, bool openWhenFinished)
{
    BooksManager::manager().createBookWithURL(url, std::nullopt, openWhenFinished);
}

void AppShellServices::rescanDocumentsFolder()
{
    BooksManager::manager().rescanDocumentsFolder();
}

} // namespace lumentra
