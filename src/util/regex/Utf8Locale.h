#pragma once
// Runs the calling thread in the wrapper's own UTF-8 locale while the object lives.
#include <locale.h>

namespace lumentra::detail {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t m_previous = nullptr;
};

} // namespace lumentra::detail
