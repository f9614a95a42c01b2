#pragma once
// Writes dates with a fixed ICU pattern ("dd.MM HH:mm") in the local time zone (TZ, else the system's) with the
// Gregorian calendar and the POSIX locale's digits, as the platform's date formatter does for a set format. A
// formatter is made once and reused; one formatter is used by one thread at a time.
#include <memory>
#include <string>

#include "foundation/Date.h"

namespace lumentra::fnd {

class DateFormatter {
public:
    // A pattern ICU cannot read writes empty strings.
    explicit DateFormatter(const std::string& pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    const std::string& dateFormat() const { return m_pattern; }
    // UTF-8.
    std::string stringFromDate(const Date& date) const;

private:
    struct Impl;
    std::string m_pattern;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::fnd
