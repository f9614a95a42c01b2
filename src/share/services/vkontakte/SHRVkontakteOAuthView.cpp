#include "share/services/vkontakte/SHRVkontakteOAuthView.h"

#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "share/core/ShareText.h"
#include "share/services/vkontakte/SHRVkontakteReply.h"
#include "share/ui/SHR.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "web/WebView.h"

namespace lumentra {

SHRVkontakteOAuthView::SHRVkontakteOAuthView(
    std::weak_ptr<SHRVkontakteOAuthViewDelegate> delegate, std::string appID, std::optional<std::string> loginOrigin)
    : m_delegate(std::move(delegate))
    , m_appID(std::move(appID))
    , m_loginOrigin(std::move(loginOrigin))
{
    setTitle(SHRLocalizedText("Login"));
}

SHRVkontakteOAuthView::~SHRVkontakteOAuthView()
{
    if (m_vkWebView) m_vkWebView->setDelegate(nullptr);
}

void SHRVkontakteOAuthView::viewDidLoad()
{
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel,
        [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::BarButtonItem&) {
            if (auto self = weak.lock()) static_cast<SHRVkontakteOAuthView&>(*self).cancel();
        }));
    if (!m_vkWebView) {
        m_vkWebView = std::make_shared<web::WebView>(view().bounds());
        m_vkWebView->setDelegate(this);
        m_vkWebView->setScalesPageToFit(true);
        m_vkWebView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        view().addSubview(m_vkWebView);
    }
    // Without an application id or a login origin there is nothing to show; the view goes once it is up, as a
    // dismissal while the presentation still runs would be ignored.
    if (m_appID.empty() || !m_loginOrigin) return;
    m_vkWebView->loadRequest(fnd::URLRequest(SHRVkontakteAuthorizeURL(*m_loginOrigin, m_appID)));
}

void SHRVkontakteOAuthView::viewDidAppear(bool)
{
    if (m_closeWhenShown) {
        m_closeWhenShown = false;
        dismissSheet();
    } else if (m_appID.empty() || !m_loginOrigin) {
        close();
    }
}

void SHRVkontakteOAuthView::viewDidDisappear(bool)
{
    if (!m_vkWebView) return;
    m_vkWebView->stopLoading();
    m_vkWebView->setDelegate(nullptr);
}

bool SHRVkontakteOAuthView::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    return orientation == ui::InterfaceOrientation::Portrait;
}

bool SHRVkontakteOAuthView::webViewShouldStartLoadWithRequest(
    web::WebView&, const fnd::URLRequest& request, web::NavigationType)
{
    if (m_loginOrigin
        && request.url()
            == SHRVkontakteRedirectURL(*m_loginOrigin)
                + "#error=access_denied&error_reason=user_denied"
                  "&error_description=User%20denied%20your%20request") {
        close();
        return false;
    }
    return true;
}

bool SHRVkontakteOAuthView::storeLoginFromURL(const std::string& url)
{
    const SHRVkontakteLogin login = SHRVkontakteLoginFromRedirect(url);
    // Without the user id every call would name no wall: such a login is no login.
    if (!login.accessToken || !login.userId) return false;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(*login.userId), kSHRVkontakteUserId);
    defaults.setObject(fnd::Value(*login.accessToken), kSHRVkontakteAccessToken);
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + kSHRVkontakteLoginLifetime),
        kSHRVkontakteExpiryDate);
    defaults.synchronize();
    return true;
}

void SHRVkontakteOAuthView::webViewDidFinishLoad(web::WebView& webView)
{
    std::optional<fnd::URLRequest> request = webView.request();
    const std::string url = request ? request->url() : "";
    if (url.find("access_token") != std::string::npos) {
        const bool stored = storeLoginFromURL(url);
        if (!stored) fnd::log(fnd::LogLevel::Warning, "VKontakte's login page gave no user id; nothing is kept");
        close();
        if (auto delegate = m_delegate.lock(); stored && delegate) delegate->authComplete();
    } else if (url.find("error") != std::string::npos) {
        close();
    }
}

void SHRVkontakteOAuthView::webViewDidFailLoadWithError(web::WebView&, const fnd::Error&)
{
    close();
}

void SHRVkontakteOAuthView::cancel()
{
    if (m_closed) return;
    if (m_vkWebView) m_vkWebView->stopLoading();
    close();
    if (auto delegate = m_delegate.lock()) delegate->authCancelled();
}

void SHRVkontakteOAuthView::close()
{
    // A finished page and a failure may both come for one load; the view goes once.
    if (m_closed) return;
    m_closed = true;
    // A dismissal asked for while the sheet still comes up would be refused: the view goes once it is up.
    if (!isAppeared()) {
        m_closeWhenShown = true;
        return;
    }
    dismissSheet();
}

void SHRVkontakteOAuthView::dismissSheet()
{
    // Shown by the sharing's presenter (inside the sharer), the view goes through it, so that a view the share
    // shows next waits until this one has gone instead of asking for a dismissal while this one moves.
    SHR& presenter = SHR::currentHelper();
    const std::shared_ptr<ui::ViewController>& shown = presenter.currentView();
    if (shown && !presenter.isDismissingView() && shown.get() == navigationController())
        presenter.hideCurrentViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}

} // namespace lumentra
