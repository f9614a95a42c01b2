/*
 * Filters messages against one process-wide atomic threshold, seeded from the environment at
 * start-up, and writes those that pass to standard error under a mutex, with logf formatting first
 * and then going through log.
 */
#include "foundation/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "foundation/Text.h"

namespace lumentra::fnd {

LogLevel logLevelNamed(const char* name)
{
    const std::string s = name ? name : "";
    if (s == "debug") return LogLevel::Debug;
    if (s == "info") return LogLevel::Info;
    if (s == "error") return LogLevel::Error;
    if (s == "off") return LogLevel::Off;
    return LogLevel::Warning;
}

namespace {
std::atomic<LogLevel> g_level { logLevelNamed(std::getenv("LUMENTRA_LOG")) };
std::mutex g_logMutex;
} // namespace

void setLogLevel(LogLevel level)
{
    g_level = level;
}
LogLevel logLevel()
{
    return g_level;
}

void log(LogLevel level, std::string_view message)
{
    if (level < g_level.load() || level == LogLevel::Off) return;
    std::lock_guard lock(g_logMutex);
    // The precision argument bounds the read, since a string_view need not end in a NUL.
    std::fprintf(stderr, "lumentra: %.*s\n", static_cast<int>(message.size()), message.data());
}

void logf(LogLevel level, const char* fmt, ...)
{
    // Tested before formatting, so that a suppressed message costs no vformat call.
    if (level < g_level.load()) return;
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    log(level, s);
}

} // namespace lumentra::fnd
