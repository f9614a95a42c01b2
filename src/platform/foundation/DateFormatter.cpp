/*
 * Wraps an ICU formatter built once in the constructor and reused for each date; a pattern that
 * ICU rejects leaves the implementation null, which the formatting method checks.
 */
#include "foundation/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace lumentra::fnd {

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(const std::string& pattern)
    : m_pattern(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(pattern), icu::Locale::createFromName("en_US_POSIX"), status);
    // Leaves m_impl null, while dateFormat() still returns the pattern.
    if (U_FAILURE(status)) return;
    // The zone is read when the formatter is made, as the platform's formatter takes the default zone then.
    format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    m_impl = std::make_unique<Impl>(Impl { std::move(format) });
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::stringFromDate(const Date& date) const
{
    if (!m_impl) return {};
    icu::UnicodeString written;
    // UDate counts milliseconds from 1970, so the reference date, 0 seconds here, is passed as
    // 978307200000.
    m_impl->format->format(UDate(date.timeIntervalSince1970() * 1000.0), written);
    std::string out;
    written.toUTF8String(out);
    return out;
}

} // namespace lumentra::fnd
