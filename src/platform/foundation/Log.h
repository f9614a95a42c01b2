#pragma once
// Logging to standard error, as the system log. Tests silence it with setLogLevel(LogLevel::Off).
#include <string_view>

namespace lumentra::fnd {

enum class LogLevel { Debug, Info, Error, Off };

void setLogLevel(LogLevel level);
LogLevel logLevel();
void log(LogLevel level, std::string_view message);
void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace lumentra::fnd
