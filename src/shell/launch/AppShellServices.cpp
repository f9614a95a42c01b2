/*
 * Passes the calls made on the shell's service interface on to shared managers and static entry
 * points of the share, analytics, crash, rating, store and reading subsystems. The object's own
 * state is just the Tally upload address; sessions, settings and the library live in those shared
 * objects, so a second instance would act on the same ones. Some calls prepare for others: the
 * share configuration comes before its values are read, and starting the Tally session is what
 * hands over the upload address.
 */
#include "shell/launch/AppShellServices.h"

#include "engine/css/epubPPIConvertor.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Log.h"
#include "library/service/BooksManager.h"
#include "library/service/StoreCatalog.h"
#include "share/book/BookSharePresenter.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/ShareServices.h"
#include "share/services/facebook/SHRFacebook.h"
#include "share/ui/SHR.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/ShareSheetPresenter.h"
#include "shell/launch/ShellConfiguration.h"
#include "shell/rating/RatePrompter.h"
#include "store/screens/ShopCatalog.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/crash/QVCrashReporter.h"
#include "telemetry/tally/TallySession.h"

namespace lumentra {

// Reads the bundle's configuration once, here; a change to it afterwards does not reach the
// address kept for Tally.
AppShellServices::AppShellServices()
    : AppShellServices(ShellConfiguration::fromBundle().tallyAddress)
{
}

AppShellServices::AppShellServices(std::string tallyAddress)
    : m_tallyAddress(std::move(tallyAddress))
{
}

void AppShellServices::flushOfflineQueue()
{
    // The services first, so that their queued shares find them.
    registerShareServices();
    // The flush does not depend on installShareConfiguration() having run, as the services were
    // registered just above. Both methods register them, so registerShareServices() has to bear
    // being called more than once.
    SHROfflineQueue::flushOfflineQueue();
}

void AppShellServices::installShareConfiguration()
{
    // shareConfigurationValue() reads from this shared configuration, so the configurator is put
    // in place before anything else in the share framework is set up.
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    SHR::initialize();
    registerShareServices();
    BookSharePresenter::install(std::make_shared<ShareSheetPresenter>());
}

std::string AppShellServices::shareConfigurationValue(const std::string& key)
{
    return SHRConfiguration::sharedInstance().configurationValue(key).asString();
}

bool AppShellServices::facebookHandleOpenURL(const std::string& url)
{
    return SHRFacebook::handleOpenURL(url);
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
    // Logged before the analytics client is called, so the local line does not depend on that
    // call. The method touches no member, which matters because the interface lets it run on any
    // thread.
    fnd::logf(fnd::LogLevel::Error, "%s: %s (%s)", errorID.c_str(), message.c_str(), exception.c_str());
    BeaconAnalytics::logError(errorID, message, exception);
}

void AppShellServices::tallyStartSession(const std::string& applicationKey)
{
    TallySession& session = TallySession::sharedTallySession();
    // The address is set before the session starts, so that it is there for anything the start
    // sends. The other Tally methods do not set it and rely on this one having run.
    session.setUploadAddress(m_tallyAddress);
    session.startSession(applicationKey);
}

void AppShellServices::tallyTagEvent(const std::string& event)
{
    TallySession::sharedTallySession().tagEvent(event);
}

void AppShellServices::tallyClose()
{
    TallySession::sharedTallySession().close();
}

void AppShellServices::tallyResume()
{
    TallySession::sharedTallySession().resume();
}

void AppShellServices::tallyUpload()
{
    TallySession::sharedTallySession().upload();
}

bool AppShellServices::hasPendingCrashReport()
{
    return QVCrashReporter::sharedReporter().hasPendingCrashReport();
}

fnd::Data AppShellServices::loadPendingCrashReportData()
{
    fnd::Error error;
    std::optional<fnd::Data> data = QVCrashReporter::sharedReporter().loadPendingCrashReportData(&error);
    // A failed load is logged and becomes empty data, so a caller must take empty data as "no
    // report to send" and look in the log for the reason.
    if (!data) {
        fnd::logf(fnd::LogLevel::Error, "Could not load crash report: %s", error.description().c_str());
        return {};
    }
    return *data;
}

void AppShellServices::purgePendingCrashReport()
{
    fnd::Error error;
    // A failure goes to the log alone; the caller is not told that the report may still be
    // pending.
    if (!QVCrashReporter::sharedReporter().purgePendingCrashReport(&error))
        fnd::logf(fnd::LogLevel::Error, "Could not purge crash report: %s", error.description().c_str());
}

void AppShellServices::enableCrashReporter()
{
    fnd::Error error;
    // A warning and no more: the launch goes on without crash reporting.
    if (!QVCrashReporter::sharedReporter().enableCrashReporter(&error))
        fnd::logf(fnd::LogLevel::Warning, "Could not enable the crash reporter: %s", error.description().c_str());
}

void AppShellServices::ratePrompterAppLaunched(bool canPromptForRating)
{
    const ShellConfiguration configuration = ShellConfiguration::fromBundle();
    // The store's address and id are set before the launch is counted, so that a prompt raised by
    // it already knows its store page. ratePrompterAppEnteredForeground() does not set them and
    // relies on this call having come first.
    RatePrompter::sharedInstance()->setStore(configuration.appStoreAddress, configuration.appStoreID);
    RatePrompter::appLaunched(canPromptForRating);
}

void AppShellServices::ratePrompterAppEnteredForeground(bool canPromptForRating)
{
    RatePrompter::appEnteredForeground(canPromptForRating);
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
    // Called for its effect alone: asking for the shared manager is what brings the settings into
    // being, and the reference is dropped.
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
    // The optional middle argument stays unset, as the interface carries just the URL and the
    // flag.
    BooksManager::manager().createBookWithURL(url, std::nullopt, openWhenFinished);
}

void AppShellServices::rescanDocumentsFolder()
{
    BooksManager::manager().rescanDocumentsFolder();
}

} // namespace lumentra
