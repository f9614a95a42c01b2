#pragma once
// The user's locale as the environment states it, and the names of languages and countries (ICU).
#include <string>
#include <vector>

namespace lumentra::fnd {

class Locale {
public:
    // The languages the user prefers, most preferred first: the entries of LANGUAGE ("ru:en"), else the one of
    // LANG; each without its code set or modifier ("ru_RU.UTF-8@euro" → "ru_RU"). Empty when neither says.
    static std::vector<std::string> preferredLanguages();

    // The current locale: LC_ALL, else LANG, without code set or modifier ("ru_RU"); "" for the C and POSIX
    // locales or when neither is set.
    static std::string currentLocaleIdentifier();
    // The current locale's country ("RU"), or "".
    static std::string countryCode();

    // The name of the language of `localeIdentifier` ("ru_RU" → "Russian" in "en_US"), or "".
    static std::string displayNameForLanguage(const std::string& localeIdentifier, const std::string& inLocale);
    // The name of a country code ("RU" → "Russia" in "en_US"), or "".
    static std::string displayNameForCountry(const std::string& countryCode, const std::string& inLocale);
};

} // namespace lumentra::fnd
