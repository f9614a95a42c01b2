/*
 * Switches the calling thread to a UTF-8 locale for the lifetime of a scope object, then puts the
 * previous one back.
 */
#include "util/regex/Utf8Locale.h"

#include "foundation/Log.h"

namespace lumentra::detail {

namespace {
// Made once and never freed: every thread may be using it.
locale_t utf8Locale()
{
    // Static initialisation runs the lambda once, so a failure is logged once and the null result
    // is kept.
    static locale_t locale = [] {
        for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" }) {
            if (locale_t made = newlocale(LC_ALL_MASK, name, nullptr)) return made;
        }
        fnd::log(fnd::LogLevel::Error, "PXRegex: no UTF-8 locale; matching in the thread's own locale");
        return locale_t(nullptr);
    }();
    return locale;
}
} // namespace

ScopedUtf8Locale::ScopedUtf8Locale()
{
    // uselocale affects the calling thread only, so the object must be destroyed on the thread
    // that made it.
    if (locale_t locale = utf8Locale()) m_previous = uselocale(locale);
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    if (m_previous) uselocale(m_previous);
}

} // namespace lumentra::detail
