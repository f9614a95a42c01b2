#pragma once
// A Facebook web dialog over the window: a grey frame around a web view, a close button in its corner, a spinner
// while a page loads, over a background view that covers the window. The dialog ends when the page goes to the
// "fbconnect" scheme: "fbconnect://cancel…" cancels it (or fails it, with an "error_code="), any other address
// of that scheme completes it. A link the user clicks goes to the browser, never into the dialog.
//
// Each dismissal tells the delegate one outcome: completed, not completed, or failed (alone). Main thread only.
//
// Our window turns with the interface, so the dialog is drawn upright and sized to the window as it is shown:
// the angle it would be turned by for the status bar's orientation is kept as state (rotationAngle).
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "share/services/facebook/client/FBParams.h"
#include "ui/core/Device.h"
#include "ui/core/View.h"
#include "web/WebViewDelegate.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class Button;
}
namespace web {
class WebView;
}
class FBDialogDelegate;

class FBDialog : public ui::View, public web::WebViewDelegate {
public:
    static constexpr double kTabletScale = 0.6;
    static constexpr double kBorderWidth = 10;
    static constexpr double kCloseButtonSide = 29;
    static constexpr double kBounce1 = 0.2;
    static constexpr double kBounce2 = 0.15;
    static constexpr double kFade = 0.3;
    // The keyboard's growth of the web view on a phone in landscape, on each side.
    static constexpr double kKeyboardGrowth = 10;

    FBDialog();
    // The delegate is not owned: it outlives the dialog's outcome or clears itself (setDelegate(nullptr)).
    FBDialog(std::string serverURL, FBParams params, FBDialogDelegate* delegate);
    ~FBDialog() override;

    // The base address with the parameters as a query ("?" always).
    static std::string generateURL(const std::string& baseURL, const FBParams& params);

    // The text after `marker` ("access_token=") up to the next "&" or the end, unescaped as UTF-8; none
    // without the marker.
    static std::optional<std::string> getStringFromUrl(const std::string& url, const std::string& marker);

    // Puts the dialog over the key window (or the first one), loads its page and grows it in.
    void show();
    // Loads the server address with the parameters.
    void load();
    void loadURL(const std::string& url, const FBParams& get);
    // Tells the delegate completed (success) or not completed, then fades out (or goes at once).
    void dismissWithSuccess(bool success, bool animated);
    // Tells the delegate the failure alone, then fades out.
    void dismissWithError(const fnd::Error& error, bool animated);
    virtual void dialogDidSucceed(const std::string& url);
    virtual void dialogDidCancel(const std::optional<std::string>& url);
    // The close button: a cancel.
    void cancel();
    virtual void dialogWillAppear() { }
    virtual void dialogWillDisappear() { }

    FBDialogDelegate* delegate() const { return m_delegate; }
    void setDelegate(FBDialogDelegate* delegate) { m_delegate = delegate; }
    const FBParams& params() const { return m_params; }
    const std::string& serverURL() const { return m_serverURL; }
    const std::optional<std::string>& loadingURL() const { return m_loadingURL; }
    web::WebView* webView() const { return m_webView.get(); }
    ui::ActivityIndicatorView* spinner() const { return m_spinner.get(); }
    ui::Button* closeButton() const { return m_closeButton.get(); }
    ui::View* modalBackgroundView() const { return m_modalBackgroundView.get(); }
    // The interface orientation at the last sizing.
    ui::InterfaceOrientation orientation() const { return m_orientation; }
    bool showingKeyboard() const { return m_showingKeyboard; }
    // The angle for the orientation at the last sizing: upside-down -π, landscape right π/2, landscape left 3π/2.
    double rotationAngle() const { return m_rotationAngle; }
    // Shown, and not yet dismissed.
    bool isShown() const { return m_shown; }

    // The web view's navigations.
    bool webViewShouldStartLoadWithRequest(
        web::WebView&, const fnd::URLRequest& request, web::NavigationType navigationType) override;
    void webViewDidStartLoad(web::WebView&) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoadWithError(web::WebView&, const fnd::Error& error) override;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

protected:
    // The page failed to load (not a cancelled or interrupted load), or ended on a cancel with an error code.
    virtual void dialogDidFail(const fnd::Error& error);
    // An outcome was told already.
    bool hasEnded() const { return m_ended; }

private:
    void build();
    void sizeToFitOrientation(bool transformed);
    void updateWebOrientation();
    void bounce();
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();
    void addObservers();
    void removeObservers();
    void postDismissCleanup();
    void dismiss(bool animated);
    // The first outcome ends the dialog; what comes after it is not told.
    bool endOnce();

    FBDialogDelegate* m_delegate = nullptr;
    FBParams m_params;
    std::string m_serverURL;
    std::optional<std::string> m_loadingURL;
    std::shared_ptr<web::WebView> m_webView;
    std::shared_ptr<ui::ActivityIndicatorView> m_spinner;
    std::shared_ptr<ui::Button> m_closeButton;
    ui::InterfaceOrientation m_orientation = ui::InterfaceOrientation::Portrait;
    bool m_showingKeyboard = false;
    std::shared_ptr<ui::View> m_modalBackgroundView;
    double m_rotationAngle = 0;
    bool m_shown = false;
    bool m_ended = false;
    std::vector<fnd::ObserverToken> m_observers;
};

} // namespace lumentra
