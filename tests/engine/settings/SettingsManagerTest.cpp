/*
 * Checks the app-wide reading settings, which the manager keeps in a user defaults store under
 * fixed keys. The manager also applies first-launch and upgrade steps to its store, so what the
 * store held beforehand decides some of the values read later. Most tests use a store over a file
 * in the test's own home folder. In two of them Python's plistlib is at the other end, once as
 * reader and once as writer, which pins down the key names and the value types.
 */
#include "engine/settings/SettingsManager.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "foundation/UserDefaults.h"

namespace lumentra {
namespace {

using test::plistPython;

class SettingsManagerTest : public test::SettingsTest {
protected:
    // Separate from the standard defaults, so a test can decide what the file holds before a store
    // opens it.
    std::string prefs() const { return m_home.file("prefs.plist"); }
};

TEST_F(SettingsManagerTest, AFreshStoreGivesTheDefaults)
{
    fnd::UserDefaults store(prefs());
    SettingsManager settings(store);
    EXPECT_EQ(settings.fontName(), "CharterC");
    EXPECT_EQ(settings.fontSize(), 16.0);
    EXPECT_EQ(settings.backgroundColor(), (fnd::ColorComponents { 1, 1, 1, 1 }));
    EXPECT_EQ(settings.textColor(), (fnd::ColorComponents { 0, 0, 0, 1 }));
    EXPECT_EQ(settings.aligmentType(), 0);
    EXPECT_TRUE(settings.hyphenationIsEnabled());
    EXPECT_FALSE(settings.doubleTapIsEnable());
    EXPECT_FALSE(settings.blurIsEnable());
    EXPECT_FALSE(settings.singlePageLandscape());
    EXPECT_EQ(settings.symbolOffset(), 0);
    // With no book remembered the getter gives nullopt, which callers can tell from an empty id.
    EXPECT_EQ(settings.popupBook(), std::nullopt);
}

TEST_F(SettingsManagerTest, DefaultColoursAreWrittenOnTheirFirstRead)
{
    fnd::UserDefaults store(prefs());
    SettingsManager settings(store);
    EXPECT_TRUE(store.objectForKey("BackgroundColor").isNull());
    // The result is dropped because only the side effect matters: the key is absent before this
    // read, and afterwards holds white in archived form.
    settings.backgroundColor();
    EXPECT_EQ(fnd::unarchiveColor(store.objectForKey("BackgroundColor")), (fnd::ColorComponents { 1, 1, 1, 1 }));

    // A value that does not unarchive counts as absent and is replaced.
    store.setObject(fnd::Value::data("not an archive", 14), "TextColor");
    EXPECT_EQ(settings.textColor(), (fnd::ColorComponents { 0, 0, 0, 1 }));
    EXPECT_EQ(fnd::unarchiveColor(store.objectForKey("TextColor")), (fnd::ColorComponents { 0, 0, 0, 1 }));
}

TEST_F(SettingsManagerTest, TheLaunchStepsRespectWhatTheStoreHolds)
{
    // One row gives the store's content before the manager is built and the two values expected
    // afterwards. A null hyphenation means that the key is left out.
    struct Case {
        const char* label;
        fnd::Value hyphenationBefore;
        // Whether the firstLaunch key is present at all. It is written with the value false, so
        // its presence, not a true value, marks an earlier launch.
        bool firstLaunchBefore;
        bool updatedBefore;
        bool antialiasingBefore;
        bool hyphenationAfter;
        bool antialiasingAfter;
    };
    // A stored number 0 counts as the reader's choice and keeps hyphenation off, while text does
    // not count and gives way to the default, on. Antialiasing starts on in each row and is turned
    // off unless updateFrom12 is already set, as in the last row.
    const Case cases[] = {
        { "first launch", fnd::Value(), false, false, true, true, false },
        { "first launch, hyphenation already off", fnd::Value::boolean(false), false, false, true, false, false },
        { "first launch, hyphenation stored as a number", fnd::Value::integer(0), false, false, true, false, false },
        { "first launch, hyphenation stored as text", fnd::Value("no"), false, false, true, true, false },
        { "upgrade: antialiasing goes off once", fnd::Value::boolean(false), true, false, true, false, false },
        { "already upgraded: antialiasing is kept", fnd::Value::boolean(false), true, true, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one file, so what the previous row left must go first.
        std::remove(prefs().c_str());
        {
            // This store lives only in the inner block, so it is gone before the same file is
            // opened again for the manager.
            fnd::UserDefaults before(prefs());
            if (!c.hyphenationBefore.isNull()) before.setObject(c.hyphenationBefore, "hyphenationEnabled");
            if (c.firstLaunchBefore) before.setBool(false, "firstLaunch");
            if (c.updatedBefore) before.setBool(true, "updateFrom12");
            before.setBool(c.antialiasingBefore, "antialiasingEnabled");
        }
        fnd::UserDefaults store(prefs());
        SettingsManager settings(store);
        EXPECT_EQ(settings.hyphenationIsEnabled(), c.hyphenationAfter);
        // The blur getter answers from the antialiasingEnabled key, which the row filled in above.
        EXPECT_EQ(settings.blurIsEnable(), c.antialiasingAfter);
        // After the launch steps the key must be present as a boolean, whichever way the row
        // began; the value false then marks the launch as done.
        EXPECT_TRUE(store.objectForKey("firstLaunch").isBool());
        EXPECT_FALSE(store.boolForKey("firstLaunch"));
        EXPECT_TRUE(store.boolForKey("updateFrom12"));
    }
}

TEST_F(SettingsManagerTest, RememberingNoBookRemovesTheId)
{
    fnd::UserDefaults store(prefs());
    SettingsManager settings(store);
    settings.rememberBook("itunes3");
    EXPECT_EQ(settings.popupBook(), "itunes3");
    // A nullopt removes the key instead of storing an empty text, so the store looks as if no book
    // had ever been remembered.
    settings.rememberBook(std::nullopt);
    EXPECT_EQ(settings.popupBook(), std::nullopt);
    EXPECT_TRUE(store.objectForKey("RememberBook").isNull());
}

// The defaults file is read by an independent reader with exactly the keys and types the store promises.
TEST_F(SettingsManagerTest, TheStoreWrittenIsReadByPlistlib)
{
    // Works on the standard store, whose own path is handed to the Python reader below.
    SettingsManager settings(fnd::UserDefaults::standard());
    settings.setFontName("Verdana");
    settings.setFontSize(18.5);
    // Quarters and halves are exact in binary, so the components print as 0.25, 0.5 and 0.75 with
    // no rounding.
    settings.setBackgroundColor({ 0.25, 0.5, 0.75, 1 });
    settings.setTextColor({ 0, 0, 0, 1 });
    settings.setAligmentType(1);
    settings.setHyphenationIsEnabled(true);
    settings.setDoubleTapIsEnable(true);
    settings.setBlurIsEnable(false);
    settings.setSinglePageLandscape(true);
    settings.setSymbolOffset(4321);
    settings.rememberBook("download7");

    // Comparing the key sets makes an extra key fail as well as a missing one. The keys
    // firstLaunch and updateFrom12 are expected although no setter above writes them: they come
    // from the launch steps. The colour is a property list inside the property list, a keyed
    // archive whose root is a UID that indexes $objects.
    std::string out = plistPython(R"(
d = plistlib.load(open(path, 'rb'))
types = {'FontName': str, 'FontSize': float, 'BackgroundColor': bytes, 'TextColor': bytes, 'kTextAlignment': int,
         'hyphenationEnabled': bool, 'doubleTapEnabled': bool, 'antialiasingEnabled': bool,
         'singlePageLandscape': bool, 'symbolOffset': int, 'RememberBook': str, 'firstLaunch': bool,
         'updateFrom12': bool}
assert set(d) == set(types), sorted(d)
for k, t in types.items():
    assert type(d[k]) is t, (k, type(d[k]))
colour = plistlib.loads(d['BackgroundColor'])
assert colour['$archiver'] == 'NSKeyedArchiver'
root = colour['$objects'][colour['$top']['root'].data]
print(d['FontName'], d['FontSize'], d['kTextAlignment'], d['symbolOffset'], d['RememberBook'], root['UIRed'],
      root['UIGreen'], root['UIBlue'], root['UIAlpha'])
)",
        fnd::UserDefaults::standard().path());
    EXPECT_EQ(out, "Verdana 18.5 1 4321 download7 0.25 0.5 0.75 1.0\n");
}

TEST_F(SettingsManagerTest, AStoreWrittenByPlistlibIsRead)
{
    // This colour is archived in another form than the one the manager writes: the components are
    // text in NSRGB, closed by a zero byte, and there is no alpha. The UIDs index $objects, so 1
    // is the colour and 2 its class.
    plistPython(R"(
uid = plistlib.UID
colour = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': uid(1)},
          '$objects': ['$null', {'NSRGB': b'0.2 0.4 0.6\0', 'NSColorSpace': 2, '$class': uid(2)},
                       {'$classname': 'UIColor', '$classes': ['UIColor', 'NSObject']}]}
d = {'FontName': 'TimesNewRomanPSMT', 'FontSize': 21.0, 'kTextAlignment': 2, 'hyphenationEnabled': False,
     'doubleTapEnabled': True, 'antialiasingEnabled': True, 'singlePageLandscape': True, 'symbolOffset': 99,
     'RememberBook': 'itunes1', 'firstLaunch': False, 'updateFrom12': True,
     'BackgroundColor': plistlib.dumps(colour, fmt=plistlib.FMT_BINARY)}
plistlib.dump(d, open(path, 'wb'), fmt=plistlib.FMT_BINARY)
)",
        prefs());
    fnd::UserDefaults store(prefs());
    SettingsManager settings(store);
    EXPECT_EQ(settings.fontName(), "TimesNewRomanPSMT");
    EXPECT_EQ(settings.fontSize(), 21.0);
    EXPECT_EQ(settings.aligmentType(), 2);
    EXPECT_FALSE(settings.hyphenationIsEnabled());
    EXPECT_TRUE(settings.doubleTapIsEnable());
    EXPECT_TRUE(settings.blurIsEnable());
    EXPECT_TRUE(settings.singlePageLandscape());
    EXPECT_EQ(settings.symbolOffset(), 99);
    EXPECT_EQ(settings.popupBook(), "itunes1");
    fnd::ColorComponents background = settings.backgroundColor();
    // The components were parsed from decimal text, so they are compared within a tolerance. Alpha
    // is not in the archive, and full opacity is filled in for it.
    EXPECT_NEAR(background.red, 0.2, 1e-6);
    EXPECT_NEAR(background.green, 0.4, 1e-6);
    EXPECT_NEAR(background.blue, 0.6, 1e-6);
    EXPECT_EQ(background.alpha, 1.0);
}

TEST_F(SettingsManagerTest, TheCachesFolderIsTheHomesCaches)
{
    EXPECT_EQ(SettingsManager::cacheFolder(), m_home.path() + "/Library/Caches");
}

} // namespace
} // namespace lumentra
