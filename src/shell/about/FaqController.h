#pragma once
// The about page: an HTML page about the application and its publisher, kept in the caches folder (one file per
// language, seeded from the bundle) and shown at once; each opening also asks the publisher's server for a newer
// copy in the background, and the page reloads when one arrives. The reload runs on the main thread and only
// while the page lives: a refresh that ends after the page closed touches nothing.
#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/controllers/ViewController.h"
#include "web/WebViewDelegate.h"

namespace lumentra {

namespace web {
class WebView;
}

class FaqController : public ui::ViewController, public web::WebViewDelegate {
public:
    FaqController();
    ~FaqController() override;

    ui::View& container();
    web::WebView& webView();
    const std::string& filePath() const { return m_filePath; }
    // How often the page was reloaded for a newer copy.
    int reloadCount() const { return m_reloads; }

    // The page file for the interface's language ("about_en.html" for English, else "about_ru.html") in the
    // caches folder, and the address of its newer copy: the localized "ABOUT_UPDATE" path on `publisherAddress`
    // ("" without an address).
    static std::string localPagePath();
    static std::string remotePageURL(const std::string& publisherAddress);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    // Chooses the page file, seeds it from the bundle when missing and starts the refresh.
    void updateAboutFile();
    // Main thread.
    void reloadWebView();

    // The page's own files load here; a link it leads out of the page by opens in the browser.
    bool webViewShouldStartLoadWithRequest(web::WebView&, const fnd::URLRequest&, web::NavigationType) override;

private:
    std::shared_ptr<ui::View> m_container;
    std::shared_ptr<web::WebView> m_webView;
    std::string m_filePath;
    fnd::ScopedObserver m_updated;
    int m_reloads = 0;
};

} // namespace lumentra
