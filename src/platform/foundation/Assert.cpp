/*
 * Reports broken conditions in two ways: a failed assertion is logged and thrown, so a caller may
 * catch it, while a call off the main thread is printed and ends the process.
 */
#include "foundation/Assert.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

namespace lumentra::fnd {

void handleFailureInFunction(
    const std::string& function, const std::string& file, long line, const std::string& description)
{
    logf(LogLevel::Error, "*** Assertion failure in %s(), %s:%ld", function.c_str(), file.c_str(), line);
    // The exception carries the description alone; function, file and line go to the log.
    throw Exception(NSInternalInconsistencyException, description);
}

void assertMainThread(const char* function, const char* file, long line)
{
    if (RunLoop::isMainThread()) return;
    // Straight to standard error: the log may be silenced, and this ends the process.
    std::fprintf(stderr, "*** %s() called off the main thread (on \"%s\"), %s:%ld\n", function,
        Thread::currentName().c_str(), file, line);
    std::abort();
}

} // namespace lumentra::fnd
