#pragma once
// The process's last word on an exception that nothing caught: a handler that hears its type and its text
// before the process ends as it would have ended anyway (std::terminate's default: abort).
#include <string>

namespace lumentra::fnd {

// The exception's type name as written in C++ ("lumentra::fnd::Exception", "std::runtime_error"; a
// fnd::Exception's own name when it has one) and its text (what(), or a fnd::Exception's reason). Called on the
// thread that let the exception go; it must not throw.
using UncaughtExceptionHandler = void (*)(const std::string& typeName, const std::string& text);

// Installs `handler` (null: none) for every thread, over std::set_terminate, and answers the one it replaces,
// so that a later installer can call it on. A terminate without an exception in flight calls no handler.
UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler uncaughtExceptionHandler();

} // namespace lumentra::fnd
