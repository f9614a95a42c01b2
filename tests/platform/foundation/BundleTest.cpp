/*
 * Checks how a bundle finds resources, translates keys and picks its language, using a small
 * bundle written to a temporary folder for each test. The device profile is shared state that
 * resource lookup reads, so the fixture resets it before and after every test. The remaining tests
 * compare the string tables of the shipped bundle with each other, fill format strings with texts,
 * and look for the app home's folders on disk. The language test changes environment variables and
 * puts LANG back when its rows are done.
 */
#include "foundation/Bundle.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/DeviceProfile.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::TempDir;
using lumentra::test::writeFile;

namespace {

// The parent folder is made first, since the tables lie in .lproj folders that do not exist yet. A
// failed ASSERT returns from this helper only: the test is marked as failed, but SetUp carries on.
void writePlist(const std::string& path, const Value& value)
{
    FileManager::defaultManager().createDirectoryAtPath(deletingLastPathComponent(path), Intermediates::Yes);
    ASSERT_TRUE(writePropertyListFile(path, value, PropertyListFormat::XML));
}

class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string root = m_dir.path();
        writePlist(root + "/Info.plist", Value::dictionary({ { "CFBundleVersion", "7" } }));
        // ONLY_EN has no entry in the ru table below, which separates the case of a missing key
        // from that of a missing table.
        writePlist(root + "/en.lproj/Localizable.strings",
            Value::dictionary({ { "STRING_ERROR", "Error" }, { "ONLY_EN", "English only" } }));
        writePlist(root + "/ru.lproj/Localizable.strings", Value::dictionary({ { "STRING_ERROR", "Ошибка" } }));
        // Only "both" has a double-scale twin, and flag.png exists in the ru folder alone. Each
        // file holds its own name as content.
        for (const char* name : { "both.png", "both@2x.png", "plain.png", "hyph_en.dic", "ru.lproj/flag.png" })
            writeFile(root + "/" + name, name);
        setDeviceProfile(DeviceProfile());
    }
    void TearDown() override { setDeviceProfile(DeviceProfile()); }

    TempDir m_dir;
};

} // namespace

TEST_F(BundleFixture, FindsResourcesAndPrefersDoubleScaleOnesOnADoubleScaleScreen)
{
    Bundle bundle(m_dir.path());
    // Needed for the flag.png row, whose file is found only through the ru.lproj folder.
    bundle.setLanguage("ru");
    struct Row {
        double scale;
        const char* name;
        const char* type;
        const char* expected; // relative to the bundle; "" for none
    } rows[] = {
        { 1, "both", "png", "both.png" },
        { 2, "both", "png", "both@2x.png" },
        { 2, "both.png", "", "both@2x.png" },
        { 2, "plain", "png", "plain.png" },
        { 1, "both@2x", "png", "both@2x.png" },
        { 1, "hyph_en", "dic", "hyph_en.dic" },
        { 1, "hyph_xx", "dic", "" },
        { 1, "flag", "png", "ru.lproj/flag.png" },
        { 1, "", "png", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << "." << row.type << " at scale " << row.scale);
        // The bundle already exists when the scale changes, so the lookup has to follow the
        // current profile and not one remembered from construction.
        setDeviceProfile(DeviceProfile::phone(row.scale));
        std::string expected = *row.expected ? m_dir.path() + "/" + row.expected : "";
        EXPECT_EQ(bundle.pathForResource(row.name, row.type), expected);
    }
}

TEST_F(BundleFixture, LocalizesByLanguageAndAnswersAMissingKeyWithItself)
{
    Bundle bundle(m_dir.path());
    // The development language stands in for a whole missing table, not for a single missing key:
    // "de" gets the English "Error", while "ru" with ONLY_EN gets the key back although the en
    // table has a text for it.
    struct Row {
        const char* language;
        const char* key;
        const char* expected;
    } rows[] = {
        { "en", "STRING_ERROR", "Error" }, { "ru", "STRING_ERROR", "Ошибка" }, { "ru", "ONLY_EN", "ONLY_EN" },
        { "en", "STRING_NOPE", "STRING_NOPE" },
        { "de", "STRING_ERROR", "Error" }, // no table for it: the development language
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.language << " " << row.key);
        bundle.setLanguage(row.language);
        EXPECT_EQ(bundle.localizedString(row.key), row.expected);
    }
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion").asString(), "7");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").isNull());
}

TEST_F(BundleFixture, TakesTheLanguageFromTheEnvironment)
{
    // No language is set on this bundle, and language() must follow the environment anew for each
    // row. LUMENTRA_LANG wins over LANG, "ru_RU.UTF-8" is cut to "ru", "RU" is lowered, and "C" or
    // nothing at all gives "en".
    Bundle bundle(m_dir.path());
    struct Row {
        const char* lumentraLang;
        const char* lang;
        const char* expected;
    } rows[] = {
        { nullptr, "ru_RU.UTF-8", "ru" },
        { "en", "ru_RU.UTF-8", "en" },
        { nullptr, "C", "en" },
        { nullptr, nullptr, "en" },
        { "RU", nullptr, "ru" },
    };
    const char* savedLang = std::getenv("LANG");
    // Copied because the setenv calls in the loop may overwrite the text that getenv points to.
    std::string saved = savedLang ? savedLang : "";
    for (const Row& row : rows) {
        SCOPED_TRACE(
            testing::Message() << (row.lumentraLang ? row.lumentraLang : "-") << " " << (row.lang ? row.lang : "-"));
        row.lumentraLang ? ::setenv("LUMENTRA_LANG", row.lumentraLang, 1) : ::unsetenv("LUMENTRA_LANG");
        row.lang ? ::setenv("LANG", row.lang, 1) : ::unsetenv("LANG");
        EXPECT_EQ(bundle.language(), row.expected);
    }
    ::unsetenv("LUMENTRA_LANG");
    savedLang ? ::setenv("LANG", saved.c_str(), 1) : ::unsetenv("LANG");
}

TEST(ShippedBundle, BothLanguagesCarryEveryKeyWithAText)
{
    const std::string root = lumentra::test::bundleDir();
    auto en = readPropertyListFile(root + "/en.lproj/Localizable.strings");
    auto ru = readPropertyListFile(root + "/ru.lproj/Localizable.strings");
    ASSERT_TRUE(en && en->isDictionary());
    ASSERT_TRUE(ru && ru->isDictionary());
    // Only the number of %@ marks is compared below, not their order or other conversions such as
    // %d.
    for (const auto& [key, text] : en->asDictionary()) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(text.asString().empty());
        // An ASSERT, so that the test stops here instead of reading a text for a key that is
        // absent.
        ASSERT_TRUE(ru->contains(key));
        EXPECT_FALSE(ru->get(key).asString().empty());
        // A format must take the same arguments in both languages.
        EXPECT_EQ(split(text.asString(), "%@").size(), split(ru->get(key).asString(), "%@").size());
    }
    // The loop above finds keys missing from ru; this one finds keys missing from en. Together
    // they require the same set of keys.
    for (const auto& [key, text] : ru->asDictionary()) EXPECT_TRUE(en->contains(key)) << key;
    for (const char* key :
        { "STRING_UNZIP_FAILED", "STRING_NO_CONTAINER_XML", "STRING_NOOPF", "STRING_NOTOC", "STRING_BADTOC",
            "STRING_TOC_READORDER_CHECK_FAIL", "STRING_INVALID_EPUB",
            "STRING_TOC_FILE_POINTS_TO_ANCHOR_S_IN_FILE_S_DOESNT_EXIST", "STRING_ERROR", "STRING_FAILED_TO_OPEN_BOOK" })
        EXPECT_TRUE(en->contains(key)) << key;
    auto info = readPropertyListFile(root + "/Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("CFBundleIdentifier").asString(), "org.lumentra");
}

TEST(LocalizedFormat, FillsConversionsWithTheGivenTexts)
{
    // Arguments are texts already, so a conversion only marks where the next one goes: "%5.2f"
    // with "1.5" gives "1.5", with no padding or rounding. "%2$@" picks by position, counted from
    // 1, so position 0 gives nothing, as does an argument that was not supplied. "%%" uses up no
    // argument, and "%n" and a lone "%" stay as written.
    struct Row {
        const char* format;
        std::vector<std::string> arguments;
        const char* expected;
    } rows[] = {
        { "“%@” in “%@”", { "anchor", "file.xhtml" }, "“anchor” in “file.xhtml”" },
        { "Page %d of %d", { "3", "10" }, "Page 3 of 10" },
        { "%2$@ before %1$@", { "a", "b" }, "b before a" },
        { "100%% %ld %5.2f", { "7", "1.5" }, "100% 7 1.5" },
        { "%@ and %@", { "one" }, "one and " },
        { "%s %n %", { "x" }, "x %n %" },
        { "%0$@", { "x" }, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(substituteFormat(row.format, row.arguments), row.expected);
    }
}

TEST(AppHome, MakesItsFoldersUnderTheRootOnDemand)
{
    TempDir dir;
    // The slash at the end is dropped, so the paths built from the root contain no double slash.
    AppHome::setRoot(dir.path() + "/home/");
    EXPECT_EQ(AppHome::root(), dir.path() + "/home");
    EXPECT_EQ(AppHome::documentsPath(), dir.path() + "/home/Documents");
    EXPECT_EQ(AppHome::cachesPath(), dir.path() + "/home/Library/Caches");
    EXPECT_EQ(AppHome::preferencesPath(), dir.path() + "/home/Library/Preferences");
    bool isDirectory = false;
    // The path calls above have already run, so the folders must by now exist on disk and not just
    // as names.
    for (const char* folder : { "Documents", "Library/Caches", "Library/Preferences" }) {
        EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(dir.path() + "/home/" + folder, &isDirectory));
        EXPECT_TRUE(isDirectory) << folder;
    }
}
