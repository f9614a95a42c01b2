/*
 * Reports an uncaught exception from inside std::terminate. Setting a handler puts
 * terminateWithHandler in place once and swaps an atomic pointer; at the end of the process that
 * function turns the exception in flight into a type name and a text, calls the handler, and goes
 * on to the terminate handler that was there before.
 */
#include "foundation/UncaughtException.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

#include "foundation/Exception.h"

namespace lumentra::fnd {

namespace {

std::atomic<UncaughtExceptionHandler> s_handler { nullptr };
std::terminate_handler s_previousTerminate = nullptr;
std::atomic<bool> s_terminating { false };

std::string demangled(const std::type_info* type)
{
    if (!type) return "unknown";
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

[[noreturn]] void terminateWithHandler()
{
    // A handler that throws or terminates again ends the process at once.
    std::exception_ptr current = std::current_exception();
    // The flag is never cleared, so a second terminate, nested or on another thread, skips the
    // handler.
    if (current && !s_terminating.exchange(true)) {
        if (UncaughtExceptionHandler handler = s_handler.load()) {
            std::string typeName = demangled(abi::__cxa_current_exception_type());
            std::string text;
            try {
                // Rethrowing is how the object is reached. fnd::Exception is tried first so that
                // its own name and reason win; a type outside both classes leaves the text empty.
                std::rethrow_exception(current);
            } catch (const Exception& e) {
                if (!e.name().empty()) typeName = e.name();
                text = e.reason();
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
            }
            try {
                handler(typeName, text);
            } catch (...) {
            }
        }
    }
    if (s_previousTerminate) s_previousTerminate();
    std::abort();
}

} // namespace

UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    // Runs once: a second set_terminate would answer terminateWithHandler itself, which would then
    // call itself without end.
    static const bool installed = [] {
        s_previousTerminate = std::set_terminate(terminateWithHandler);
        return true;
    }();
    (void)installed;
    return s_handler.exchange(handler);
}

UncaughtExceptionHandler uncaughtExceptionHandler()
{
    return s_handler.load();
}

} // namespace lumentra::fnd
