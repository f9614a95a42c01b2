// The user's locale from the environment with ICU's names for it, random identifiers, and the creation dates of
// files as `stat` tells them.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/LocalizedCompare.h"
#include "foundation/Text.h"
#include "foundation/UUID.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;

namespace {

// Sets (or, with nullptr, unsets) the locale variables for the life of the object and puts them back after.
class LocaleEnvironment {
public:
    // The old values of all three variables are saved before the first is changed. They are copied
    // into strings because the pointer from getenv may stop being valid once setenv or unsetenv
    // runs.
    LocaleEnvironment(const char* language, const char* lang, const char* all)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        set("LANGUAGE", language);
        set("LANG", lang);
        set("LC_ALL", all);
    }
    ~LocaleEnvironment()
    {
        // m_saved holds its entries in the order of kNames, so the same index pairs them. A
        // variable that was not set before is unset again, not left as an empty string.
        for (size_t i = 0; i < std::size(kNames); ++i) set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
    }

private:
    // Unset and empty are kept apart, as the rows below use both for LANGUAGE.
    static void set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[] = { "LANGUAGE", "LANG", "LC_ALL" };
    std::vector<std::optional<std::string>> m_saved;
};

TEST(LocaleFromTheEnvironment, LanguagesLocaleAndCountryWithTheirNamesInEnglish)
{
    // Languages and region come from different variables. LANGUAGE gives the list, split at
    // colons, and LANG stands in when it is unset or empty. The identifier and country come from
    // LC_ALL if set, else from LANG.
    struct Row {
        const char* language;
        const char* lang;
        const char* all;
        std::vector<std::string> languages;
        const char* identifier;
        const char* country;
        const char* languageName;
        const char* countryName;
    };
    // With "de:en" and ru_RU the language is German but the country Russia. With LC_ALL at fr_CA
    // the country is Canada while the language stays English. Encoding and modifier are dropped,
    // so en_GB.UTF-8@euro becomes en_GB, and the C locale counts as none.
    const Row rows[] = {
        { nullptr, "ru_RU.UTF-8", nullptr, { "ru_RU" }, "ru_RU", "RU", "Russian", "Russia" },
        { "de:en", "ru_RU.UTF-8", nullptr, { "de", "en" }, "ru_RU", "RU", "German", "Russia" },
        { "", "en_GB.UTF-8@euro", nullptr, { "en_GB" }, "en_GB", "GB", "English", "United Kingdom" },
        { nullptr, "en_US.UTF-8", "fr_CA.UTF-8", { "en_US" }, "fr_CA", "CA", "English", "Canada" },
        { nullptr, "C.UTF-8", nullptr, {}, "", "", "", "" },
        { nullptr, nullptr, nullptr, {}, "", "", "", "" },
    };
    for (const Row& row : rows) {
        // The variables may be null here, and building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(row.lang ? row.lang : "(no LANG)") + " / " + (row.language ? row.language : "-"));
        // Made inside the loop, so one row's variables are put back before the next row sets its
        // own.
        LocaleEnvironment environment(row.language, row.lang, row.all);
        const std::vector<std::string> languages = Locale::preferredLanguages();
        EXPECT_EQ(languages, row.languages);
        EXPECT_EQ(Locale::currentLocaleIdentifier(), row.identifier);
        EXPECT_EQ(Locale::countryCode(), row.country);
        // The names are asked for in en_US and so stay English whatever the row's locale. No
        // language gives an empty name.
        EXPECT_EQ(Locale::displayNameForLanguage(languages.empty() ? "" : languages[0], "en_US"), row.languageName);
        EXPECT_EQ(Locale::displayNameForCountry(Locale::countryCode(), "en_US"), row.countryName);
    }
}

TEST(LocalizedCaseInsensitiveComparison, IgnoresCaseButNotAccentsAndFollowsTheLocalesOrder)
{
    struct Row {
        const char* a;
        const char* b;
        const char* locale;
        Ordering expected;
    };
    // By bytes 'P' comes before 'i', so only a comparison that ignores case puts "Pinboard" after
    // "instapaper". The Russian row differs in case and in ё against Е: the case is ignored, and
    // the letter still decides.
    const Row rows[] = {
        { "tumblr", "Tumblr", "en_US", Ordering::Same },
        { "Pinboard", "instapaper", "en_US", Ordering::Descending },
        { "apple", "Banana", "en_US", Ordering::Ascending },
        { "e", "\u00e9", "en_US", Ordering::Ascending },
        // Swedish puts "ä" after "z"; German beside "a".
        { "\u00c4pple", "zebra", "sv_SE", Ordering::Descending },
        { "\u00c4pple", "zebra", "de_DE", Ordering::Ascending },
        { "\u0451\u0436", "\u0415\u0416", "ru_RU", Ordering::Descending },
        { "", "a", "", Ordering::Ascending },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b + " in " + row.locale);
        EXPECT_EQ(localizedCaseInsensitiveCompare(row.a, row.b, row.locale), row.expected);
        // The form without a locale takes it from the environment, so the same row must give the
        // same answer by both routes.
        LocaleEnvironment environment(nullptr, nullptr, (std::string(row.locale) + ".UTF-8").c_str());
        EXPECT_EQ(localizedCaseInsensitiveCompare(row.a, row.b), row.expected);
    }
}

TEST(RandomIdentifiers, AreVersionFourInUpperCaseCanonicalTextAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string text = UUID::random().uuidString();
        // 32 hexadecimal digits and 4 hyphens make 36. This check stops the test on failure
        // because the indexes below rely on that length.
        ASSERT_EQ(text.size(), 36u) << text;
        for (size_t at : { 8u, 13u, 18u, 23u }) EXPECT_EQ(text[at], '-') << text;
        // Position 14 opens the third group and holds the version digit.
        EXPECT_EQ(text[14], '4') << text;
        // Position 19 opens the fourth group. Its top two bits are fixed at binary 10, which
        // leaves only 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        for (char c : text) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
        seen.insert(text);
    }
    // The set drops repeats, so 200 entries mean that no two were equal.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(FileCreationDates, AreTheBirthTimeWhereTheFileSystemKeepsOneElseTheModificationDate)
{
    lumentra::test::TempDir dir;
    const std::string path = dir.file("made");
    lumentra::test::writeFile(path, "x");
    // An old modification date tells the two apart: a birth time stays at the moment the file was made.
    const double longAgo = Date::fromTimeIntervalSince1970(1e9).secondsSinceReferenceDate;
    ASSERT_TRUE(FileManager::defaultManager().setModificationDate(path, longAgo));
    std::string birth;
    // %W prints the birth time in whole seconds since 1970, or 0 where it is not known.
    ASSERT_EQ(lumentra::test::run("stat -c %W " + lumentra::test::shellQuote(path), &birth), 0);
    const long long birthSeconds = std::atoll(trimWhitespace(birth).c_str());
    const auto attributes = FileManager::defaultManager().attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    const double created = Date { attributes->creationDate }.timeIntervalSince1970();
    // The system's own answer decides which rule applies. The cast drops the fraction of a second,
    // which stat does not print; without a birth time the old modification date must come back
    // exactly.
    if (birthSeconds > 0)
        EXPECT_EQ(static_cast<long long>(created), birthSeconds);
    else
        EXPECT_EQ(created, 1e9);
}

} // namespace
