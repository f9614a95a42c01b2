/*
 * Checks a store of per-book settings kept in one property list file, whose top level maps book
 * titles to dictionaries of keys and values. Tests write through the manager and let Python's
 * plistlib read the file, or prepare the file first and let the manager load it, so both
 * directions are compared with an independent implementation. Reads can fall back to defaults
 * found in the main bundle, which some tests replace with a folder of their own before building
 * the manager.
 */
#include "engine/settings/EMSettingsManager.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "foundation/UnreadableFile.h"
#include "foundation/UserDefaults.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::FakeBook;
using test::plistPython;
using test::readFile;
using test::writeFile;

class EMSettingsManagerTest : public test::SettingsTest {
protected:
    // The main bundle path is shared by the whole process, so it is put back after each test,
    // whether or not the test changed it.
    void TearDown() override { fnd::Bundle::setMainBundlePath(test::bundleDir()); }
    std::string settingsFile() const { return caches() + "/.DefaultGlobalSettings.plist"; }
    // A bundle of our own whose per-book defaults give `chapter` for `title`.
    std::string useBundleWithDefaults(const std::string& title, int chapter)
    {
        // The bundle lies inside the test's own home folder, which lets a test place other folders
        // beside it.
        std::string bundle = m_home.file("bundle");
        fs::create_directories(bundle + "/" + title);
        EXPECT_TRUE(fnd::writePropertyListFile(bundle + "/" + title + "/settings.plist",
            fnd::Value::dictionary({ { "chapter", fnd::Value::integer(chapter) } }), fnd::PropertyListFormat::XML));
        fnd::Bundle::setMainBundlePath(bundle);
        return bundle;
    }
};

TEST_F(EMSettingsManagerTest, WithoutASeedAnEmptyFileIsMadeAndTheFirstValueFillsIt)
{
    EMSettingsManager settings;
    EXPECT_EQ(settings.path(), settingsFile());
    ASSERT_TRUE(fs::exists(settingsFile()));
    EXPECT_EQ(fs::file_size(settingsFile()), 0u);

    FakeBook alice("Alice in Wonderland");
    settings.setValue(fnd::Value::integer(4), "chapter", alice);
    // The comparison of type with int is deliberate: isinstance would also accept a bool, which is
    // a subclass of int in Python.
    std::string out = plistPython(R"(
d = plistlib.load(open(path, 'rb'))
assert list(d) == ['Alice in Wonderland'], d
book = d['Alice in Wonderland']
assert list(book) == ['chapter'] and type(book['chapter']) is int, book
print(book['chapter'])
)",
        settingsFile());
    EXPECT_EQ(out, "4\n");
}

TEST_F(EMSettingsManagerTest, ValuesFollowTheTitleOnly)
{
    EMSettingsManager settings;
    FakeBook book("file.epub");
    settings.setValue(fnd::Value::integer(3), "chapter", book);
    // Settings are looked up by the title the book has at the time of the call. Renaming detaches
    // this object from its chapter 3, while another object with the old title still finds it.
    book.setBookName("The Real Title");
    EXPECT_TRUE(settings.valueForKey("chapter", book).isNull());
    FakeBook sameTitle("file.epub");
    EXPECT_EQ(settings.valueForKey("chapter", sameTitle).asInt(), 3);
}

TEST_F(EMSettingsManagerTest, ANullValueRemovesTheKeyAndRewritesTheFile)
{
    EMSettingsManager settings;
    FakeBook book("Book");
    settings.setValue(fnd::Value::integer(3), "chapter", book);
    settings.setValue(fnd::Value("Verdana"), "FontName", book);
    // FontName was stored as well so that the book's dictionary does not become empty: the check
    // then shows that only the one key went and its neighbour survived the rewrite.
    settings.setValue(fnd::Value(), "chapter", book);
    EXPECT_EQ(plistPython("print(sorted(plistlib.load(open(path, 'rb'))['Book']))", settingsFile()), "['FontName']\n");
}

TEST_F(EMSettingsManagerTest, AMissingValueWithoutDefaultWritesNothing)
{
    EMSettingsManager settings;
    FakeBook book("Book");
    EXPECT_TRUE(settings.valueForKey("chapter", book).isNull());
    // The size is still zero, so a failed lookup does not leave even an empty entry for the book.
    EXPECT_EQ(fs::file_size(settingsFile()), 0u);
}

TEST_F(EMSettingsManagerTest, ABundleDefaultIsStoredForTheBook)
{
    useBundleWithDefaults("Shipped Book", 7);
    EMSettingsManager settings;
    FakeBook book("Shipped Book");
    EXPECT_EQ(settings.defaultValueForKey("chapter", book).asInt(), 7);
    // Nothing here calls setValue, yet the file holds 7 afterwards: looking up the default copies
    // it into the book's own settings.
    EXPECT_EQ(settings.valueForKey("chapter", book).asInt(), 7);
    EXPECT_EQ(plistPython("print(plistlib.load(open(path, 'rb'))['Shipped Book']['chapter'])", settingsFile()), "7\n");
}

TEST_F(EMSettingsManagerTest, TitlesNeverReachOutsideTheBundle)
{
    std::string bundle = useBundleWithDefaults("Inside", 1);
    // A folder beside the bundle that a title with ".." or "/" would name.
    fs::create_directories(m_home.file("secret"));
    ASSERT_TRUE(fnd::writePropertyListFile(m_home.file("secret/settings.plist"),
        fnd::Value::dictionary({ { "chapter", fnd::Value::integer(99) } }), fnd::PropertyListFormat::XML));
    ASSERT_TRUE(fnd::writePropertyListFile(bundle + "/settings.plist",
        fnd::Value::dictionary({ { "chapter", fnd::Value::integer(98) } }), fnd::PropertyListFormat::XML));
    EMSettingsManager settings;
    // Joined to the bundle path, "../secret" and "Inside/../../secret" would lead to the file with
    // 99, and "." to the one with 98. The folder Inside exists, so the path through it could
    // really be resolved. A null result shows that neither file was used.
    for (const char* title : { "../secret", "..", ".", "", "Inside/../../secret" }) {
        SCOPED_TRACE(title);
        FakeBook book(title);
        EXPECT_TRUE(settings.valueForKey("chapter", book).isNull());
    }
}

TEST_F(EMSettingsManagerTest, ABookWithoutATitleIsKeptUnderTheEmptyName)
{
    EMSettingsManager settings;
    FakeBook untitled("");
    settings.setValue(fnd::Value::integer(2), "chapter", untitled);
    EXPECT_EQ(settings.valueForKey("chapter", untitled).asInt(), 2);
    EXPECT_EQ(plistPython("print(repr(plistlib.load(open(path, 'rb'))))", settingsFile()), "{'': {'chapter': 2}}\n");
}

TEST_F(EMSettingsManagerTest, AFileWrittenByPlistlibIsReadAndKeepsItsFormat)
{
    // The file has to be in place before the manager is built, and is binary so that the format
    // can be told from a default of XML.
    plistPython("plistlib.dump({'Book': {'chapter': 3, 'FontSize': 20.0}}, open(path, 'wb'), fmt=plistlib.FMT_BINARY)",
        settingsFile());
    EMSettingsManager settings;
    EXPECT_EQ(settings.format(), fnd::PropertyListFormat::Binary);
    FakeBook book("Book");
    EXPECT_EQ(settings.valueForKey("chapter", book).asInt(), 3);
    settings.setValue(fnd::Value::integer(4), "chapter", book);
    // The format found on loading is used again for writing: bplist00 is the signature that opens
    // a binary property list.
    EXPECT_EQ(readFile(settingsFile()).substr(0, 8), "bplist00");
    // Python prints a dictionary in the order in which its keys were read, so the expected text
    // also fixes FontSize before chapter in the file. The untouched FontSize must come back as a
    // real, 20.0.
    EXPECT_EQ(plistPython("print(plistlib.load(open(path, 'rb')))", settingsFile()),
        "{'Book': {'FontSize': 20.0, 'chapter': 4}}\n");
}

TEST_F(EMSettingsManagerTest, AFileThatIsNotADictionaryStartsEmpty)
{
    // The first content is plain text; the second is well-formed but has an array at its root.
    // Either way the manager begins with an empty dictionary, and the next write replaces the
    // file.
    for (const char* content : { "garbage, not a property list", "<?xml version=\"1.0\"?><plist><array/></plist>" }) {
        SCOPED_TRACE(content);
        writeFile(settingsFile(), content);
        EMSettingsManager settings;
        EXPECT_EQ(settings.propList(), fnd::Value::dictionary());
        FakeBook book("Book");
        settings.setValue(fnd::Value::integer(1), "chapter", book);
        EXPECT_EQ(plistPython("print(plistlib.load(open(path, 'rb')))", settingsFile()), "{'Book': {'chapter': 1}}\n");
    }
}

TEST_F(EMSettingsManagerTest, AnUnreadableFileIsKeptAsideAndNotWrittenOver)
{
    // The XML breaks off inside the book's dictionary, so there is something worth keeping but no
    // complete property list to load.
    writeFile(settingsFile(), "<?xml version=\"1.0\"?><plist><dict><key>Book</key><dict><key>chapter</key>");
    // Called to empty the list of files set aside so far, so that the one taken below holds only
    // what this manager adds.
    fnd::takeFilesSetAside();
    EMSettingsManager settings;
    FakeBook book("Book");
    settings.setValue(fnd::Value::integer(1), "chapter", book);
    const std::vector<std::string> aside = fnd::takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    // The copy set aside must equal the damaged file byte for byte, while the settings file itself
    // starts anew with just the value set here.
    EXPECT_EQ(readFile(aside[0]), "<?xml version=\"1.0\"?><plist><dict><key>Book</key><dict><key>chapter</key>");
    EXPECT_EQ(plistPython("print(plistlib.load(open(path, 'rb')))", settingsFile()), "{'Book': {'chapter': 1}}\n");
}

TEST_F(EMSettingsManagerTest, WithoutAPathNothingIsKept)
{
    // Passing nullopt turns storage off, unlike the default constructor, which uses the file in
    // the caches folder. Values are not held in memory either: the read directly after the write
    // gives null.
    EMSettingsManager settings(std::nullopt);
    FakeBook book("Book");
    settings.setValue(fnd::Value::integer(1), "chapter", book);
    EXPECT_TRUE(settings.valueForKey("chapter", book).isNull());
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(EMSettingsManagerTest, TheCurrentBookIsRecordedAndGivesTheFontDefaults)
{
    EMSettingsManager settings;
    // With no current book the font getters still answer, with Cochin at 16.
    EXPECT_EQ(settings.fontName(), "Cochin");
    EXPECT_EQ(settings.fontSize(), 16.0);

    auto book = std::make_shared<FakeBook>("Open Book");
    settings.setCurrentBook(book);
    EXPECT_EQ(settings.currentBookName(), "Open Book");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("currentBook"), "Open Book");
    EXPECT_EQ(settings.fontName(), "Cochin");
    EXPECT_EQ(settings.fontSize(), 16.0);
    EXPECT_EQ(settings.fontColor(), (fnd::ColorComponents { 0, 0, 0, 1 }));
    // By now the font name and size are stored under the book although the test never set them,
    // the size as a real. The default colour was only returned, so there is no TextColor entry.
    EXPECT_EQ(plistPython(R"(
book = plistlib.load(open(path, 'rb'))['Open Book']
print(book['FontName'], type(book['FontSize']).__name__, 'TextColor' in book)
)",
                  settingsFile()),
        "Cochin float False\n");

    // A colour is stored as archived data, not as separate components, and fontColor unarchives it
    // from the current book's entry.
    settings.setValue(fnd::Value::data(fnd::archivedDataWithColor({ 1, 0, 0, 1 })), "TextColor", *book);
    EXPECT_EQ(settings.fontColor(), (fnd::ColorComponents { 1, 0, 0, 1 }));
}

TEST_F(EMSettingsManagerTest, TheSharedStoreFollowsTheAppHome)
{
    FakeBook book("Book");
    EMSettingsManager::manager().setValue(fnd::Value::integer(5), "chapter", book);
    EXPECT_EQ(EMSettingsManager::manager().path(), settingsFile());

    test::TempDir other;
    // Moving the app home makes the shared manager change to a file under the new root. The 5
    // stays behind in the old one, so the same title now has no chapter.
    fnd::AppHome::setRoot(other.path());
    EXPECT_TRUE(EMSettingsManager::manager().valueForKey("chapter", book).isNull());
    EXPECT_EQ(EMSettingsManager::manager().path(), other.path() + "/Library/Caches/.DefaultGlobalSettings.plist");
}

} // namespace
} // namespace lumentra
