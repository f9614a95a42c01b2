#include "shell/about/FaqController.h"

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "shell/about/QVUpdater.h"
#include "ui/core/View.h"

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

ui::View& FaqController::container()
{
    view();
    return *m_container;
}

std::string FaqController::localPagePath()
{
    const bool english = fnd::localizedString("ISOLanguageCode") == "en";
    return fnd::AppHome::cachesPath() + (english ? "/about_en.html" : "/about_ru.html");
}

std::string FaqController::remotePageURL(const std::string& address)
{
    if (address.empty()) return "";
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
    // Delivered on the main thread, and only while the page lives; the token goes with the page.
    m_updated = fnd::ScopedObserver(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(kQVUpdaterSucceed, nullptr, fnd::RunLoop::main(),
            std::weak_ptr<ui::ViewController>(weak_from_this()),
            [](ui::ViewController& self, const fnd::Notification&) {
                static_cast<FaqController&>(self).reloadWebView();
            }));
    updateAboutFile();
}

void FaqController::viewWillAppear(bool) { }

void FaqController::viewWillDisappear(bool) { }

void FaqController::updateAboutFile()
{
    m_filePath = localPagePath();
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (!files.fileExistsAtPath(m_filePath)) {
        fnd::FileManager::defaultManager().createDirectoryAtPath(fnd::AppHome::cachesPath(), fnd::Intermediates::Yes);
        const std::string seed = fnd::Bundle::main().pathForResource("about", "htm");
        if (seed.empty() || !files.copyItemAtPath(seed, m_filePath))
            fnd::log(fnd::LogLevel::Info, "The about page could not be seeded from the bundle");
    }
    const std::string remote = remotePageURL(publisherAddress());
    if (remote.empty()) return;
    QVUpdater::downloadInBackgroundFileIfUpdated(m_filePath, remote);
}

void FaqController::reloadWebView()
{
    ++m_reloads;
}

} // namespace lumentra
