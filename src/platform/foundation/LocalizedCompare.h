#pragma once
// Comparing texts for people: case set aside, in the collation order of a locale (ICU), as lists sorted for the
// user are. Accents still count ("e" before "é"); only case does not.
#include <string>
#include <string_view>

namespace lumentra::fnd {

enum class Ordering { Ascending = -1, Same = 0, Descending = 1 };

// In the current locale (Locale::currentLocaleIdentifier, ICU's root order when it names none).
Ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
// In the locale given ("sv_SE", "de_DE"); an empty or unknown identifier takes the root order.
Ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& localeIdentifier);

} // namespace lumentra::fnd
