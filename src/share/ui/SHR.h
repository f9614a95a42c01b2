#pragma once
// The sharing's presenter: its one instance shows the views of sharers (login and share forms, web logins, the
// mail composer) modally over whatever the application shows, one at a time, keeping a view that arrives while
// another is still up until that one is gone. Its class functions keep the favourite services of each share
// type, log out of every service, say whether there is a network, make the sharing's error objects and map the
// configured bar and presentation styles to the platform's numbers. Main thread only.
//
// The presenter learns that a view is gone from that view's `viewDidDisappear` (`viewWasDismissed`): every view
// it shows must report once per dismissal. The mail composer reports through the process-wide hook installed by
// `initialize`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra {

namespace ui {
class ViewController;
}

// Posted (object: the presenter) each time the view it showed has gone.
inline constexpr const char* SHRHideCurrentViewFinished = "SHRHideCurrentViewFinished";

class SHR {
public:
    static SHR& currentHelper();

    void showViewController(std::shared_ptr<ui::ViewController> controller);
    // Once per dismissal: nothing while one runs or when nothing is shown.
    void hideCurrentViewControllerAnimated(bool animated);
    void hideCurrentViewController() { hideCurrentViewControllerAnimated(true); }
    // From the view now shown, or a controller inside it, once it has gone: the presenter is idle again and a
    // pending view follows 0.02 s later. A report from any other controller is ignored.
    void viewWasDismissed(const ui::ViewController* reporter);
    void showPendingView();

    const std::shared_ptr<ui::ViewController>& currentView() const { return m_currentView; }
    const std::shared_ptr<ui::ViewController>& pendingView() const { return m_pendingView; }
    bool isDismissingView() const { return m_isDismissingView; }

    // The root to present from: the one set, else the controller of the key window's first subview (none when
    // the key window is not at the normal level).
    ui::ViewController* getCurrentRootViewController() const;
    static ui::ViewController* getTopViewController(ui::ViewController* controller);
    ui::ViewController* rootViewForCustomUIDisplay() const;
    static void setRootViewController(ui::ViewController* controller);

    static int barStyle();
    static int modalPresentationStyle();
    static int modalTransitionStyle();

    // The stored favourites of the type (the defaults stored on first request), less "SHRExcluded".
    static std::vector<std::string> favoriteSharersForType(int32_t type);
    static void pushOnFavorites(const std::string& sharerId, int32_t type);
    static void setFavorites(const std::vector<std::string>& favorites, int32_t type);
    static fnd::Value getUserExclusions();
    static void setUserExclusions(const fnd::Value& exclusions);

    // "SHRSharers.plist" of the bundle, read once; an empty dictionary when missing.
    static const fnd::Value& sharersDictionary();
    static void logoutOfAll();
    static void logoutOfService(const std::string& sharerId);

    // Domain "sharecore", code 1, the text as localized description.
    static fnd::Error error(const std::string& description);
    static bool connected();

    // Hooks the mail composer's disappearance to `viewWasDismissed`. Once per process; called on first use.
    static void initialize();

    // Tests: back to idle with nothing shown or pending.
    void resetForTesting();

private:
    SHR() = default;
    void dismissCurrentView(bool animated);

    std::shared_ptr<ui::ViewController> m_currentView;
    std::shared_ptr<ui::ViewController> m_pendingView;
    bool m_isDismissingView = false;
    ui::ViewController* m_rootViewController = nullptr;
    ui::ViewController* m_currentRootViewController = nullptr;
};

} // namespace lumentra
