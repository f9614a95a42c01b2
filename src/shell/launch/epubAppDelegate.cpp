/*
 * Drives the application from launch to termination. didFinishLaunchingWithOptions starts the
 * services, reports on the previous run, builds the shelves and then acts on the push or URL that
 * started the application; the later callbacks keep the clean-end mark, the tally session and the
 * reader's state. The user defaults carry facts from one run to the next, so the launch reads the
 * previous run's values for its reports before it writes its own. Pushes meet in pushDispatcher,
 * whether they started the application or arrived later.
 */
#include "shell/launch/epubAppDelegate.h"

#include <atomic>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/UncaughtException.h"
#include "foundation/UserDefaults.h"
#include "reader/screen/EMBookViewController.h"
#include "shell/launch/LaunchReport.h"
#include "shell/launch/ShelfRoot.h"
#include "shell/launch/ShellServices.h"
#include "shell/launch/StorageMove.h"
#include "shell/push/PushHandler.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationBar.h"
#include "ui/core/Application.h"
#include "ui/core/Device.h"
#include "ui/core/Window.h"
#include "ui/presentation/AlertView.h"
#include "util/codec/QVDigest.h"

namespace lumentra {

namespace {

constexpr const char* kPushMessageKey = "push_message";
constexpr const char* kStorageMovedKey = "StorageMoved2";
// The spelling is part of the stored data: under another key the mark of an earlier run would read
// as null, and its abrupt end would not be reported.
constexpr const char* kTerminatedCorrectlyKey = "appplicationTerminatedCorrectly";
constexpr const char* kLastRanBlockKey = "lastRanBlock";
constexpr const char* kCrashDateKey = "crashDate";
constexpr const char* kBeaconAPIKey = "K7WK5CAN1JBL4CVB0EUI";
constexpr const char* kTallyApplicationKey = "1tu67g56k90b4c12z1l8f96-3p5r56q3-3e4t-92t8-k1h4-39e3z0b67d93";
constexpr const char* kNewBookEvent = "Скачали новую книгу";

// The services the uncaught-exception handler reports to: it is a plain function.
std::atomic<ShellServices*> s_exceptionServices { nullptr };

void epubUncaughtExceptionHandler(const std::string& typeName, const std::string& text)
{
    if (ShellServices* services = s_exceptionServices.load())
        services->beaconLogError("Uncaught", "Вылет приложения", typeName + ": " + text);
}

std::string bundleVersion()
{
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    return version.isString() ? version.asString() : "";
}

// Synchronizes at once, because the mark has to outlast a process that is killed without notice.
void storeTerminatedCorrectly(bool cleanly)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value::boolean(cleanly), kTerminatedCorrectlyKey);
    defaults.synchronize();
}

// "aps" → "alert" when both are what they should be (a dictionary, a text); "" otherwise.
std::string alertTextOf(const fnd::Value& payload)
{
    const fnd::Value aps = payload.get("aps");
    if (!aps.isDictionary()) return "";
    const fnd::Value alert = aps.get("alert");
    return alert.isString() ? alert.asString() : "";
}

} // namespace

epubAppDelegate::epubAppDelegate(
    ShellServices& services, std::shared_ptr<ui::Window> window, ShellConfiguration configuration)
    : m_services(services)
    , m_window(std::move(window))
    , m_configuration(std::move(configuration))
{
}

epubAppDelegate::~epubAppDelegate()
{
    // The exchange clears the pointer only while it still names this delegate's services; other
    // services stored since then stay. It needs a local variable, because a failed exchange writes
    // the current value into it.
    ShellServices* mine = &m_services;
    s_exceptionServices.compare_exchange_strong(mine, nullptr);
}

// PushHandler::registrationFor computes its udid the same way; the two have to change together if
// reports and push registrations are to name the same device.
std::string epubAppDelegate::deviceID()
{
    return QVDigest::md5sum(TallySession::macAddress());
}

bool epubAppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const fnd::Value& launchOptions)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // 1–2: the tablet flag is the device profile's idiom, set once by the host before the launch.
    m_fromInactiveState = false;
    // 3–4
    m_services.flushOfflineQueue();
    m_services.installShareConfiguration();
    // 5
    application.registerForRemoteNotificationTypes(
        ui::RemoteNotificationTypeBadge | ui::RemoteNotificationTypeSound | ui::RemoteNotificationTypeAlert);
    application.setApplicationIconBadgeNumber(0);
    // 6
    if (launchOptions.isDictionary()) {
        const fnd::Value payload = launchOptions.get(ui::UIApplicationLaunchOptionsRemoteNotificationKey);
        if (payload.isDictionary()) {
            // The dispatch has to wait, since goToFeedBack does nothing until m_root exists. The
            // payload is parked in the defaults and read back once the shelves are built.
            defaults.setObject(payload, kPushMessageKey);
            m_fromInactiveState = true;
        } else {
            m_fromInactiveState = false;
        }
    }
    // 7
    s_exceptionServices.store(&m_services);
    // The pointer is stored first, so that the handler finds the services from its first call on.
    fnd::setUncaughtExceptionHandler(epubUncaughtExceptionHandler);
    // 8–9
    m_services.beaconSetAppVersion(bundleVersion());
    m_services.beaconStartSession(kBeaconAPIKey);
    m_services.beaconSetUserID(deviceID());
    m_services.tallyStartSession(kTallyApplicationKey);
    // 10
    if (!defaults.boolForKey(kStorageMovedKey)) replaceStorage();
    // 11: the store first, so that a failed download names its item.
    m_services.installStoreCatalog();
    BooksManager& library = m_services.booksManager();
    m_services.createReadingSettings();
    // 12–14
    if (m_services.hasPendingCrashReport()) handleCrashReport();
    m_services.enableCrashReporter();
    if (!m_sendingPLReport) {
        // A null mark means that no earlier run stored one, as on a first launch, and is not taken
        // for an abrupt end. The check is passed over when a crash report is already on its way,
        // so that one bad run does not yield two reports.
        const fnd::Value cleanly = defaults.objectForKey(kTerminatedCorrectlyKey);
        if (!cleanly.isNull() && !cleanly.asBool()) sendAbruptTerminationReport();
    }
    // 15
    storeTerminatedCorrectly(false);
    // From here on the defaults describe this run, so these writes must stay below both reports,
    // which read the previous run's last block and, for a crash, its date. kCrashDateKey receives
    // the time of this launch, and a crash later in the run is reported with it.
    defaults.setObject(fnd::Value("Initialization"), kLastRanBlockKey);
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), kCrashDateKey);
    defaults.synchronize();
    // 16–17
    if (m_services.hyphenationEnabled()) m_services.warmUpHyphenator();
    // The screen scale is the device profile's, set once by the host before the launch.
    m_services.prepareScreenDensity();
    // 18
    application.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
    // 19
    m_root = std::make_unique<app::ShelfRoot>(library);
    m_root->navigation()->navigationBar().setBarStyle(ui::BarStyle::Black);
    if (m_window) {
        m_window->setRootViewController(m_root->navigation());
        m_window->makeKeyAndVisible();
    }
    // 20
    const fnd::Value pending = defaults.objectForKey(kPushMessageKey);
    if (pending.isDictionary()) pushDispatcher(pending, application);
    // Removed whether or not it was dispatched, so that the next launch does not act on it again.
    defaults.removeObject(kPushMessageKey);
    // 21
    if (launchOptions.isDictionary()) {
        const fnd::Value url = launchOptions.get(ui::UIApplicationLaunchOptionsURLKey);
        // A login's return that started the application is the Facebook session's, never a book to download.
        if (url.isString() && !url.asString().empty() && !handleOpenURL(url.asString())) {
            // Remembered so that handleBook drops the same URL if openURL delivers it again. After
            // a launch with a.epub, a second a.epub is ignored while b.epub is added;
            // applicationWillResignActive ends the hold.
            m_launchURLHandled = url.asString();
            m_services.createBookWithURL(url.asString(), false);
        }
    }
    // 22–23
    m_services.ratePrompterAppLaunched(true);
    m_services.rescanDocumentsFolder();
    return true;
}

void epubAppDelegate::replaceStorage()
{
    // Set before the copying and whatever its counts turn out to be, so failed items are not tried
    // again at later launches.
    fnd::UserDefaults::standard().setBool(true, kStorageMovedKey);
    const StorageMoveResult moved = moveStorage(fnd::AppHome::documentsPath(), fnd::AppHome::cachesPath());
    fnd::logf(fnd::LogLevel::Info, "Storage moved: %d copied, %d passed over, %d failed", moved.copied, moved.skipped,
        moved.failed);
}

// Reads the time and the last block the previous run left behind, so it must run before the launch
// writes its own; a missing one is sent as "(null)". The version, machine and system are those of
// the present launch.
void epubAppDelegate::handleCrashReport()
{
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const fnd::Value crashDate = defaults.objectForKey(kCrashDateKey);
    LaunchReportFields fields;
    fields.udid = deviceID();
    fields.version = bundleVersion();
    fields.time = crashDate.isDate() ? fnd::Date { crashDate.asDate() }.description() : "(null)";
    fields.device = sys::machine();
    fields.osVersion = sys::systemVersion();
    fields.error = defaults.stringForKey(kLastRanBlockKey).value_or("(null)");
    const fnd::Data log = m_services.loadPendingCrashReportData();
    // The log stays until the server has it: a report that fails is sent again at the next launch.
    std::weak_ptr<epubAppDelegate> weak = weak_from_this();
    // The callback uses this plain pointer only while the delegate can be locked. The services
    // outlive the delegate, so a live delegate proves that the pointer still holds.
    ShellServices* services = &m_services;
    const bool started = sendLaunchReport(m_configuration.reportAddress, fields, log, [weak, services] {
        if (weak.lock()) services->purgePendingCrashReport();
    });
    // Set only for a send that started, and not reset during the run. It holds back the
    // abrupt-termination report and turns the second argument that handleBook gives
    // createBookWithURL to false.
    if (started) m_sendingPLReport = true;
}

void epubAppDelegate::sendAbruptTerminationReport()
{
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    LaunchReportFields fields;
    fields.udid = deviceID();
    fields.version = bundleVersion();
    fields.time = "unknown";
    fields.device = sys::machine();
    fields.osVersion = sys::systemVersion();
    fields.error = "abrupt termination - signal \"0\"? Last block: "
        + defaults.stringForKey(kLastRanBlockKey).value_or("(null)");
    // No log and no callback: this report has no stored data to purge once it is sent.
    sendLaunchReport(m_configuration.reportAddress, fields, std::nullopt, {});
}

void epubAppDelegate::applicationDidBecomeActive(ui::Application& application)
{
    fnd::log(fnd::LogLevel::Info, "applicationDidBecomeActive");
    application.setApplicationIconBadgeNumber(0);
}

void epubAppDelegate::applicationWillResignActive(ui::Application&)
{
    // Marked clean already here, as the system may end a suspended application without calling
    // applicationWillTerminate. applicationWillEnterForeground takes the mark back.
    storeTerminatedCorrectly(true);
    m_launchURLHandled.reset();
    fnd::log(fnd::LogLevel::Info, "applicationDidEnterBackground");
    if (!m_root) return;
    if (auto* reader = dynamic_cast<EMBookViewController*>(m_root->navigation()->topViewController()))
        reader->saveBookState();
}

void epubAppDelegate::applicationDidEnterBackground(ui::Application&)
{
    m_services.tallyClose();
    m_services.tallyUpload();
}

void epubAppDelegate::applicationWillEnterForeground(ui::Application&)
{
    m_services.tallyResume();
    m_services.tallyUpload();
    m_services.ratePrompterAppEnteredForeground(true);
    storeTerminatedCorrectly(false);
}

void epubAppDelegate::applicationWillTerminate(ui::Application&)
{
    storeTerminatedCorrectly(true);
    m_services.tallyClose();
    m_services.tallyUpload();
}

bool epubAppDelegate::openURL(ui::Application&, const std::string& url, const std::string&)
{
    // The Facebook session gets the first look; a URL it does not take is treated as a book.
    if (!handleOpenURL(url)) handleBook(url);
    return true;
}

bool epubAppDelegate::handleOpenURL(const std::string& url)
{
    // Without an application id every scheme would begin with "fb" followed by it.
    const std::string appID = m_services.shareConfigurationValue("facebookAppId");
    if (appID.empty()) return false;
    // Without a colon, find gives npos and the whole text is the scheme. With the id "123" the
    // scheme "fb123" goes to the Facebook session, and so does "fb123x", because only the
    // beginning is compared.
    const std::string scheme = url.substr(0, url.find(':'));
    if (!fnd::hasPrefix(scheme, "fb" + appID)) return false;
    return m_services.facebookHandleOpenURL(url);
}

void epubAppDelegate::handleBook(const std::string& url)
{
    fnd::log(fnd::LogLevel::Info, "startHandleBook");
    // The launch already added its own URL; other books handed over meanwhile are handled as any.
    if (m_launchURLHandled && *m_launchURLHandled == url) return;
    m_services.createBookWithURL(url, !m_sendingPLReport);
    m_services.beaconLogEvent(kNewBookEvent);
    m_services.tallyTagEvent(kNewBookEvent);
}

void epubAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const fnd::Data& token)
{
    // sendToken waits for the server, so this callback returns only after the registration has
    // been answered or has failed.
    PushHandler::sharedInstance().sendToken(token, m_configuration.publisherAddress);
    fnd::logf(fnd::LogLevel::Info, "My token is: %s", PushHandler::loggedToken(token).c_str());
}

void epubAppDelegate::didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const fnd::Error& error)
{
    fnd::logf(fnd::LogLevel::Info, "Failed to get token, error: %s", error.localizedDescription().c_str());
}

void epubAppDelegate::didReceiveRemoteNotification(ui::Application& application, const fnd::Value& payload)
{
    const fnd::Value type = payload.get("type");
    fnd::logf(fnd::LogLevel::Info, "Push received: %s", type.isString() ? type.asString().c_str() : "(no type)");
    pushDispatcher(payload, application);
}

void epubAppDelegate::pushDispatcher(const fnd::Value& payload, ui::Application& application)
{
    if (!payload.isDictionary()) return;
    const fnd::Value type = payload.get("type");
    if (!type.isString()) return;
    const std::string alertText = alertTextOf(payload);
    const bool active = application.applicationState() == ui::ApplicationState::Active;
    auto showAlert = [&](int tag, const char* other) {
        auto alert = ui::AlertView::create(fnd::localizedString("WARNING"), alertText, weak_from_this(),
            fnd::localizedString("CANCEL"), { fnd::localizedString(other) });
        // The tag is how alertViewClickedButtonAtIndex tells the two alerts apart, so a new kind
        // of alert needs a value of its own.
        alert->setTag(tag);
        alert->show();
    };
    if (type.asString() == "appstore") {
        // Three cases: a run started by a push opens otherAppStoreID at once; otherwise an
        // application that is not active opens appStoreID at once, and an active one asks first,
        // after which alertViewClickedButtonAtIndex opens appStoreID.
        if (m_fromInactiveState)
            openStorePage(m_configuration.otherAppStoreID);
        else if (!active)
            openStorePage(m_configuration.appStoreID);
        else
            showAlert(kAppStoreAlertTag, "GO_TO_WEBSITE");
    } else if (type.asString() == "feedback") {
        if (m_fromInactiveState || !active)
            goToFeedBack();
        else
            showAlert(kFeedbackAlertTag, "OPEN");
    }
}

void epubAppDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex()) return;
    if (alertView.tag() == kFeedbackAlertTag)
        goToFeedBack();
    else if (alertView.tag() == kAppStoreAlertTag)
        openStorePage(m_configuration.appStoreID);
}

void epubAppDelegate::goToFeedBack()
{
    // Null until the launch has built the shelves; a request before that is dropped.
    if (m_root) m_root->openFeedback();
}

void epubAppDelegate::openStorePage(const std::string& storeID)
{
    const std::string page = m_configuration.storePage(storeID);
    if (page.empty()) {
        fnd::log(fnd::LogLevel::Info, "No store address: the store page is not opened");
        return;
    }
    ui::Application::sharedApplication().openURL(page);
}

} // namespace lumentra
