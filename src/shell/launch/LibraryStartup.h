#pragma once
// The library at the application's start: the shared library made over the app home (seeded from the bundle
// on the first start) and the scan for new book files started. Book files put in the home's "Documents/"
// are offered in the key window's question about found books; the answer adds them, pre-opened, at the head
// of the shelf. A book the user opened from the command line is the library's before the scan looks, so it is
// not offered back.
#include <memory>

#include "foundation/NotificationCenter.h"

namespace lumentra {
class EMBook;
}

namespace lumentra::app {

class LibraryStartup {
public:
    // Makes the library, adds the book opened (when one is given) and starts the scan. Main thread, once the
    // bundle, the app home and the screen scale are settled and the key window is up; the scan's work reaches
    // the main thread while its run loop runs.
    explicit LibraryStartup(const std::shared_ptr<EMBook>& opened = nullptr);
    // Only watches for the scan's end: the application's launch makes the library and starts the scan itself.
    enum class WatchOnly { Yes };
    explicit LibraryStartup(WatchOnly);
    ~LibraryStartup();
    LibraryStartup(const LibraryStartup&) = delete;
    LibraryStartup& operator=(const LibraryStartup&) = delete;

    // True once the start-up scan has ended, or its question about found books is on screen.
    bool settled() const;

    // At the program's end, on the main thread: pumps the main run loop until the library's threads (a scan,
    // the adding and pre-opening of found books) have ended, at most `seconds` of real time, then stops the
    // rest of the background work. False when some thread still runs.
    static bool finish(double seconds);

private:
    bool m_scanEnded = false;
    fnd::ScopedObserver m_scanEndedObserver;
};

} // namespace lumentra::app
