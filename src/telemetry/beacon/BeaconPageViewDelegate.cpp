/*
 * Sits between a navigation or tab bar controller and its earlier delegate, forwarding each
 * callback and counting a page view when a screen has been shown or a tab selected.
 * createDelegateOnTarget reads the controller's present delegate, wraps it and installs the
 * wrapper in its place. Every callback runs inside guarded, so an exception from the wrapped
 * delegate or from the counting ends there. A process-wide list under its own mutex owns the
 * installed wrappers.
 */
#include "telemetry/beacon/BeaconPageViewDelegate.h"

#include <mutex>
#include <vector>

#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

std::mutex installedMutex;
// The delegates live as long as the process: the controllers hold them weakly.
std::vector<std::shared_ptr<BeaconPageViewDelegate>>& installed()
{
    // The vector is allocated once and not destroyed at exit, so the delegates in it outlast
    // static destruction. Callers hold installedMutex while they use the reference.
    static auto* kept = new std::vector<std::shared_ptr<BeaconPageViewDelegate>>();
    return *kept;
}

// Runs the work and answers its result; an exception goes to BeaconUtil and the fallback is
// answered instead. The fallback has the work's own result type, which is why callbacks with
// nothing to answer return a dummy 0.
template <class Work> auto guarded(Work work, decltype(work()) fallback) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        BeaconUtil::handleException(std::current_exception());
        return fallback;
    }
}

} // namespace

std::shared_ptr<BeaconPageViewDelegate> BeaconPageViewDelegate::createDelegateOnTarget(ui::ViewController& controller)
{
    std::shared_ptr<BeaconPageViewDelegate> delegate;
    // A pointer cast gives null for another type instead of throwing, so each kind of controller
    // can be tried in turn and the rest reach the null answer.
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(&controller)) {
        // The present delegate has to be read before setDelegate replaces it; read afterwards, the
        // wrapper would forward to itself without end. The session is also fixed here, so the
        // wrapper keeps counting into the one that was current at installation.
        delegate = std::make_shared<BeaconPageViewDelegate>(
            BeaconSession::currentSession(), navigation->delegate(), std::shared_ptr<ui::TabBarControllerDelegate>());
        navigation->setDelegate(delegate);
    } else if (auto* tabs = dynamic_cast<ui::TabBarController*>(&controller)) {
        delegate = std::make_shared<BeaconPageViewDelegate>(
            BeaconSession::currentSession(), std::shared_ptr<ui::NavigationControllerDelegate>(), tabs->delegate());
        tabs->setDelegate(delegate);
    } else {
        return nullptr;
    }
    // Until this point the local pointer alone keeps the wrapper alive, as the controller holds it
    // weakly. Without the entry in the list it could vanish once the caller drops the returned
    // pointer.
    std::lock_guard lock(installedMutex);
    installed().push_back(delegate);
    return delegate;
}

BeaconPageViewDelegate::BeaconPageViewDelegate(std::shared_ptr<BeaconSession> session,
    std::shared_ptr<ui::NavigationControllerDelegate> navigationDelegate,
    std::shared_ptr<ui::TabBarControllerDelegate> tabBarDelegate)
    : m_session(std::move(session))
    , m_navigationDelegate(std::move(navigationDelegate))
    , m_tabBarDelegate(std::move(tabBarDelegate))
{
    // A wrapper made by createDelegateOnTarget has at most one of the two delegates, so the log
    // prints the navigation one if present and otherwise the tab bar one, which may be null.
    BeaconUtil::debugLog("Beacon: BeaconPageViewDelegate session[%p] delegate[%p] created",
        static_cast<void*>(m_session.get()),
        m_navigationDelegate ? static_cast<void*>(m_navigationDelegate.get())
                             : static_cast<void*>(m_tabBarDelegate.get()));
}

void BeaconPageViewDelegate::countPageView()
{
    // Without a session nothing is counted, while the callbacks are still forwarded.
    if (!m_session) return;
    m_session->maybeIncrementPageView();
    BeaconUtil::debugLog("Beacon: pageViewCount[%d]", m_session->pageViewCount());
}

void BeaconPageViewDelegate::navigationControllerWillShowViewController(
    ui::NavigationController& controller, ui::ViewController& shown, bool animated)
{
    // This only forwards. The count waits for the matching did-show call, so a screen that is
    // announced but not shown adds nothing.
    guarded(
        [&] {
            BeaconUtil::debugLog("Beacon: BeaconPageViewDelegate [%p] [%p] [%d]", static_cast<void*>(&controller),
                static_cast<void*>(&shown), animated ? 1 : 0);
            if (m_navigationDelegate) {
                m_navigationDelegate->navigationControllerWillShowViewController(controller, shown, animated);
            }
            return 0;
        },
        0);
}

void BeaconPageViewDelegate::navigationControllerDidShowViewController(
    ui::NavigationController& controller, ui::ViewController& shown, bool animated)
{
    guarded(
        [&] {
            BeaconUtil::debugLog("Beacon: BeaconPageViewDelegate [%p]", static_cast<void*>(&controller));
            // The earlier delegate is called before the count. If it throws, guarded leaves the
            // work at once and this view is not counted.
            if (m_navigationDelegate) {
                m_navigationDelegate->navigationControllerDidShowViewController(controller, shown, animated);
            }
            BeaconUtil::debugLog("Beacon: Navigation View [%p]", static_cast<void*>(&controller));
            countPageView();
            return 0;
        },
        0);
}

bool BeaconPageViewDelegate::tabBarControllerShouldSelectViewController(
    ui::TabBarController& controller, ui::ViewController& tab)
{
    // Selection is allowed both when there is no earlier delegate and when that delegate throws;
    // only its own false can refuse the tab. Nothing is counted yet, because the selection may
    // still be refused.
    return guarded(
        [&] {
            BeaconUtil::debugLog(
                "Beacon: BeaconPageViewDelegate [%p] [%p]", static_cast<void*>(&controller), static_cast<void*>(&tab));
            return m_tabBarDelegate ? m_tabBarDelegate->tabBarControllerShouldSelectViewController(controller, tab)
                                    : true;
        },
        true);
}

void BeaconPageViewDelegate::tabBarControllerDidSelectViewController(
    ui::TabBarController& controller, ui::ViewController& tab)
{
    guarded(
        [&] {
            BeaconUtil::debugLog(
                "Beacon: BeaconPageViewDelegate [%p] [%p]", static_cast<void*>(&controller), static_cast<void*>(&tab));
            // As with shown screens, forwarding comes first and an exception from it skips the
            // count. Selecting the same tab again also gets here and calls countPageView again if
            // the controller reports it.
            if (m_tabBarDelegate) m_tabBarDelegate->tabBarControllerDidSelectViewController(controller, tab);
            countPageView();
            return 0;
        },
        0);
}

void BeaconPageViewDelegate::tabBarControllerWillBeginCustomizingViewControllers(
    ui::TabBarController& controller, const std::vector<std::shared_ptr<ui::ViewController>>& tabs)
{
    // Customizing the tab bar is no page view, so this callback and the two below forward without
    // counting.
    guarded(
        [&] {
            BeaconUtil::debugLog(
                "Beacon: BeaconPageViewDelegate [%p] [%zu]", static_cast<void*>(&controller), tabs.size());
            if (m_tabBarDelegate)
                m_tabBarDelegate->tabBarControllerWillBeginCustomizingViewControllers(controller, tabs);
            return 0;
        },
        0);
}

void BeaconPageViewDelegate::tabBarControllerWillEndCustomizingViewControllers(
    ui::TabBarController& controller, const std::vector<std::shared_ptr<ui::ViewController>>& tabs, bool changed)
{
    // The changed flag is passed on as received; it plays no part in the counting.
    guarded(
        [&] {
            BeaconUtil::debugLog("Beacon: BeaconPageViewDelegate [%p] [%zu] [%d]", static_cast<void*>(&controller),
                tabs.size(), changed ? 1 : 0);
            if (m_tabBarDelegate) {
                m_tabBarDelegate->tabBarControllerWillEndCustomizingViewControllers(controller, tabs, changed);
            }
            return 0;
        },
        0);
}

void BeaconPageViewDelegate::tabBarControllerDidEndCustomizingViewControllers(
    ui::TabBarController& controller, const std::vector<std::shared_ptr<ui::ViewController>>& tabs, bool changed)
{
    // Like the two callbacks above, this does nothing but log when there is no earlier delegate.
    guarded(
        [&] {
            BeaconUtil::debugLog("Beacon: BeaconPageViewDelegate [%p] [%zu] [%d]", static_cast<void*>(&controller),
                tabs.size(), changed ? 1 : 0);
            if (m_tabBarDelegate) {
                m_tabBarDelegate->tabBarControllerDidEndCustomizingViewControllers(controller, tabs, changed);
            }
            return 0;
        },
        0);
}

} // namespace lumentra
