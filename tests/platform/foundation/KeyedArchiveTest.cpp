/*
 * Checks colours stored as keyed archives from both directions. Colours written here are read back
 * here and by Python's plistlib, and archives built in Python with only text components are read
 * here. A final table breaks a good archive in one way at a time and expects no colour from it.
 */
#include "foundation/KeyedArchive.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PythonPeer.h"
#include "foundation/PropertyList.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::runPython;
using lumentra::test::TempDir;

TEST(ColorArchive, RoundTripsComponents)
{
    // The thirds and 0.999999999 would change if a component passed through a float or a short
    // decimal text.
    const ColorComponents rows[] = {
        { 1, 1, 1, 1 },
        { 0, 0, 0, 1 },
        { 0.1, 0.2, 0.3, 0.4 },
        { 1.0 / 3, 2.0 / 3, 0.999999999, 0 },
    };
    for (const ColorComponents& c : rows) {
        SCOPED_TRACE(testing::Message() << c.red << " " << c.green << " " << c.blue << " " << c.alpha);
        Data archive = archivedDataWithColor(c);
        auto back = unarchiveColor(archive);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c);
        // The reader also takes a Value holding the bytes, as one found inside a property list
        // would.
        EXPECT_EQ(unarchiveColor(Value::data(archive)), c);
    }
    double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN component is archived as 0 and the others are kept. The result can be compared at all
    // only because of that, since NaN is unequal even to itself.
    EXPECT_EQ(unarchiveColor(archivedDataWithColor({ nan, 0.5, 0.5, 1 })), (ColorComponents { 0, 0.5, 0.5, 1 }));
}

TEST(ColorArchive, PlistlibSeesAKeyedArchiveOfAColour)
{
    TempDir dir;
    // Quarters are exact in binary, so Python can compare the numbers with plain equality, and
    // their text in NSRGB is short and predictable.
    Data archive = archivedDataWithColor({ 0.25, 0.5, 0.75, 1 });
    lumentra::test::writeFile(dir.file("color.bin"), std::string(archive.begin(), archive.end()));
    std::string out = runPython(R"(
import plistlib
with open(')"
            + dir.file("color.bin") + R"(', 'rb') as f: data = f.read()
assert data.startswith(b'bplist00')
a = plistlib.loads(data)
assert a['$archiver'] == 'NSKeyedArchiver' and a['$version'] == 100000
objs = a['$objects']
assert objs[0] == '$null'
root = objs[a['$top']['root'].data]
cls = objs[root['$class'].data]
assert cls == {'$classname': 'UIColor', '$classes': ['UIColor', 'NSObject']}, cls
assert root['UIColorComponentCount'] == 4 and root['NSColorSpace'] == 2
assert (root['UIRed'], root['UIGreen'], root['UIBlue'], root['UIAlpha']) == (0.25, 0.5, 0.75, 1.0)
assert root['NSRGB'] == b'0.25 0.5 0.75 1\x00', root['NSRGB']
print('ok')
)",
        dir.path());
    // The script prints only after its last assert, so this output means that they all held.
    EXPECT_EQ(out, "ok\n");
}

TEST(ColorArchive, ReadsArchivesThatCarryOnlyTheTextComponents)
{
    // Archives written elsewhere: RGB text without alpha, and a grey written as white and alpha.
    TempDir dir;
    // Lays out the smallest archive by hand: $null at index 0, the colour at 1 and its class at 2.
    // UIRed and its companions are left out, so the reader has to fall back to the text in NSRGB
    // or NSWhite.
    runPython(R"(
import plistlib
from plistlib import UID
def archive(color, name):
    return {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': UID(1)},
            '$objects': ['$null', dict(color, **{'$class': UID(2)}),
                         {'$classname': name, '$classes': [name, 'NSObject']}]}
with open(')"
            + dir.file("rgb.bin") + R"(', 'wb') as f:
    plistlib.dump(archive({'NSRGB': b'1 0.5 0\x00', 'NSColorSpace': 1}, 'UIColor'), f, fmt=plistlib.FMT_BINARY)
with open(')"
            + dir.file("white.bin") + R"(', 'wb') as f:
    plistlib.dump(archive({'NSWhite': b'0.5 0.25\x00', 'NSColorSpace': 3}, 'NSColor'), f, fmt=plistlib.FMT_BINARY)
with open(')"
            + dir.file("string.bin") + R"(', 'wb') as f:
    plistlib.dump(archive({'NSString': 'hello'}, 'NSString'), f, fmt=plistlib.FMT_BINARY)
)",
        dir.path());
    auto read = [&](const char* name) {
        std::string bytes = lumentra::test::readFile(dir.file(name));
        return unarchiveColor(Data(bytes.begin(), bytes.end()));
    };
    // Three numbers carry no alpha, so it becomes 1.
    EXPECT_EQ(read("rgb.bin"), (ColorComponents { 1, 0.5, 0, 1 }));
    // In "0.5 0.25" the first number is the white, repeated for red, green and blue, and the
    // second is the alpha. The class name NSColor is accepted as well as UIColor.
    EXPECT_EQ(read("white.bin"), (ColorComponents { 0.5, 0.5, 0.5, 0.25 }));
    // A well-formed archive whose root is not a colour gives none.
    EXPECT_FALSE(read("string.bin"));
}

TEST(ColorArchive, AnythingElseDoesNotUnarchive)
{
    Value goodTree = *propertyListFromData(archivedDataWithColor({ 0.5, 0.5, 0.5, 1 }));
    auto variant = [&](auto change) {
        // The deep copy keeps one row's change out of goodTree and so out of the other rows.
        Value tree = goodTree.deepCopy();
        change(tree);
        return *dataFromPropertyList(tree, PropertyListFormat::Binary);
    };
    struct Row {
        const char* name;
        Data bytes;
    } rows[] = {
        { "empty", Data() },
        { "not a plist", Data { 'x', 'y' } },
        { "a plain array", *dataFromPropertyList(Value::array({ "$null" }), PropertyListFormat::Binary) },
        { "another archiver", variant([](Value& t) { t.set("$archiver", "Other"); }) },
        { "root out of range", variant([](Value& t) {
             // References are dictionaries with a CF$UID key in this tree. Index 9 lies past the
             // end of $objects.
             t.mutableDictionary()["$top"].set("root", Value::dictionary({ { "CF$UID", Value::integer(9) } }));
         }) },
        { "root is $null", variant([](Value& t) {
             // Index 0 is a valid position, but it holds the $null marker and not a colour.
             t.mutableDictionary()["$top"].set("root", Value::dictionary({ { "CF$UID", Value::integer(0) } }));
         }) },
        { "no components", variant([](Value& t) {
             // The colour is entry 1 of $objects, right after $null.
             Value& color = t.mutableDictionary()["$objects"].mutableArray()[1];
             for (const char* k : { "UIRed", "UIGreen", "UIBlue", "NSRGB" }) color.remove(k);
         }) },
        { "text component not a number", variant([](Value& t) {
             Value& color = t.mutableDictionary()["$objects"].mutableArray()[1];
             // While the numeric components are present the bad text might go unread, so they are
             // removed first.
             for (const char* k : { "UIRed", "UIGreen", "UIBlue" }) color.remove(k);
             color.set("NSRGB", Value::data("red green blue", 14));
         }) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(unarchiveColor(row.bytes));
    }
    // A Value of another type than data is turned down too.
    EXPECT_FALSE(unarchiveColor(Value("not data")));
}
