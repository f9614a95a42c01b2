#pragma once
// The library's background threads: the scan for new book files, the adding and pre-opening of the books it
// found, and the tidying after the last download. Every such thread starts here, so that a test can wait until all
// have ended; they are tracked threads (foundation/Thread.h), which the program's end waits for too.
// Work hands itself whatever it needs to stay alive (the library holds itself through a shared pointer).
#include <functional>
#include <string>

namespace lumentra::library {

// Runs `work` on a new thread named `name` (the first 15 bytes show in the system's thread list). Any thread.
void startBackground(const std::string& name, std::function<void()> work);

// Waits until every thread started here has ended, at most `timeoutSeconds` of real time; true when they all
// have. On the main thread the main run loop is pumped meanwhile, since the threads hand their changes to it
// and wait for them to be made.
bool waitForBackgroundThreads(double timeoutSeconds);

} // namespace lumentra::library
