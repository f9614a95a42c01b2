#pragma once
// A web page shown as a view. WebKitGTK renders the page into a window off the screen (GTK on X11, software
// rendering, so that the window holds the page's pixels); what it draws is copied into the view's layer and
// composited with the rest of the tree. A tap on the view reaches the page as the pointer's button, a drag scrolls
// the page with the finger, and typed text reaches it as key presses once a tap made the view first responder.
// Every navigation goes through the delegate first.
//
// WebKit's own work (its processes' messages, the page's timers) runs on the main run loop: while a web view
// lives, each turn iterates GLib's main context and the loop waits at most 10 ms at a time. Cookies, caches and
// the page's storage live under the application's home (Library/WebKit, Library/Caches/WebKit).
//
// Without a display the view stays blank (said once in the log): requests are taken and answered by request(),
// nothing loads, the delegate hears nothing and scripts answer "". Main thread only, as every view.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/net/URLRequest.h"
#include "graphics/Rect.h"
#include "ui/core/View.h"
#include "web/WebViewDelegate.h"

namespace lumentra::web {

// Which kinds of text a page turns into links (bits), with the platform's values.
enum DataDetectorTypes : uint32_t {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAll = UINT32_MAX,
};

class WebView : public ui::View {
public:
    explicit WebView(const gfx::Rect& frame = gfx::Rect());
    ~WebView() override;

    // Not owned: the delegate outlives the view or clears itself first.
    WebViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }

    // Loads the request's address (GET, with its header fields), after the delegate allowed it. A load under
    // way is cut short (it fails with NSURLErrorCancelled).
    void loadRequest(const fnd::URLRequest& request);
    // The page shown or being loaded: the address as it is now (after redirects and moves to a fragment).
    // None before the first load.
    std::optional<fnd::URLRequest> request() const;
    // Loads the present page again.
    void reload();
    // Cuts the load under way short; nothing when none is.
    void stopLoading();
    bool isLoading() const;

    // Scrolls the page the least that brings `rect` (page points) into sight.
    void scrollRectToVisible(const gfx::Rect& rect);

    // A page wider than the view is shown shrunk to the view's width. Off by default: pages lay out to the
    // view's width at one page pixel a point.
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);
    // DataDetectorTypeNone keeps the page's text as it is. The page's own links are links whatever this holds;
    // no text is turned into links beyond them.
    uint32_t dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(uint32_t types) { m_dataDetectorTypes = types; }

    // Runs `script` in the page and answers its result as text ("" for none, undefined or an error), waiting
    // for it (running WebKit's work meanwhile) at most 5 seconds.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // How many times the page's pixels have reached the layer; 0 while none have (and always without a
    // display). For tests and benchmarks that wait for the page to show.
    uint64_t framesReceived() const;
    // Whether pages can show at all: false without a display.
    static bool canShowPages();
    // Deletes every cookie kept for `url`: the URL loading's (fnd::HTTPCookieStorage) and the pages' of this home
    // (WebKit's, running or in the store on the disk), as a logout must leave neither; see web::deleteCookiesForURL.
    // False when the running WebKit context did not answer in time. Main thread.
    static bool deleteCookiesForURL(const std::string& url);
    // The page's "document.title" ("" for none).
    std::string pageTitle();

    // The view takes typed text as the page's keyboard once a tap made it first responder, while one of the page's
    // fields has the focus (so that a window on a phone shows its keyboard panel then, and only then).
    bool canBecomeFirstResponder() const override;
    bool acceptsTypedText() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

protected:
    void displayLayer(ui::Layer& layer) override;
    void layoutSubviews() override;

private:
    struct Page;
    WebViewDelegate* m_delegate = nullptr;
    std::unique_ptr<Page> m_page;
    uint32_t m_dataDetectorTypes = DataDetectorTypePhoneNumber;
    bool m_scalesPageToFit = false;
};

} // namespace lumentra::web
