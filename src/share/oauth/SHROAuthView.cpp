/*
 * Runs the login page of an OAuth service in a web view and turns what happens there into one
 * report to a delegate. The web view's callbacks drive it: a navigation that reaches the callback
 * is stopped and reported as success, while a load error or the Twitter PIN page is reported as a
 * failure. Success, failure and cancel each move the delegate out of the view before calling it,
 * so whichever comes first is the only one told. The view holds a shared pointer to itself during
 * those calls, because the delegate may release it.
 */
#include "share/oauth/SHROAuthView.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/net/URLError.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "web/WebView.h"

namespace lumentra {

namespace {

// Domain and code are tested together, since a code has meaning only within its own domain.
bool isIgnoredLoadError(const fnd::Error& error)
{
    // A load cut short by a newer one, a frame load that a refused navigation interrupted, and a missing file
    // (a page's own broken reference) say nothing about the login.
    return (error.domain() == fnd::NSURLErrorDomain
               && (error.code() == fnd::NSURLErrorCancelled || error.code() == fnd::NSURLErrorFileDoesNotExist))
        || (error.domain() == web::WebKitErrorDomain
            && error.code() == web::WebKitErrorFrameLoadInterruptedByPolicyChange);
}

} // namespace

// Loading starts after construction because start() calls shared_from_this(), which needs a shared
// pointer that already owns the object.
std::shared_ptr<SHROAuthView> SHROAuthView::create(
    const std::string& url, std::shared_ptr<SHROAuthViewDelegate> delegate)
{
    std::shared_ptr<SHROAuthView> view(new SHROAuthView(url, std::move(delegate)));
    view->start();
    return view;
}

void SHROAuthView::start()
{
    setTitle(SHRLocalizedText("Login"));
    // The button is held by this view's navigation item, so its action captures the view weakly; a
    // shared pointer would form a cycle and the view would never be destroyed.
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel,
        [weak = std::weak_ptr<ui::ViewController>(shared_from_this())](ui::BarButtonItem&) {
            if (auto self = weak.lock()) static_cast<SHROAuthView&>(*self).cancel();
        }));
    webView().loadRequest(fnd::URLRequest(m_url));
}

SHROAuthView::SHROAuthView(std::string url, std::shared_ptr<SHROAuthViewDelegate> delegate)
    : m_url(std::move(url))
    , m_delegate(std::move(delegate))
{
}

SHROAuthView::~SHROAuthView()
{
    // The web view holds this object as a plain delegate and is itself shared, so it could outlive
    // the view and call into a dead object. It is null when the view was never loaded.
    if (m_webView) m_webView->setDelegate(nullptr);
}

void SHROAuthView::setPresenterActions(std::function<void()> hideCurrentView, std::function<void()> viewWasDismissed)
{
    m_hideCurrentView = std::move(hideCurrentView);
    m_viewWasDismissed = std::move(viewWasDismissed);
}

// Asking for view() first makes the controller run loadView when it has not yet done so, which is
// what fills m_webView. Reading the member directly before that would dereference null.
web::WebView& SHROAuthView::webView()
{
    view();
    return *m_webView;
}

void SHROAuthView::loadView()
{
    m_webView = std::make_shared<web::WebView>();
    m_webView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_webView->setScalesPageToFit(true);
    m_webView->setDataDetectorTypes(web::DataDetectorTypeNone);
    m_webView->setDelegate(this);
    setView(m_webView);
}

void SHROAuthView::cancel()
{
    // The delegate may let go of this view while it hears of the cancel.
    auto self = shared_from_this();
    // Moving the delegate out first means a load that fails while the view is being hidden reports
    // nothing more. A second cancel skips the delegate but still hides the view.
    if (auto delegate = std::move(m_delegate)) delegate->tokenAuthorizeCancelledView(*this);
    if (m_hideCurrentView)
        m_hideCurrentView();
    else
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHROAuthView::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    if (m_viewWasDismissed)
        m_viewWasDismissed();
    else
        SHR::currentHelper().viewWasDismissed(this);
}

void SHROAuthView::startSpinner()
{
    // Made on the first load and then reused by the later ones, so the bar button is set only
    // once.
    if (!m_spinner) {
        m_spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
        m_spinner->setHidesWhenStopped(true);
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_spinner));
    }
    m_spinner->startAnimating();
}

void SHROAuthView::stopSpinner()
{
    // A load can end before any start was seen, when there is no spinner yet.
    if (m_spinner) m_spinner->stopAnimating();
}

bool SHROAuthView::leadsToCallback(const std::string& url, const std::string& callbackURL)
{
    // The match is on contained text because the service adds its answer to the address:
    // "?oauth_verifier=abc" after the callback does not prevent it.
    return !callbackURL.empty() && url.find(callbackURL) != std::string::npos;
}

// A query of "a=1&b&c=2=3" yields only a = 1, as "b" splits into one part and "c=2=3" into three.
// A repeated name keeps its last value, and a query without a usable pair gives an empty map
// rather than none. Values are not percent-decoded here.
std::optional<std::map<std::string, std::string>> SHROAuthView::callbackQueryParams(const std::string& url)
{
    auto parsed = fnd::URL::withString(url);
    if (!parsed || !parsed->query()) return std::nullopt;
    std::map<std::string, std::string> params;
    for (const std::string& piece : fnd::split(*parsed->query(), "&")) {
        std::vector<std::string> parts = fnd::split(piece, "=");
        if (parts.size() == 2) params[parts[0]] = parts[1];
    }
    return params;
}

std::string SHROAuthView::twitterAPIHost()
{
    auto origin = SHRServiceOrigin("Twitter", "API");
    if (!origin) return {};
    auto url = fnd::URL::withString(*origin);
    return url ? fnd::toLower(url->host()) : std::string();
}

bool SHROAuthView::webViewShouldStartLoadWithRequest(web::WebView&, const fnd::URLRequest& request, web::NavigationType)
{
    // Once the delegate has been told of an end, the view no longer looks for the callback and
    // lets each navigation load.
    if (!m_delegate || !leadsToCallback(request.url(), m_delegate->authorizeCallbackURL())) return true;
    auto self = shared_from_this();
    auto delegate = std::move(m_delegate);
    delegate->tokenAuthorizeView(*this, true, callbackParameters(request.url()), std::nullopt);
    // Refusing the navigation can make the web view report an interrupted frame load, which
    // isIgnoredLoadError covers.
    return false;
}

void SHROAuthView::webViewDidStartLoad(web::WebView&)
{
    startSpinner();
}

void SHROAuthView::webViewDidFinishLoad(web::WebView& view)
{
    stopSpinner();
    if (!m_delegate) return;
    const std::string apiHost = twitterAPIHost();
    auto shown = view.request();
    auto url = shown ? fnd::URL::withString(shown->url()) : std::nullopt;
    // Hosts are compared in lower case, and the script below runs only on a page from the API
    // host.
    if (apiHost.empty() || !url || fnd::toLower(url->host()) != apiHost) return;
    // The script gives an empty text when the page has no such element, so only a page that really
    // shows a PIN counts as the failure.
    if (view.stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML").empty()) return;
    reportFailure(SHR::error(PinPageMessage));
}

void SHROAuthView::webViewDidFailLoadWithError(web::WebView&, const fnd::Error& error)
{
    // The spinner stops for ignored errors too, since that load is over either way.
    stopSpinner();
    if (isIgnoredLoadError(error)) return;
    reportFailure(error);
}

void SHROAuthView::reportFailure(const fnd::Error& error)
{
    if (!m_delegate) return;
    auto self = shared_from_this();
    auto delegate = std::move(m_delegate);
    delegate->tokenAuthorizeView(*this, false, std::nullopt, error);
}

} // namespace lumentra
