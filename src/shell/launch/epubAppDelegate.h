#pragma once
// The application's delegate: the launch that brings every service up in its fixed order and builds the
// shelves, the life cycle and the breadcrumbs that tell the next launch whether this run ended cleanly, the
// reports about the previous run, the hand-over of URLs and the dispatch of pushes. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "shell/launch/ShellConfiguration.h"
#include "ui/core/ApplicationDelegate.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

namespace ui {
class Window;
}
namespace app {
class ShelfRoot;
}

class ShellServices;

class epubAppDelegate : public ui::ApplicationDelegate,
                        public ui::AlertViewDelegate,
                        public std::enable_shared_from_this<epubAppDelegate> {
public:
    // `services` outlives the delegate; `window` exists before the launch (the launch shows it).
    epubAppDelegate(ShellServices& services, std::shared_ptr<ui::Window> window, ShellConfiguration configuration);
    ~epubAppDelegate() override;

    bool didFinishLaunchingWithOptions(ui::Application&, const fnd::Value& launchOptions) override;
    void applicationDidBecomeActive(ui::Application&) override;
    void applicationWillResignActive(ui::Application&) override;
    void applicationDidEnterBackground(ui::Application&) override;
    void applicationWillEnterForeground(ui::Application&) override;
    void applicationWillTerminate(ui::Application&) override;
    bool openURL(ui::Application&, const std::string& url, const std::string& sourceApplication) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const fnd::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const fnd::Error&) override;
    void didReceiveRemoteNotification(ui::Application&, const fnd::Value& payload) override;

    bool handleOpenURL(const std::string& url);
    void handleBook(const std::string& url);
    void pushDispatcher(const fnd::Value& payload, ui::Application& application);
    void goToFeedBack();
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    bool sendingPLReport() const { return m_sendingPLReport; }
    bool fromInactiveState() const { return m_fromInactiveState; }
    // The launch's own URL while it is held back from the hand-over (until the application resigns active).
    const std::optional<std::string>& launchURLHandled() const { return m_launchURLHandled; }
    // Null before the launch.
    app::ShelfRoot* shelfRoot() const { return m_root.get(); }

    // The device id: the digest of the hardware address.
    static std::string deviceID();

    // Tags of the push alerts.
    static constexpr int kAppStoreAlertTag = 0;
    static constexpr int kFeedbackAlertTag = 1;

private:
    void handleCrashReport();
    void sendAbruptTerminationReport();
    void replaceStorage();
    void openStorePage(const std::string& storeID);

    ShellServices& m_services;
    std::shared_ptr<ui::Window> m_window;
    ShellConfiguration m_configuration;
    std::unique_ptr<app::ShelfRoot> m_root;
    bool m_sendingPLReport = false;
    bool m_fromInactiveState = false;
    std::optional<std::string> m_launchURLHandled;
};

} // namespace lumentra
