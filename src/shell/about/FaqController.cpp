/*
 * Shows a local HTML page in a web view and refreshes it in the background. Loading the view
 * subscribes to the updater's success notification, picks and seeds the page file, starts the
 * download and then displays what is on disk. A successful download comes back as that
 * notification and reloads the web view. Web links the user clicks are handed to the application
 * to open instead.
 */
#include "shell/about/FaqController.h"

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "shell/about/QVUpdater.h"
#include "ui/core/Application.h"
#include "ui/core/View.h"
#include "web/WebView.h"

namespace lumentra {

namespace {

std::string publisherAddress()
{
    return fnd::Bundle::main().configurationString("LumentraPublisherAddress", "LUMENTRA_PUBLISHER_ADDRESS");
}

} // namespace

FaqController::FaqController()
{
    setTitle(fnd::localizedString("STRING_FAQ"));
}

FaqController::~FaqController()
{
    // The web view is shared and can outlive this object, while its delegate was set from a plain
    // `this`.
    if (m_webView) m_webView->setDelegate(nullptr);
}

ui::View& FaqController::container()
{
    // Called for its effect: loadView must have run before m_container is dereferenced.
    view();
    return *m_container;
}

web::WebView& FaqController::webView()
{
    view();
    return *m_webView;
}

std::string FaqController::localPagePath()
{
    const bool english = fnd::localizedString("ISOLanguageCode") == "en";
    return fnd::AppHome::cachesPath() + (english ? "/about_en.html" : "/about_ru.html");
}

std::string FaqController::remotePageURL(const std::string& address)
{
    if (address.empty()) return "";
    // Trailing slashes go, so "host//" becomes "host"; the localized path has to bring its own
    // leading slash.
    std::string base = address;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + fnd::localizedString("ABOUT_UPDATE");
}

void FaqController::loadView()
{
    m_container = std::make_shared<ui::View>();
    m_container->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_container->setBackgroundColor(gfx::Color::whiteColor());
    setView(m_container);
    m_webView = std::make_shared<web::WebView>(m_container->bounds());
    m_webView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_webView->setDelegate(this);
    m_container->addSubview(m_webView);
    // Delivered on the main thread, and only while the page lives; the token goes with the page.
    m_updated = fnd::ScopedObserver(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(kQVUpdaterSucceed, nullptr, fnd::RunLoop::main(),
            std::weak_ptr<ui::ViewController>(weak_from_this()),
            [](ui::ViewController& self, const fnd::Notification&) {
                // The cast holds because the observer was registered with this controller's own
                // weak pointer. That pointer is empty unless a shared_ptr already owns the
                // controller when the view loads.
                static_cast<FaqController&>(self).reloadWebView();
            }));
    // Comes after the subscription, so that even a quick download finds its observer, and before
    // the load below, which needs m_filePath set and the file seeded.
    updateAboutFile();
    m_webView->loadRequest(fnd::URLRequest("file://" + m_filePath));
}

void FaqController::viewWillAppear(bool)
{
    m_webView->setFrame(m_container->bounds());
}

void FaqController::viewWillDisappear(bool)
{
    // Brings the page back to its top, so a later appearance does not start in the middle.
    m_webView->scrollRectToVisible({ 0, 0, 1, 1 });
    m_webView->stopLoading();
}

bool FaqController::webViewShouldStartLoadWithRequest(
    web::WebView&, const fnd::URLRequest& request, web::NavigationType type)
{
    const std::string& url = request.url();
    const bool outside = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // Both conditions count: a web address loaded for another reason than a click, such as a
    // redirect, stays in this view.
    if (!outside || type != web::NavigationType::LinkClicked) return true;
    ui::Application::sharedApplication().openURL(url);
    return false;
}

void FaqController::updateAboutFile()
{
    m_filePath = localPagePath();
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (!files.fileExistsAtPath(m_filePath)) {
        fnd::FileManager::defaultManager().createDirectoryAtPath(fnd::AppHome::cachesPath(), fnd::Intermediates::Yes);
        // A failed seed is only logged. The download below still runs and can create the file
        // itself.
        const std::string seed = fnd::Bundle::main().pathForResource("about", "htm");
        if (seed.empty() || !files.copyItemAtPath(seed, m_filePath))
            fnd::log(fnd::LogLevel::Info, "The about page could not be seeded from the bundle");
    }
    const std::string remote = remotePageURL(publisherAddress());
    if (remote.empty()) return;
    // Returns at once; the request runs on a thread of its own and reports back only through the
    // notification.
    QVUpdater::downloadInBackgroundFileIfUpdated(m_filePath, remote);
}

void FaqController::reloadWebView()
{
    ++m_reloads;
    if (m_webView) m_webView->reload();
}

} // namespace lumentra
