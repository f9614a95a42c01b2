/*
 * Hands an uncaught exception to the handler as an fnd::Exception, whatever its type was.
 * onTerminate, installed with the first handler, checks that an exception is in flight, lets
 * callHandler convert it, and then passes control to the earlier terminate handler, or aborts if
 * that returns.
 */
#include "foundation/UncaughtExceptionHandler.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace lumentra::fnd {

namespace {

std::atomic<UncaughtExceptionHandler> g_handler { nullptr };
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_terminating { false };

std::string currentExceptionTypeName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown exception";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    // The result is copied into the returned string before the demangled buffer is freed.
    return status == 0 && demangled ? demangled.get() : type->name();
}

void callHandler(UncaughtExceptionHandler handler)
{
    try {
        // Rethrows the exception in flight so that the catch clauses can sort it by type. With
        // none in flight this would terminate again, so onTerminate checks current_exception()
        // first.
        throw;
    } catch (const Exception& exception) {
        handler(exception);
    } catch (const std::exception& exception) {
        handler(Exception(currentExceptionTypeName(), exception.what()));
    } catch (...) {
        handler(Exception(currentExceptionTypeName(), ""));
    }
}

[[noreturn]] void onTerminate()
{
    // A handler that throws or terminates again ends the process at once.
    if (!g_terminating.exchange(true)) {
        const UncaughtExceptionHandler handler = g_handler.load();
        if (handler && std::current_exception()) {
            try {
                callHandler(handler);
            } catch (...) {
            }
        }
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

} // namespace

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    static std::once_flag installed;
    // Once only, or the saved previous handler would become onTerminate and recurse. Later calls
    // change just the pointer.
    std::call_once(installed, [] { g_previousTerminate = std::set_terminate(onTerminate); });
    g_handler.store(handler);
}

UncaughtExceptionHandler getUncaughtExceptionHandler()
{
    return g_handler.load();
}

} // namespace lumentra::fnd
