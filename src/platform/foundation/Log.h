#pragma once
// Logging to standard error, as the system log. Warnings and errors are written unless told otherwise;
// informational and debugging lines only when asked for: LUMENTRA_LOG names the lowest level written ("debug",
// "info", "warning", "error", "off"). Tests silence it with setLogLevel(LogLevel::Off).
#include <string_view>

namespace lumentra::fnd {

enum class LogLevel { Debug, Info, Warning, Error, Off };

// The level that LUMENTRA_LOG's value names; Warning when there is none or it names none.
LogLevel logLevelNamed(const char* name);

void setLogLevel(LogLevel level);
LogLevel logLevel();
void log(LogLevel level, std::string_view message);
void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace lumentra::fnd
