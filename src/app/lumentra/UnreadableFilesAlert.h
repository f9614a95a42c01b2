#pragma once
// Tells the user of the files of theirs that could not be read and were kept aside (foundation/UnreadableFile.h):
// one alert for those set aside before it was made, at start-up, and one for each later batch (a book's marks,
// say). Each file is named once.
#include <memory>

#include "foundation/NotificationCenter.h"

namespace lumentra::app {

class UnreadableFilesAlert {
public:
    // Main thread, before the main run loop runs; the alert shows once it does.
    UnreadableFilesAlert();
    ~UnreadableFilesAlert();
    UnreadableFilesAlert(const UnreadableFilesAlert&) = delete;
    UnreadableFilesAlert& operator=(const UnreadableFilesAlert&) = delete;

private:
    // Whether this alert still stands, for the work it queued on the main run loop.
    std::shared_ptr<bool> m_standing;
    fnd::ScopedObserver m_observer;
};

} // namespace lumentra::app
