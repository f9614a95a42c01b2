/*
 * Derives the user's languages, locale and country from environment variables, and asks ICU for
 * display names. The variables are read again on each call, with nothing cached. Missing or
 * unusable information comes back as an empty string or list, not as an error.
 */
#include "foundation/Locale.h"

#include <unicode/uloc.h>

#include <cstdlib>

#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

// "ru_RU.UTF-8@euro" → "ru_RU"; "C" and "POSIX" name no language.
std::string withoutCodeSet(std::string_view name)
{
    // Without a "." or "@" the result is npos and substr keeps the whole name. Cutting first lets
    // "C.UTF-8" count as "C".
    const size_t end = name.find_first_of(".@");
    std::string identifier(name.substr(0, end));
    if (identifier == "C" || identifier == "POSIX") return "";
    return identifier;
}

std::string environment(const char* name)
{
    // An unset variable and an empty one give the same result, so both lead to the callers'
    // fallbacks.
    const char* value = std::getenv(name);
    return value ? value : "";
}

using DisplayFunction = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

std::string displayName(DisplayFunction function, const std::string& locale, const std::string& inLocale)
{
    if (locale.empty()) return "";
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    // A name that needs more than 256 units sets a failure status and is dropped, not cut short.
    // One of exactly 256 has no terminator, which is why the length is passed on below.
    const int32_t length = function(locale.c_str(), inLocale.c_str(), name, 256, &status);
    // ICU answers the code itself when it knows no name for it; that is no name.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 256) return "";
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(length)));
}

} // namespace

std::vector<std::string> Locale::preferredLanguages()
{
    std::vector<std::string> languages;
    // Entries that name no language are skipped, so a LANGUAGE of just "C" still falls back to
    // LANG.
    for (const std::string& entry : split(environment("LANGUAGE"), ":"))
        if (std::string language = withoutCodeSet(entry); !language.empty()) languages.push_back(language);
    if (languages.empty())
        if (std::string language = withoutCodeSet(environment("LANG")); !language.empty())
            languages.push_back(language);
    return languages;
}

std::string Locale::currentLocaleIdentifier()
{
    const std::string all = environment("LC_ALL");
    // LC_ALL wins even when it names no language: with LC_ALL "C" and LANG "de_DE.UTF-8" the
    // result is "".
    return withoutCodeSet(all.empty() ? environment("LANG") : all);
}

std::string Locale::countryCode()
{
    const std::string identifier = currentLocaleIdentifier();
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(identifier.c_str(), country, ULOC_COUNTRY_CAPACITY, &status);
    return U_SUCCESS(status) ? country : "";
}

std::string Locale::displayNameForLanguage(const std::string& localeIdentifier, const std::string& inLocale)
{
    return displayName(uloc_getDisplayLanguage, localeIdentifier, inLocale);
}

std::string Locale::displayNameForCountry(const std::string& countryCode, const std::string& inLocale)
{
    // ICU expects a locale, so the code is put after an empty language: "_RU" is the country,
    // while "RU" alone would be read as a language.
    return countryCode.empty() ? "" : displayName(uloc_getDisplayCountry, "_" + countryCode, inLocale);
}

} // namespace lumentra::fnd
