/*
 * Presents one controller at a time, as a small state machine over the current view, the pending
 * view and the dismissing flag. showViewController either presents at once or parks the newcomer
 * and starts a dismissal; the shown view's later report to viewWasDismissed clears the state and
 * schedules showPendingView, which goes back through showViewController. A view that fails to
 * report its dismissal leaves the presenter waiting with the flag raised. The favourites work is
 * separate: the lists live in the user defaults under a key built from the configured prefix and
 * the type, and reading a list may also write it back.
 */
#include "share/ui/SHR.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationBar.h"
#include "ui/core/Window.h"
#include "ui/mail/MailComposeViewController.h"
#include "util/net/Reachability.h"

namespace lumentra {

namespace {
constexpr double kPendingViewDelay = 0.02;
constexpr double kDismissRetryDelay = 0.05;

std::string configString(const std::string& key)
{
    return SHRConfiguration::sharedInstance().configurationValue(key).asString();
}

std::string favoritesKey(int32_t type)
{
    std::string prefix = configString("favsPrefixKey");
    return prefix + std::to_string(type);
}

// The order matters, as the share sheet builds its buttons in it. A type without a case starts
// with an empty list.
std::vector<std::string> defaultFavorites(int32_t type)
{
    switch (type) {
    case 1: return { "SHRTwitter", "SHRFacebook", "SHRReadItLater", "SHRVkontakte" };
    case 2: return { "SHRMail", "SHRTwitter", "SHRFacebook", "SHRVkontakte", "SHRLinkedIn" };
    case 3: return { "SHRMail", "SHRFacebook", "SHRCopy", "SHRVkontakte" };
    case 4: return { "SHRMail", "SHREvernote" };
    default: return {};
    }
}

std::vector<std::string> stringsOf(const fnd::Value& array)
{
    std::vector<std::string> strings;
    // Members that are not strings are skipped, so an odd entry in the stored defaults shortens
    // the list and does not spoil it.
    for (const fnd::Value& member : array.asArray())
        if (member.isString()) strings.push_back(member.asString());
    return strings;
}

fnd::Value arrayOf(const std::vector<std::string>& strings)
{
    fnd::Array array;
    for (const std::string& s : strings) array.emplace_back(s);
    return fnd::Value::array(std::move(array));
}

// The share menu stores "SHRExcluded" as a dictionary of ids (its keys count); an array of ids is read too.
std::vector<std::string> excludedIds(const fnd::Value& excluded)
{
    if (excluded.isDictionary()) {
        std::vector<std::string> ids;
        for (const auto& [key, value] : excluded.asDictionary()) ids.push_back(key);
        return ids;
    }
    return stringsOf(excluded);
}

// True when `reporter` is `shown` or a controller held inside it.
bool isWithin(const ui::ViewController* reporter, const ui::ViewController* shown)
{
    // Climbs from the reporter towards the root, so the shown controller itself matches on the
    // first step.
    for (const ui::ViewController* c = reporter; c; c = c->parentViewController())
        if (c == shown) return true;
    return false;
}

void applyBarStyle(ui::NavigationController& navigation)
{
    navigation.navigationBar().setBarStyle(static_cast<ui::BarStyle>(SHR::barStyle()));
}

// The name the configuration's bar tints are keyed by: a sharer's class name, else the C++ class's own name.
std::string controllerClassName(const ui::ViewController& controller)
{
    if (auto* sharer = dynamic_cast<const SHRSharer*>(&controller)) return sharer->className();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the raw type name stands in.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(controller).name();
    // Cuts the namespaces: "lumentra::SHRCustomShareMenu" becomes "SHRCustomShareMenu".
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}
} // namespace

SHR& SHR::currentHelper()
{
    static SHR* helper = [] {
        SHR::initialize();
        return new SHR;
    }();
    return *helper;
}

void SHR::initialize()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    // The hook looks the presenter up when it fires, not here: currentHelper calls this function
    // while its own static is being initialised, and entering that initialisation again would be
    // undefined behaviour.
    ui::MailComposeViewController::setDisappearanceHook(
        [](ui::MailComposeViewController& composer) { SHR::currentHelper().viewWasDismissed(&composer); });
}

// Follows the chain of modal controllers to its end, because a controller that already presents
// one cannot take a second. Null in gives null out.
ui::ViewController* SHR::getTopViewController(ui::ViewController* controller)
{
    while (controller && controller->modalViewController()) controller = controller->modalViewController().get();
    return controller;
}

ui::ViewController* SHR::getCurrentRootViewController() const
{
    if (m_rootViewController) return m_rootViewController;
    ui::Window* window = ui::Window::keyWindow();
    if (!window || window->windowLevel() != ui::Window::kWindowLevelNormal) return nullptr;
    for (const auto& subview : window->subviews()) {
        if (auto* controller = dynamic_cast<ui::ViewController*>(subview->viewController())) return controller;
        // Ends the search after the first subview. If that one has no controller, the window's own
        // root is used.
        break;
    }
    return window->rootViewController().get();
}

ui::ViewController* SHR::rootViewForCustomUIDisplay() const
{
    return getTopViewController(getCurrentRootViewController());
}

void SHR::setRootViewController(ui::ViewController* controller)
{
    // A raw pointer that overrides the window lookup until it is replaced. It does not keep the
    // controller alive, so it must be set to null before the controller is destroyed.
    currentHelper().m_rootViewController = controller;
}

void SHR::showViewController(std::shared_ptr<ui::ViewController> controller)
{
    if (!controller) return;
    m_currentRootViewController = getCurrentRootViewController();
    ui::ViewController* presenting = getTopViewController(m_currentRootViewController);

    // A view that went without telling (its presentation was refused or torn down) holds nothing up.
    if (m_currentView && !m_currentView->presentingViewController() && !m_isDismissingView) m_currentView.reset();
    if (m_currentView) {
        // There is one waiting slot and the latest arrival takes it: with A shown, if B and then C
        // arrive before A has gone, C follows A and B is let go.
        m_pendingView = std::move(controller);
        if (!m_isDismissingView) {
            // Raised before the dismissal is asked for, so that a report arriving from inside that
            // call has the last word and leaves it lowered.
            m_isDismissingView = true;
            dismissCurrentView(true);
        }
        return;
    }

    std::shared_ptr<ui::ViewController> shown = controller;
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller);
    if (!navigation) {
        navigation = std::make_shared<ui::NavigationController>(controller);
        shown = navigation;
        // The tint is looked up by the inner controller's name, not the wrapper's. A navigation
        // controller handed in by the caller keeps its own tint, but still gets the configured bar
        // and modal styles below.
        if (auto tint = SHRConfiguration::sharedInstance().barTintForView(controllerClassName(*controller)))
            navigation->navigationBar().setTintColor(*tint);
    }
    navigation->setModalPresentationStyle(static_cast<ui::ModalPresentationStyle>(modalPresentationStyle()));
    navigation->setModalTransitionStyle(static_cast<ui::ModalTransitionStyle>(modalTransitionStyle()));
    applyBarStyle(*navigation);
    if (presenting) presenting->presentModalViewController(shown, true);
    // Cleared whether or not the presentation succeeded, so a pending view that was refused is
    // dropped and not tried again.
    m_pendingView.reset();
    // Without a root, or while the platform refuses the presentation, nothing shows: stay idle.
    if (!shown->presentingViewController()) {
        fnd::log(fnd::LogLevel::Error, "The share presenter found nothing to present from");
        return;
    }
    m_currentView = std::move(shown);
}

void SHR::hideCurrentViewControllerAnimated(bool animated)
{
    if (m_isDismissingView || !m_currentView) return;
    if (m_currentView->presentingViewController()) {
        m_isDismissingView = true;
        dismissCurrentView(animated);
        return;
    }
    // Nothing presents the view any longer, so no disappearance is to be waited for and letting go
    // of it is enough.
    m_currentView.reset();
}

void SHR::dismissCurrentView(bool animated)
{
    ui::ViewController* presenter = m_currentView ? m_currentView->presentingViewController() : nullptr;
    if (!presenter) return;
    // The platform ignores a dismissal while the presentation still runs: ask again once it has, so that the
    // view goes and reports its disappearance.
    if (!m_currentView->isAppeared()) {
        // Held weakly, so that the retry does not prolong the view's life. The retry acts only if
        // the same view is still current and still being dismissed; the separate null test is
        // needed because an expired pointer would compare equal to an empty m_currentView.
        std::weak_ptr<ui::ViewController> shown = m_currentView;
        fnd::RunLoop::main().perform(
            [shown, animated] {
                SHR& helper = SHR::currentHelper();
                if (helper.m_isDismissingView && helper.m_currentView && helper.m_currentView == shown.lock())
                    helper.dismissCurrentView(animated);
            },
            kDismissRetryDelay);
    }
    presenter->dismissModalViewControllerAnimated(animated);
}

void SHR::viewWasDismissed(const ui::ViewController* reporter)
{
    // The shown view is often the navigation controller wrapped around a form, while the report
    // comes from the form inside it, so an equality test would miss it.
    if (m_currentView && !isWithin(reporter, m_currentView.get())) return;
    // The state goes back to idle before the notification is posted, so an observer already finds
    // the presenter free.
    m_isDismissingView = false;
    m_currentView.reset();
    m_currentRootViewController = nullptr;
    // Heard by whoever waits for the screen to be free (the platform tweet composer's sharer).
    fnd::NotificationCenter::defaultCenter().post(SHRHideCurrentViewFinished, this);
    if (m_pendingView) fnd::RunLoop::main().perform([] { SHR::currentHelper().showPendingView(); }, kPendingViewDelay);
}

void SHR::showPendingView()
{
    // The slot is tested again because it may have been emptied during the delay. The argument is
    // a copy, so the controller survives the reset of m_pendingView inside showViewController.
    if (m_pendingView) showViewController(m_pendingView);
}

void SHR::resetForTesting()
{
    m_currentView.reset();
    m_pendingView.reset();
    m_isDismissingView = false;
    m_rootViewController = nullptr;
    m_currentRootViewController = nullptr;
}

// The numbers are the platform's own enum values; an unknown or empty setting gives 0, the default
// bar.
int SHR::barStyle()
{
    const std::string style = configString("barStyle");
    if (style == "UIBarStyleBlack" || style == "UIBarStyleBlackOpaque") return 1;
    if (style == "UIBarStyleBlackTranslucent") return 2;
    return 0;
}

int SHR::modalPresentationStyle()
{
    const std::string style = configString("modalPresentationStyle");
    if (style == "UIModalPresentationFullScreen") return 0;
    if (style == "UIModalPresentationPageSheet") return 1;
    if (style == "UIModalPresentationFormSheet") return 2;
    // Any other setting falls back to 3, which is presentation in the current context.
    return 3;
}

int SHR::modalTransitionStyle()
{
    const std::string style = configString("modalTransitionStyle");
    if (style == "UIModalTransitionStyleFlipHorizontal") return 1;
    if (style == "UIModalTransitionStyleCrossDissolve") return 2;
    if (style == "UIModalTransitionStylePartialCurl") return 3;
    return 0;
}

std::vector<std::string> SHR::favoriteSharersForType(int32_t type)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const std::string key = favoritesKey(type);
    fnd::Value stored = defaults.objectForKey(key);
    std::vector<std::string> favorites;
    // A stored empty array counts as the user's list. The defaults are used and saved only when no
    // array is stored.
    if (stored.isArray()) {
        favorites = stringsOf(stored);
    } else {
        favorites = defaultFavorites(type);
        setFavorites(favorites, type);
    }
    fnd::Value excluded = defaults.objectForKey("SHRExcluded");
    if (!excluded.isNull()) {
        // The filtered list is saved too, so an exclusion removes the service for good: with type
        // 4 and "SHREvernote" excluded, { "SHRMail" } is stored, and lifting the exclusion later
        // does not bring the other back.
        for (const std::string& id : excludedIds(excluded)) std::erase(favorites, id);
        setFavorites(favorites, type);
    }
    return favorites;
}

void SHR::pushOnFavorites(const std::string& sharerId, int32_t type)
{
    std::vector<std::string> favorites = favoriteSharersForType(type);
    // Erasing first keeps the list free of duplicates, so a repeated use moves the service to the
    // front. With a maximum of 3, pushing C on { A, B, C } gives { C, A, B }, and pushing D on
    // that gives { D, C, A }. An excluded service can be pushed, but the next read removes it.
    std::erase(favorites, sharerId);
    favorites.insert(favorites.begin(), sharerId);
    const int64_t maxCount = SHRConfiguration::sharedInstance().configurationValue("maxFavCount").asInt();
    while (int64_t(favorites.size()) > maxCount && !favorites.empty()) favorites.pop_back();
    setFavorites(favorites, type);
}

void SHR::setFavorites(const std::vector<std::string>& favorites, int32_t type)
{
    fnd::UserDefaults::standard().setObject(arrayOf(favorites), favoritesKey(type));
}

fnd::Value SHR::getUserExclusions()
{
    // Shares the favourites' prefix but is a separate entry from "SHRExcluded", the one that
    // filters the favourites.
    return fnd::UserDefaults::standard().objectForKey(configString("favsPrefixKey") + "Exclusions");
}

void SHR::setUserExclusions(const fnd::Value& exclusions)
{
    fnd::UserDefaults::standard().setObject(exclusions, configString("favsPrefixKey") + "Exclusions");
}

const fnd::Value& SHR::sharersDictionary()
{
    // A failed read is remembered as well: the empty dictionary then stays for the life of the
    // process, and logoutOfAll finds no services in it.
    static const fnd::Value dictionary = [] {
        const std::string path = fnd::Bundle::main().pathForResource(configString("sharersPlistName"), "");
        std::optional<fnd::Value> read = path.empty() ? std::nullopt : fnd::readPropertyListFile(path);
        return read && read->isDictionary() ? *read : fnd::Value::dictionary();
    }();
    return dictionary;
}

void SHR::logoutOfAll()
{
    const fnd::Value* services = sharersDictionary().find("services");
    if (!services) return;
    for (const std::string& id : stringsOf(*services)) logoutOfService(id);
}

void SHR::logoutOfService(const std::string& sharerId)
{
    // Logging out needs an instance, so one is made just for this call. An id the registry cannot
    // create is passed over.
    if (auto sharer = SHRSharerRegistry::create(sharerId)) sharer->logout();
}

fnd::Error SHR::error(const std::string& description)
{
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set(fnd::NSLocalizedDescriptionKey, fnd::Value(description));
    return fnd::Error("sharecore", 1, std::move(userInfo));
}

bool SHR::connected()
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    // Without a reachability object the answer is no, the same as without a network.
    return reachability && reachability->currentReachabilityStatus() != NetworkNotReachable;
}

} // namespace lumentra
