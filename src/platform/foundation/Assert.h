#pragma once
// The assertion handler: a failed internal condition is logged with where it happened and raised as
// NSInternalInconsistencyException whose reason is the description.
//
// Main-thread-only code says so with LUMENTRA_ASSERT_MAIN_THREAD(): in debug builds a call from any other thread
// (or before the program named its main thread with RunLoop::setMainThread) logs where it happened and aborts, a
// fault no caller could mend by catching; release builds check nothing.
#include <string>

namespace lumentra::fnd {

[[noreturn]] void handleFailureInFunction(
    const std::string& function, const std::string& file, long line, const std::string& description);

// Aborts unless called on the main thread.
void assertMainThread(const char* function, const char* file, long line);

} // namespace lumentra::fnd

#ifdef NDEBUG
#define LUMENTRA_ASSERT_MAIN_THREAD() ((void)0)
#else
#define LUMENTRA_ASSERT_MAIN_THREAD() ::lumentra::fnd::assertMainThread(__func__, __FILE__, __LINE__)
#endif
