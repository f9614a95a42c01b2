/*
 * Checks a preferences store that keeps its values in a property list on disk. A test typically
 * sets values through one store and then opens a second one, or Python's plistlib, on the same
 * path, so that the file is judged and not the first store's memory. Damaged or oversized files
 * are planted before a store is opened, to see what it starts with and where the old bytes go. The
 * tests touch state shared by the whole process: the log level, the app home, the umask, the list
 * of files set aside and the injected write fault. They therefore restore the log level after
 * silencing it, and empty the list before counting what is in it.
 */
#include "foundation/UserDefaults.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PythonPeer.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/KeyedArchive.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UnreadableFile.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::runPython;
using lumentra::test::TempDir;

TEST(UserDefaults, EverySetterWritesTheFileAtOnce)
{
    TempDir dir;
    const std::string path = dir.file("prefs.plist");
    {
        UserDefaults defaults(path);
        defaults.setObject("CharterC", "FontName");
        defaults.setFloat(16.0f, "FontSize");
        defaults.setInteger(-3, "kTextAlignment");
        defaults.setBool(true, "hyphenationEnabled");
        defaults.setDouble(0.5, "ratio");
        // The colour goes in as archived bytes, so the file holds plain data: unarchiveColor reads
        // it back below, and plistlib sees it as bytes.
        defaults.setObject(Value::data(archivedDataWithColor({ 1, 1, 1, 1 })), "BackgroundColor");
        defaults.setObject(Value::dictionary({ { "aps", Value::dictionary({ { "alert", "hi" } }) } }), "push_message");
        defaults.setObject("gone", "RememberBook");
        // Storing a null value removes the key. The value set just before must be gone from the
        // file, which the script checks with "not in v".
        defaults.setObject(Value(), "RememberBook");
    }
    // A second store over the same file, as after a restart, and plistlib, see the same.
    UserDefaults reread(path);
    EXPECT_EQ(reread.stringForKey("FontName"), "CharterC");
    EXPECT_FLOAT_EQ(reread.floatForKey("FontSize"), 16.0f);
    EXPECT_EQ(reread.integerForKey("kTextAlignment"), -3);
    EXPECT_TRUE(reread.boolForKey("hyphenationEnabled"));
    EXPECT_TRUE(reread.objectForKey("RememberBook").isNull());
    EXPECT_TRUE(unarchiveColor(reread.objectForKey("BackgroundColor")));

    // The script checks types as well as values, because 16.0 and 16 compare equal in Python, and
    // so do True and 1.
    std::string out = runPython(R"(
import plistlib
with open(')"
            + path + R"(', 'rb') as f: data = f.read()
assert data.startswith(b'bplist00')
v = plistlib.loads(data)
assert v['FontName'] == 'CharterC'
assert type(v['FontSize']) is float and v['FontSize'] == 16.0
assert type(v['kTextAlignment']) is int and v['kTextAlignment'] == -3
assert v['hyphenationEnabled'] is True
assert type(v['BackgroundColor']) is bytes
assert v['push_message'] == {'aps': {'alert': 'hi'}}
assert 'RememberBook' not in v
print('ok')
)",
        dir.path());
    // The script prints ok after its last assert, so a failed assert ends it early and the output
    // differs.
    EXPECT_EQ(out, "ok\n");
}

TEST(UserDefaults, WritesTheFileOnlyWhenWhatItHoldsWouldChange)
{
    TempDir dir;
    const std::string path = dir.file("prefs.plist");
    const std::string witness = dir.file("witness");
    // A rewrite is recognised by a changed inode, which works because the store puts a new file in
    // place instead of writing into the old one. A missing file counts as inode 0.
    auto inode = [](const std::string& file) {
        struct stat info { };
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t {};
    };
    UserDefaults defaults(path);
    defaults.setBool(false, "antialiasingEnabled");
    defaults.setFloat(16.0f, "FontSize");
    defaults.setObject(Value::array({ "a", "b" }), "list");

    struct Case {
        const char* what;
        std::function<void()> set;
        bool rewrites;
    };
    // The rows run in order on one store and build on each other: the last one repeats the value
    // that "a new key" stored, so that only the removal of the file can be the reason to write.
    const Case cases[] = {
        { "the same bool", [&] { defaults.setBool(false, "antialiasingEnabled"); }, false },
        { "the same float", [&] { defaults.setFloat(16.0f, "FontSize"); }, false },
        { "the same array",
            [&] {
                defaults.setObject(Value::array({ "a", "b" }), "list");
            },
            false },
        { "another bool", [&] { defaults.setBool(true, "antialiasingEnabled"); }, true },
        { "an equal integer where a real was", [&] { defaults.setInteger(16, "FontSize"); }, true },
        { "a new key", [&] { defaults.setBool(true, "updateFrom12"); }, true },
        { "the same value after the file was removed",
            [&] {
                ::unlink(path.c_str());
                // The value in memory is unchanged here, so the store must also notice that its
                // file is gone.
                defaults.setBool(true, "updateFrom12");
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A link keeps the old file's inode taken, so that a file written anew cannot reuse it.
        ::unlink(witness.c_str());
        // The link must be made before the change, while the path still leads to the old file. The
        // previous row's witness is removed first, since link fails on a name that exists.
        if (::access(path.c_str(), F_OK) == 0) {
            ASSERT_EQ(::link(path.c_str(), witness.c_str()), 0);
        }
        // Read before the row acts, so for the row that unlinks the file this is still the old
        // inode, and the new file has to differ from it.
        const ino_t before = inode(path);
        c.set();
        EXPECT_EQ(inode(path) != before, c.rewrites);
    }
    // The integer 16 replaced the real 16.0 although the two are equal as numbers, so the store
    // compares the kind of number too, and the file keeps the latest kind.
    const Value stored = UserDefaults(path).objectForKey("FontSize");
    EXPECT_TRUE(stored.isIntegerNumber());
    EXPECT_EQ(stored.asInt(), 16);
    EXPECT_TRUE(UserDefaults(path).boolForKey("updateFrom12"));
}

TEST(UserDefaults, TypedReadersConvertInThePlatformsManner)
{
    TempDir dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    defaults.setObject("12", "numericText");
    defaults.setObject("YES", "yesText");
    defaults.setInteger(7, "seven");
    // Each key is read through every typed reader whatever was stored: "YES" is true as a bool but
    // 0 as an integer, "12" is 12, and an absent key reads as false and 0. Only real strings
    // answer stringForKey, so the integer 7 is not turned into text.
    struct Row {
        const char* key;
        bool asBool;
        int64_t asInteger;
        bool isString;
    } rows[] = {
        { "absent", false, 0, false },
        { "numericText", true, 12, true },
        { "yesText", true, 0, true },
        { "seven", true, 7, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(defaults.boolForKey(row.key), row.asBool);
        EXPECT_EQ(defaults.integerForKey(row.key), row.asInteger);
        EXPECT_EQ(defaults.stringForKey(row.key).has_value(), row.isString);
        EXPECT_FALSE(defaults.dataForKey(row.key));
    }
}

TEST(UserDefaults, AnswersCopiesAndRefusesWhatTheFileCannotHold)
{
    TempDir dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    Value list = Value::array({ "a" });
    defaults.setObject(list, "list");
    // The store must hold its own snapshot: neither the list the caller kept nor the one handed
    // out below may change what is stored.
    list.append("changed after storing");
    Value read = defaults.objectForKey("list");
    read.append("changed after reading");
    EXPECT_EQ(defaults.objectForKey("list"), Value::array({ "a" }));

    setLogLevel(LogLevel::Off);
    // A property list has no null, so an array holding one is refused as a whole: the key stays
    // absent and the earlier list survives in the file.
    defaults.setObject(Value::array({ Value() }), "withNull");
    setLogLevel(LogLevel::Info);
    EXPECT_TRUE(defaults.objectForKey("withNull").isNull());
    EXPECT_EQ(UserDefaults(dir.file("prefs.plist")).dictionaryRepresentation(),
        Value::dictionary({ { "list", Value::array({ "a" }) } }));
}

TEST(UserDefaults, KeepsTheFormatOfAnExistingFileAndStartsEmptyOverGarbage)
{
    TempDir dir;
    // plistlib writes XML by default, whereas a file the store makes itself is binary, so a switch
    // of format would show in the first bytes.
    runPython(R"(
import plistlib
with open(')"
            + dir.file("xml.plist") + R"(', 'wb') as f: plistlib.dump({'firstLaunch': False}, f)
)",
        dir.path());
    {
        UserDefaults defaults(dir.file("xml.plist"));
        EXPECT_TRUE(defaults.objectForKey("firstLaunch").isBool());
        // This change forces a rewrite. Without it the file would still be XML merely because
        // nobody had touched it.
        defaults.setBool(true, "updateFrom12");
    }
    EXPECT_TRUE(lumentra::test::readFile(dir.file("xml.plist")).starts_with("<?xml"));

    lumentra::test::writeFile(dir.file("garbage.plist"), "not a property list");
    UserDefaults defaults(dir.file("garbage.plist"));
    EXPECT_EQ(defaults.dictionaryRepresentation(), Value::dictionary());
    // Starting empty must not leave the store read-only: the next set replaces the garbage with a
    // list that a second store can read.
    defaults.setInteger(1, "symbolOffset");
    EXPECT_EQ(UserDefaults(dir.file("garbage.plist")).integerForKey("symbolOffset"), 1);
}

TEST(UserDefaults, StandardStoreFollowsTheAppHome)
{
    TempDir first;
    TempDir second;
    // The standard store is looked up again after each change of root, so a value set under one
    // home must not show under the other, and must return with the first home.
    AppHome::setRoot(first.path());
    UserDefaults::standard().setObject("book-1", "RememberBook");
    EXPECT_EQ(UserDefaults::standard().path(), first.path() + "/Library/Preferences/org.lumentra.plist");

    AppHome::setRoot(second.path());
    EXPECT_TRUE(UserDefaults::standard().objectForKey("RememberBook").isNull());

    AppHome::setRoot(first.path());
    EXPECT_EQ(UserDefaults::standard().stringForKey("RememberBook"), "book-1");

    // An edit behind the store's back is seen after a reset.
    UserDefaults(first.file("Library/Preferences/org.lumentra.plist")).setObject("book-2", "RememberBook");
    // The store for this home was already loaded with book-1, and the edit went through a separate
    // store on the same path. The reset makes the next call to standard() read the file again.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standard().stringForKey("RememberBook"), "book-2");
}

// A preferences file cut short (a full disk, a crash of another writer) holds the id counters: it is kept aside
// whole, said once, and never written over; an empty file holds nothing to keep.
TEST(UserDefaults, AnUnreadableFileIsKeptAsideAndNotWrittenOver)
{
    TempDir dir;
    const std::string path = dir.file("org.lumentra.plist");
    {
        UserDefaults defaults(path);
        defaults.setInteger(41, "itunesNextId");
        defaults.setObject(Value("a long enough value to cut"), "text");
    }
    const std::string whole = lumentra::test::readFile(path);
    // A binary property list ends in a 32-byte trailer that locates its objects. Cutting 20 bytes
    // leaves the header intact but destroys most of that trailer.
    const std::string cut = whole.substr(0, whole.size() - 20);
    lumentra::test::writeFile(path, cut);
    // Taking the list empties it, so that the count of one below belongs to this file and not to
    // an earlier test.
    takeFilesSetAside();
    int told = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observer has to be in place before the store is opened, or the notification would be
    // missed. It is declared after the counter it captures, so it goes away first.
    ScopedObserver observer(
        center, center.addObserver(kUnreadableFileSetAsideNotification, [&](const Notification&) { ++told; }));

    setLogLevel(LogLevel::Off);
    UserDefaults defaults(path);
    setLogLevel(LogLevel::Info);
    EXPECT_EQ(defaults.dictionaryRepresentation(), Value::dictionary());
    // This write comes before the kept file is compared, to show that saving again goes to the
    // original path and leaves the damaged bytes alone.
    defaults.setInteger(1, "symbolOffset");
    const std::vector<std::string> aside = takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].starts_with(path + ".unreadable-")) << aside[0];
    EXPECT_EQ(lumentra::test::readFile(aside[0]), cut);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(UserDefaults(path).integerForKey("symbolOffset"), 1);

    // An empty file gives the same empty store but nothing is set aside, and the notification
    // count stays at one.
    lumentra::test::writeFile(path, "");
    EXPECT_EQ(UserDefaults(path).dictionaryRepresentation(), Value::dictionary());
    EXPECT_TRUE(takeFilesSetAside().empty()) << "an empty file holds nothing to keep";
    EXPECT_EQ(told, 1);
}

// The store holds the services' tokens: it is the user's alone from the moment it is made, also when the write's
// last step (flushing the folder, after the file is in place) fails.
TEST(UserDefaults, TheFileIsTheOwnersAloneFromTheMomentItIsMade)
{
    // Under this umask an ordinary new file could be readable by group and others, so mode 0600
    // has to come from the store itself. The old mask is put back at the end.
    const mode_t umaskBefore = ::umask(022);
    TempDir dir;
    const std::string path = dir.file("prefs.plist");
    UserDefaults defaults(path);
    setAtomicWriteFaultForTesting(0);
    defaults.setObject("first", "FacebookAccessToken");
    // One full write without a fault tells how many steps it takes. Failing at that number then
    // hits the last step: if the count were 6, the sixth would fail.
    const int calls = atomicWriteCallCountForTesting();
    ::unlink(path.c_str());
    // The file was just removed and a new store opened, so that the failing write creates the file
    // and cannot inherit the mode of an older one.
    UserDefaults fresh(path);
    setLogLevel(LogLevel::Off);
    setAtomicWriteFaultForTesting(calls, AtomicWriteFault::Fail);
    fresh.setObject("token", "FacebookAccessToken");
    setAtomicWriteFaultForTesting(0);
    setLogLevel(LogLevel::Info);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << "the file is in place; only the folder's flush failed";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(umaskBefore);
}

// A preferences file of a few hundred bytes whose one extra key names a chain of arrays, each naming the next twice
// (2^31 values), is kept aside like any unreadable file: the store starts empty, at once.
TEST(UserDefaults, AFileThatExpandsPastItsBudgetIsKeptAside)
{
    TempDir dir;
    const std::string path = dir.file("org.lumentra.plist");
    // Each of the 30 rounds wraps the same list twice, so the file needs just 31 arrays, while
    // following every reference gives 1 + 2 + 4 and so on up to 2^30, which is 2^31 - 1 values.
    runPython("import plistlib\n"
              "chain = []\n"
              "for _ in range(30):\n"
              "    chain = [chain, chain]\n"
              "with open('"
            + path
            + "', 'wb') as f:\n"
              "    f.write(plistlib.dumps({'theme': 'night', 'extra': chain}, fmt=plistlib.FMT_BINARY))\n",
        dir.path());
    const std::string written = lumentra::test::readFile(path);
    // Makes sure that plistlib wrote the shared lists once; a file already expanded would not test
    // the budget.
    ASSERT_LT(written.size(), 1024u);
    takeFilesSetAside();
    setLogLevel(LogLevel::Off);
    UserDefaults defaults(path);
    setLogLevel(LogLevel::Info);
    const std::vector<std::string> aside = takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(lumentra::test::readFile(aside[0]), written);
    EXPECT_EQ(defaults.dictionaryRepresentation(), Value::dictionary());
    defaults.setObject(Value("day"), "theme");
    EXPECT_EQ(UserDefaults(path).stringForKey("theme"), "day");
}
