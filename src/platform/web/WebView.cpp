#include "web/WebView.h"

namespace lumentra::web {

struct WebView::Page {
    std::optional<fnd::URLRequest> request;
};

WebView::WebView(const gfx::Rect& frame)
    : View(frame)
    , m_page(std::make_unique<Page>())
{
}

WebView::~WebView() = default;

void WebView::loadRequest(const fnd::URLRequest& request)
{
    m_page->request = request;
}

std::optional<fnd::URLRequest> WebView::request() const
{
    return m_page->request;
}

void WebView::reload() { }
void WebView::stopLoading() { }
bool WebView::isLoading() const
{
    return false;
}
void WebView::scrollRectToVisible(const gfx::Rect&) { }
void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
}
std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string&)
{
    return {};
}
uint64_t WebView::framesReceived() const
{
    return 0;
}
bool WebView::canShowPages()
{
    return false;
}
bool WebView::canBecomeFirstResponder() const
{
    return true;
}
bool WebView::acceptsTypedText() const
{
    return true;
}
void WebView::insertText(const std::string&) { }
void WebView::deleteBackward() { }
void WebView::touchesBegan(const ui::TouchSet&, const ui::Event&) { }
void WebView::touchesMoved(const ui::TouchSet&, const ui::Event&) { }
void WebView::touchesEnded(const ui::TouchSet&, const ui::Event&) { }
void WebView::touchesCancelled(const ui::TouchSet&, const ui::Event&) { }
void WebView::displayLayer(ui::Layer&) { }
void WebView::layoutSubviews() { }

} // namespace lumentra::web
