#include "UnreadableFilesAlert.h"

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"
#include "ui/presentation/AlertView.h"

namespace lumentra::app {

namespace {

void showFilesSetAside()
{
    // Named from the home down: the rest of the path is the same for all and would crowd the alert.
    const std::string home = fnd::AppHome::root() + "/";
    std::string names;
    for (const std::string& path : fnd::takeFilesSetAside())
        names += "\n" + (path.starts_with(home) ? path.substr(home.size()) : path);
    if (names.empty()) return;
    const std::string message = fnd::substituteFormat(fnd::localizedString("STRING_UNREADABLE_FILES_S"), { names });
    fnd::logf(fnd::LogLevel::Info, "Telling of files set aside: %s", message.c_str());
    ui::AlertView::create(fnd::localizedString("WARNING"), message, {}, std::string("Ok"), {})->show();
}

} // namespace

UnreadableFilesAlert::UnreadableFilesAlert()
    : m_standing(std::make_shared<bool>(true))
{
    // Files are set aside on whichever thread reads them; several at once make one alert.
    auto tell = [standing = std::weak_ptr<bool>(m_standing)] {
        fnd::RunLoop::main().perform([standing] {
            if (standing.lock()) showFilesSetAside();
        });
    };
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    m_observer = fnd::ScopedObserver(
        center, center.addObserver(fnd::kUnreadableFileSetAsideNotification, [tell](const fnd::Notification&) { tell(); }));
    tell();
}

UnreadableFilesAlert::~UnreadableFilesAlert() = default;

} // namespace lumentra::app
