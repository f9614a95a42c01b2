#pragma once
// The process's uncaught-exception handler: called with an exception that no code caught (through std::terminate),
// on the thread that threw it, before the process ends. An exception that is no fnd::Exception is handed over as
// one named after its type ("std::runtime_error") with its what() as the reason. The handler may return; the
// process then ends as std::terminate would have ended it.
#include "foundation/Exception.h"

namespace lumentra::fnd {

using UncaughtExceptionHandler = void (*)(const Exception& exception);

// Replaces the handler (nullptr: none). Thread-safe.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler getUncaughtExceptionHandler();

} // namespace lumentra::fnd
