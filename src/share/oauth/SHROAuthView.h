#pragma once
// The web login of an OAuth 1.0a service: shows the authorization page and watches every navigation (each
// redirect hop included) for the one that leads to the sharer's callback URL. That navigation is never loaded: its
// query pairs go to the delegate, which then exchanges the request token for an access token, and the view
// reports nothing more. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "ui/controllers/ViewController.h"
#include "web/WebViewDelegate.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
}
namespace web {
class WebView;
}

class SHROAuthView;

class SHROAuthViewDelegate {
public:
    virtual ~SHROAuthViewDelegate() = default;
    // The address the service redirects to once the user allowed access; empty for none.
    virtual std::string authorizeCallbackURL() const = 0;
    // The callback's query pairs with success (none when it had no query), or a failure with its error.
    virtual void tokenAuthorizeView(SHROAuthView& view, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<fnd::Error>& error)
        = 0;
    virtual void tokenAuthorizeCancelledView(SHROAuthView& view) = 0;
};

class SHROAuthView : public ui::ViewController, public web::WebViewDelegate {
public:
    // The message of the failure that the Twitter PIN page reports.
    static constexpr const char* PinPageMessage = "Your SHRTwitter config is incorrect.  You must set your application "
                                                  "type to Browser and define a callback url.  See SHRConfig for more "
                                                  "details";

    // Starts loading `url` at once. The delegate is kept until the view reports an end to it.
    static std::shared_ptr<SHROAuthView> create(const std::string& url, std::shared_ptr<SHROAuthViewDelegate> delegate);
    ~SHROAuthView() override;

    // What Cancel does after telling the delegate, and what the view's disappearance tells: by default the
    // sharing's presenter hides its view (animated) and hears that it is gone. For a view shown otherwise.
    void setPresenterActions(std::function<void()> hideCurrentView, std::function<void()> viewWasDismissed);

    web::WebView& webView();
    const std::shared_ptr<SHROAuthViewDelegate>& delegate() const { return m_delegate; }
    // Null until the first load starts.
    ui::ActivityIndicatorView* spinner() const { return m_spinner.get(); }

    void cancel();
    void startSpinner();
    void stopSpinner();

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    bool webViewShouldStartLoadWithRequest(web::WebView&, const fnd::URLRequest&, web::NavigationType) override;
    void webViewDidStartLoad(web::WebView&) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoadWithError(web::WebView&, const fnd::Error&) override;

    // Whether `url` is the callback: it holds the callback's whole text. An empty callback is none, as it would
    // be held by every page.
    static bool leadsToCallback(const std::string& url, const std::string& callbackURL);
    // The "name=value" pieces of the URL's query; a piece that does not split into exactly two at "=" is
    // skipped. None without a query.
    static std::optional<std::map<std::string, std::string>> callbackQueryParams(const std::string& url);
    // The host of the Twitter API origin (Info.plist), whose PIN page means the application has no callback;
    // empty when none is configured.
    static std::string twitterAPIHost();

protected:
    SHROAuthView(std::string url, std::shared_ptr<SHROAuthViewDelegate> delegate);
    // Puts Cancel on the bar and starts loading: what `create` does to a new view.
    void start();
    // What the delegate is told of the callback's address: its query pairs. A service whose token comes back
    // elsewhere in the address reads it there.
    virtual std::optional<std::map<std::string, std::string>> callbackParameters(const std::string& url) const
    {
        return callbackQueryParams(url);
    }

private:
    void reportFailure(const fnd::Error& error);

    const std::string m_url;
    std::shared_ptr<web::WebView> m_webView;
    std::shared_ptr<SHROAuthViewDelegate> m_delegate;
    std::shared_ptr<ui::ActivityIndicatorView> m_spinner;
    std::function<void()> m_hideCurrentView;
    std::function<void()> m_viewWasDismissed;
};

} // namespace lumentra
