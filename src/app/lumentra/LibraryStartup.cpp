/*
 * Starts the library's scan and lets the caller follow it: the constructor launches the scan,
 * settled() can be polled for its outcome, and finish() waits for background work to run out.
 */
#include "LibraryStartup.h"

#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"

namespace lumentra::app {

LibraryStartup::LibraryStartup(const std::shared_ptr<EMBook>& opened)
{
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // Registered before launch(), so that a scan ending at once is still noticed. The handler
    // captures this, so the object must stay at its address.
    m_scanEndedObserver = fnd::ScopedObserver(
        center, center.addObserver(kManagerScanningCompite, [this](const fnd::Notification&) { m_scanEnded = true; }));
    if (opened) BooksManager::manager().addOpenedBook(opened);
    BooksManager::launch();
}

LibraryStartup::~LibraryStartup() = default;

bool LibraryStartup::settled() const
{
    if (m_scanEnded) return true;
    // The question may wait behind another alert shown first.
    auto alert = ui::AlertCenter::defaultCenter().visibleAlert();
    return alert && (alert->tag() == BooksManager::kFoundBooksAlertTag || !BooksManager::manager().scanning());
}

bool LibraryStartup::finish(double seconds)
{
    // The main loop keeps turning while the count falls to zero, for at most the given seconds.
    fnd::RunLoop::main().runUntil([] { return fnd::BackgroundWork::runningCount() == 0; }, seconds);
    return fnd::BackgroundWork::finish(0);
}

} // namespace lumentra::app
