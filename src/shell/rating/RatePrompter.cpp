/*
 * Turns uses and significant events into a rating question, and the answer into flags that silence
 * or delay the next one. The static entry points each start a thread that ends in the private
 * incrementAndRate, which counts and tests the conditions under m_mutex, checks the network
 * outside it and hands showRatingAlert to the main run loop. The clicked button comes back through
 * alertViewClickedButtonAtIndex, whose writes to the user defaults the next test reads. The two
 * store strings are the state kept in memory, and while either is empty uses are counted but no
 * alert is scheduled.
 */
#include "shell/rating/RatePrompter.h"

#include <netinet/in.h>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLRequest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/core/Application.h"
#include "ui/core/Device.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr const char* kApplicationName = "Lumentra";
// Only whether the probe request can be made counts; it is never sent.
constexpr const char* kProbeAddress = "https://www.debian.org/";
constexpr double kProbeTimeout = 20;
// The platform's bit for a link brought up for the moment; this platform's routes never report it.
constexpr uint32_t kTransientConnection = 1u << 0;

// A missing or non-string version becomes "", which increment then compares like any other
// version.
std::string bundleVersion()
{
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    return version.isString() ? version.asString() : "";
}

std::string localizedFormat(const char* key)
{
    return fnd::substituteFormat(fnd::localizedString(key), { kApplicationName });
}

// Wall-clock seconds, so that a date stored in one run can be subtracted from the time of a later
// one.
double now()
{
    return fnd::Date::now().timeIntervalSince1970();
}

} // namespace

const std::shared_ptr<RatePrompter>& RatePrompter::sharedInstance()
{
    // The shared_ptr itself is on the heap and not deleted, so no destructor runs at exit while a
    // detached counting thread may still use the prompter. The private constructor rules out
    // make_shared, and shared_from_this needs the shared ownership.
    static auto* instance = new std::shared_ptr<RatePrompter>(new RatePrompter());
    return *instance;
}

void RatePrompter::setStore(std::string appStoreAddress, std::string appStoreID)
{
    // The counting threads read both strings under this mutex, so none can see a new address with
    // an old id.
    std::lock_guard lock(m_mutex);
    m_appStoreAddress = std::move(appStoreAddress);
    m_appStoreID = std::move(appStoreID);
}

void RatePrompter::appLaunched(bool canPromptForRating)
{
    // Where the device keeps the application alive in the background, each entry into the foreground is a use,
    // and the start is one of them.
    if (ui::Device::currentDevice().multitaskingSupported()) return;
    appEnteredForeground(canPromptForRating);
}

void RatePrompter::appLaunched()
{
    appLaunched(true);
}

void RatePrompter::appEnteredForeground(bool canPromptForRating)
{
    // The closure holds its own shared_ptr, and the caller does not wait for the defaults to be
    // read and written.
    fnd::Thread::detachNewThread("RatePrompter",
        [prompter = sharedInstance(), canPromptForRating] { prompter->incrementAndRate(canPromptForRating); });
}

void RatePrompter::userDidSignificantEvent(bool canPromptForRating)
{
    fnd::Thread::detachNewThread("RatePrompter", [prompter = sharedInstance(), canPromptForRating] {
        prompter->incrementSignificantEventAndRate(canPromptForRating);
    });
}

void RatePrompter::incrementAndRate(bool canPromptForRating)
{
    incrementAndRate(Counter::Uses, canPromptForRating);
}

void RatePrompter::incrementSignificantEventAndRate(bool canPromptForRating)
{
    incrementAndRate(Counter::SignificantEvents, canPromptForRating);
}

// The count is kept whatever the outcome: a disallowed prompt, an unmet condition or a missing
// network skips just the alert, and a later event tests everything again.
void RatePrompter::incrementAndRate(Counter counter, bool canPromptForRating)
{
    bool met = false;
    {
        // The mutex is not recursive, so the code in this scope calls the Locked form of the test.
        // The scope ends before the network check, so that setStore and other counts need not wait
        // for it.
        std::lock_guard lock(m_mutex);
        increment(counter);
        // Without a review page "Rate" would open nothing and still end the questions: no prompt then.
        met = canPromptForRating && ratingConditionsHaveBeenMetLocked()
            && !reviewURL(fnd::Bundle::main().infoDictionary(), m_appStoreAddress, m_appStoreID).empty();
    }
    if (met && connectedToNetwork()) {
        fnd::RunLoop::main().perform([self = shared_from_this()] { self->showRatingAlert(); });
    }
}

void RatePrompter::incrementUseCount()
{
    std::lock_guard lock(m_mutex);
    increment(Counter::Uses);
}

void RatePrompter::incrementSignificantEventCount()
{
    std::lock_guard lock(m_mutex);
    increment(Counter::SignificantEvents);
}

// The caller holds m_mutex, since two unguarded threads could read the same count and lose one. A
// changed version starts afresh: with "1.0" stored, 7 uses and a rating given, a use under "1.1"
// leaves 1 use, 0 significant events and no rating.
void RatePrompter::increment(Counter counter)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const std::string version = bundleVersion();
    std::string trackingVersion = defaults.stringForKey(kCurrentVersion).value_or("");
    // The first count adopts the running version and so takes the equal branch below, which sets
    // the date and raises the count from 0 to 1.
    if (!defaults.stringForKey(kCurrentVersion)) {
        trackingVersion = version;
        defaults.setObject(fnd::Value(version), kCurrentVersion);
    }
    const char* counted = counter == Counter::Uses ? kUseCount : kSignificantEventCount;
    if (trackingVersion == version) {
        // Zero means that no first use is recorded; the first count of either kind fills it in.
        if (defaults.doubleForKey(kFirstUseDate) == 0) defaults.setDouble(now(), kFirstUseDate);
        defaults.setInteger(defaults.integerForKey(counted) + 1, counted);
    } else {
        defaults.setObject(fnd::Value(version), kCurrentVersion);
        // A significant event leaves the date at 0 for the next count to set. The use count is 0
        // as well, so the conditions cannot be met in the meantime.
        defaults.setDouble(counter == Counter::Uses ? now() : 0, kFirstUseDate);
        defaults.setInteger(counter == Counter::Uses ? 1 : 0, kUseCount);
        defaults.setInteger(counter == Counter::Uses ? 0 : 1, kSignificantEventCount);
        // Both answers hold for one version: after an update even a user who declined can be asked
        // again.
        defaults.setBool(false, kRatedCurrentVersion);
        defaults.setBool(false, kDeclinedToRate);
        defaults.setDouble(0, kReminderRequestDate);
    }
    defaults.synchronize();
}

bool RatePrompter::ratingConditionsHaveBeenMet() const
{
    std::lock_guard lock(m_mutex);
    return ratingConditionsHaveBeenMetLocked();
}

// The caller holds m_mutex. With the first use at time T, the 11th use at T + 172799 is too early
// and one at T + 172800 passes. A reminder date of 0 lies decades back and so holds nothing up.
bool RatePrompter::ratingConditionsHaveBeenMetLocked() const
{
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const double time = now();
    return time - defaults.doubleForKey(kFirstUseDate) >= kWaitSeconds
        && defaults.integerForKey(kUseCount) >= kUsesUntilPrompt
        && defaults.integerForKey(kSignificantEventCount) >= kSignificantEventsUntilPrompt
        && !defaults.boolForKey(kDeclinedToRate) && !defaults.boolForKey(kRatedCurrentVersion)
        && time - defaults.doubleForKey(kReminderRequestDate) >= kWaitSeconds;
}

bool RatePrompter::connectedToNetwork() const
{
    // The all-zero address makes the reachability query ask about the default route and not about
    // a particular host.
    sockaddr_in zeroAddress {};
    zeroAddress.sin_family = AF_INET;
    auto target = sys::ReachabilityTarget::createWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
    const std::optional<uint32_t> flags = target ? target->flags() : std::nullopt;
    // A target that cannot be made and flags that cannot be read both end here, and count as no
    // network.
    if (!flags) {
        fnd::log(fnd::LogLevel::Warning, "Error. Could not recover network reachability flags");
        return false;
    }
    const bool reachable = *flags & sys::kSCNetworkReachabilityFlagsReachable;
    const bool needsConnection = *flags & sys::kSCNetworkReachabilityFlagsConnectionRequired;
    const bool transient = *flags & kTransientConnection;
    const fnd::URLRequest probe(kProbeAddress, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kProbeTimeout);
    const bool probeMade = !probe.url().empty();
    // A reachable route that still needs a connection brought up fails, unless the transient bit
    // is set.
    return ((reachable && !needsConnection) || transient) && probeMade;
}

void RatePrompter::showRatingAlert()
{
    // The order of the titles is tied to the switch in alertViewClickedButtonAtIndex: cancel is 0,
    // the OK button 1 and the later button 2.
    auto alert = ui::AlertView::create(localizedFormat("STRING_RATE_MESSAGE_TITLE_%@"),
        localizedFormat("STRING_RATE_MESSAGE_FORMAT_%@"), weak_from_this(),
        fnd::localizedString("STRING_RATE_MESSAGE_CANCEL_BUTTON"),
        { localizedFormat("STRING_RATE_OK_BUTTON_%@"), fnd::localizedString("STRING_RATE_LATER_BUTTON") });
    alert->show();
}

void RatePrompter::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    switch (buttonIndex) {
    case 0:
        defaults.setBool(true, kDeclinedToRate);
        defaults.synchronize();
        break;
    case 1: {
        std::string address;
        std::string storeID;
        {
            // Both strings are copied together under the lock, which is released before the page
            // is opened.
            std::lock_guard lock(m_mutex);
            address = m_appStoreAddress;
            storeID = m_appStoreID;
        }
        const std::string url = reviewURL(fnd::Bundle::main().infoDictionary(), address, storeID);
        // Records the choice of the button, not a finished review; increment clears it at the next
        // version.
        defaults.setBool(true, kRatedCurrentVersion);
        defaults.synchronize();
        if (!url.empty()) ui::Application::sharedApplication().openURL(url);
        break;
    }
    case 2:
        // Restarts the two-day wait; the use count stays, so the first use after the wait can
        // prompt.
        defaults.setDouble(now(), kReminderRequestDate);
        defaults.synchronize();
        break;
    // Another index stores nothing, so the next use may ask again.
    default:
        break;
    }
}

std::string RatePrompter::reviewURL(
    const fnd::Value& infoDictionary, const std::string& appStoreAddress, const std::string& storeID)
{
    if (appStoreAddress.empty() || storeID.empty()) return "";
    std::string base = appStoreAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const bool phoneOnly = infoDictionary.isDictionary()
        && !infoDictionary.get("UISupportedInterfaceOrientations").isNull()
        && infoDictionary.get("UISupportedInterfaceOrientations~ipad").isNull();
    if (phoneOnly) return base + "/WebObjects/MZStore.woa/wa/viewSoftware?id=" + storeID;
    return base + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + storeID
        + "&onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software";
}

} // namespace lumentra
