#include "foundation/LocalizedCompare.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <memory>

#include "foundation/Locale.h"

namespace lumentra::fnd {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

Ordering byteOrder(std::string_view a, std::string_view b)
{
    const int order = a.compare(b);
    return order < 0 ? Ordering::Ascending : order > 0 ? Ordering::Descending : Ordering::Same;
}

} // namespace

Ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b)
{
    return localizedCaseInsensitiveCompare(a, b, Locale::currentLocaleIdentifier());
}

Ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& localeIdentifier)
{
    UErrorCode status = U_ZERO_ERROR;
    // A collator is cheap beside a sort's worth of comparisons only when kept; callers sort short lists, so one per
    // call keeps this free of shared state between threads.
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(localeIdentifier.c_str(), &status));
    if (U_FAILURE(status) || !collator) return byteOrder(a, b);
    // Secondary strength: base letters and accents decide, case does not.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    const UCollationResult result = ucol_strcollUTF8(collator.get(), a.data(), int32_t(a.size()), b.data(),
                                                     int32_t(b.size()), &status);
    if (U_FAILURE(status)) return byteOrder(a, b);
    return result == UCOL_LESS ? Ordering::Ascending : result == UCOL_GREATER ? Ordering::Descending : Ordering::Same;
}

} // namespace lumentra::fnd
