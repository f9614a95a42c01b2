/*
 * Exercises reading and writing of property lists in XML and binary form, in memory and through
 * files. Helpers assemble input bytes by hand, which gives the tests shapes such as very deep
 * nesting, shared objects and cycles. Values that can be written are sent through the writer and
 * back through the reader, and Python's plistlib serves as an independent peer in both directions.
 * The refusal tests expect an empty optional for malformed input, for nesting past the cap and for
 * lists that expand beyond a budget of values.
 */
#include "foundation/PropertyList.h"

#include <climits>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "PythonPeer.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/PlistNode.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::runPython;
using lumentra::test::TempDir;

namespace {

std::string repeated(const std::string& piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// No leaves off the closing tags and the end of the plist element, so the input stops at its
// deepest point.
enum class Closed : bool { No, Yes };
// `depth` arrays one inside the next, the innermost empty.
std::string nestedXmlArrays(size_t depth, Closed closed = Closed::Yes)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + repeated("<array>", depth)
        + (closed == Closed::Yes ? repeated("</array>", depth) + "</plist>" : std::string());
}

// A binary list of arrays: object i holds the objects refs[i] (fewer than 15 each); object 0 is the top.
std::string binaryArrays(const std::vector<std::vector<uint32_t>>& refs)
{
    // The parts follow in the order the format asks for: an eight-byte header, the objects, the
    // table of their offsets, and a 32-byte trailer that says how to read the table.
    std::string body = "bplist00";
    std::vector<uint32_t> offsets;
    // Appends the low `width` bytes of v, highest first: 258 at width 4 becomes 00 00 01 02.
    auto bigEndian = [&](uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) body += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (const auto& held : refs) {
        // Taken before the object's first byte is appended and counted from the start of the file,
        // so object 0 is at offset 8.
        offsets.push_back(static_cast<uint32_t>(body.size()));
        // The high four bits mark an array and the low four hold its count, so two references give
        // 0xA2. The value 15 there would mean that the count follows separately, hence the limit
        // of fewer than 15.
        body += static_cast<char>(0xA0 | held.size());
        for (uint32_t ref : held) bigEndian(ref, 4);
    }
    uint64_t tableAt = body.size();
    for (uint32_t o : offsets) bigEndian(o, 4);
    // Start of the trailer. After these six bytes come the width of a table entry and the width of
    // a reference, both 4 to match the calls above, then the object count, the index of the top
    // object and the position of the table.
    body += std::string(6, '\0');
    body += '\x04';
    body += '\x04';
    bigEndian(refs.size(), 8);
    bigEndian(0, 8);
    bigEndian(tableAt, 8);
    return body;
}

// A binary list of `depth` arrays, each holding the next; libplist alone would recurse once per level.
std::string nestedArrays(uint32_t depth)
{
    std::vector<std::vector<uint32_t>> refs(depth);
    // The last array gets no reference and stays empty: depth 3 gives {1}, {2}, {}.
    for (uint32_t i = 0; i + 1 < depth; ++i) refs[i] = { i + 1 };
    return binaryArrays(refs);
}

// The top holds a chain of `first` arrays and then one of `second` arrays whose innermost holds the first chain
// again: a path of first + second + 1 arrays, though neither chain alone is that deep.
std::string sharedChain(uint32_t first, uint32_t second)
{
    // Object 0 is the top, 1 to `first` are the first chain, and the rest are the second. With
    // sharedChain(2, 2) the longest path is 0, 3, 4, 1, 2: five arrays. Since the top names the
    // first chain first, a reader that measured each object's depth only on its first visit would
    // miss that path.
    std::vector<std::vector<uint32_t>> refs(1 + first + second);
    refs[0] = { 1, 1 + first };
    for (uint32_t i = 1; i < first; ++i) refs[i] = { i + 1 };
    for (uint32_t i = 1 + first; i < first + second; ++i) refs[i] = { i + 1 };
    refs[first + second] = { 1 };
    return binaryArrays(refs);
}

const char* formatName(PropertyListFormat f)
{
    return f == PropertyListFormat::XML ? "xml" : "binary";
}

// One value of every kind, with the edges of the integer range and a date before the reference date.
Value sampleTree()
{
    // "umax" and "u63" lie above INT64_MAX, so they keep their value only as unsigned numbers.
    // "bytes" is given with its length because it contains a zero byte, which would end a plain C
    // string.
    return Value::dictionary({
        { "text", "Война и мир <&> \"quoted\"" },
        { "empty", "" },
        { "zero", Value::integer(0) },
        { "negative", Value::integer(-5) },
        { "min", Value::integer(INT64_MIN) },
        { "max", Value::integer(INT64_MAX) },
        { "umax", Value::unsignedInteger(UINT64_MAX) },
        { "u63", Value::unsignedInteger(uint64_t(1) << 63) },
        { "real", Value::real(0.1) },
        { "tiny", Value::real(-2.5e-300) },
        { "yes", Value::boolean(true) },
        { "no", Value::boolean(false) },
        { "bytes", Value::data("\x00\x01\xff", 3) },
        { "date", Value::date(100.5) },
        { "old", Value::date(-347155199.75) },
        { "list", Value::array({ Value::integer(1), "two", Value::array(), Value::dictionary() }) },
        { "nested", Value::dictionary({ { "a", Value::dictionary({ { "b", Value::boolean(true) } }) } }) },
    });
}

} // namespace

TEST(PropertyListRoundTrip, KeepsEveryValueInBothFormats)
{
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        SCOPED_TRACE(formatName(format));
        Value tree = sampleTree();
        auto bytes = dataFromPropertyList(tree, format);
        ASSERT_TRUE(bytes);
        // Starts as the other format, so the comparison below can pass only if the reader has set
        // it.
        PropertyListFormat readFormat
            = format == PropertyListFormat::XML ? PropertyListFormat::Binary : PropertyListFormat::XML;
        auto back = propertyListFromData(*bytes, &readFormat);
        ASSERT_TRUE(back);
        EXPECT_EQ(readFormat, format);
        // XML dates keep whole seconds only, as the format writes them.
        if (format == PropertyListFormat::XML) {
            // The fraction is dropped towards the earlier second, not towards zero: 100.5 becomes
            // 100, but -347155199.75 becomes -347155200.
            tree.set("date", Value::date(100));
            tree.set("old", Value::date(-347155200));
        }
        EXPECT_EQ(*back, tree) << back->description();
        // The kind of number has to survive as well as its bits: UINT64_MAX read as a signed
        // number would be -1.
        EXPECT_EQ(back->get("umax").numberType(), NumberType::UInt64);
        EXPECT_EQ(back->get("umax").asUnsigned(), UINT64_MAX);
        EXPECT_EQ(back->get("min").asInt(), INT64_MIN);
        EXPECT_EQ(back->get("negative").numberType(), NumberType::SInt64);
        EXPECT_TRUE(back->get("real").isRealNumber());
    }
}

TEST(PropertyListRoundTrip, DatesWithinASecondOfTheReferenceDateKeepTheirSign)
{
    // Between -1 and 0 the whole seconds are zero and carry no sign, so the sign must survive in
    // the fraction. If -0.25 came back as 0.25 it would be half a second off, far outside the
    // tolerance.
    for (double seconds : { -0.25, 0.25, -1.5, -0.000001 }) {
        SCOPED_TRACE(seconds);
        auto bytes = dataFromPropertyList(Value::array({ Value::date(seconds) }), PropertyListFormat::Binary);
        ASSERT_TRUE(bytes);
        auto back = propertyListFromData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->asArray().at(0).asDate(), seconds, 1e-6);
    }
}

TEST(PropertyListWriting, RefusesValuesWithoutAPropertyListForm)
{
    // A null has no property list form, whether it is the top value or lies inside a container,
    // and neither has a URL. One such value makes the whole write fail; it is not left out of the
    // result.
    EXPECT_FALSE(dataFromPropertyList(Value(), PropertyListFormat::XML));
    EXPECT_FALSE(dataFromPropertyList(Value::dictionary({ { "a", Value() } }), PropertyListFormat::Binary));
    EXPECT_FALSE(dataFromPropertyList(Value::array({ Value::url("http://x/") }), PropertyListFormat::XML));
    // Beyond what the file's date field can hold (about 2069).
    EXPECT_FALSE(dataFromPropertyList(Value::array({ Value::date(3e9) }), PropertyListFormat::Binary));
}

TEST(PropertyListWriting, IllFormedUtf8IsRepairedSoThatReadersAcceptTheFile)
{
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    auto bytes = dataFromPropertyList(Value::array({ "a\xff"
                                                     "b" }),
        PropertyListFormat::XML);
    ASSERT_TRUE(bytes);
    auto back = propertyListFromData(*bytes);
    ASSERT_TRUE(back);
    // The stray byte becomes U+FFFD, which is EF BF BD in UTF-8, while the letters on both sides
    // are kept.
    EXPECT_EQ(back->asArray().at(0).asString(),
        "a\xEF\xBF\xBD"
        "b");
}

TEST(PropertyListReading, RejectsWhatIsNotAPropertyList)
{
    // A binary list whose only array holds itself.
    const unsigned char cyclic[] = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10 };
    // {"a\0b": "c\0d"} as plistlib writes it; libplist would abort the process on that key.
    const unsigned char keyWithNul[] = { 0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 0x61,
        0x00, 0x62, 0x53, 0x63, 0x00, 0x64, 0x08, 0x0b, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x13 };
    // A dictionary whose keys the offset table places in the header: the key at offset 2 reads as a UTF-16
    // string running over the dictionary, and its eighth character is NUL (libplist asserts on it).
    const unsigned char keyInHeader[] = { 0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x03, 0x03, 0x04,
        0x05, 0x06, 0x45, 0x4f, 0x00, 0x00, 0xaa, 0xbb, 0x10, 0x2a, 0x10, 0x2a, 0x10, 0x2a, 0x10, 0x2a, 0x10, 0x2a,
        0x08, 0x02, 0x02, 0x02, 0x0f, 0x15, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x1f };
    // Rows that contain zero bytes are built with an explicit length, or they would be cut short
    // at the first one. The rows of 100000 and 200000 levels are deep enough to exhaust the stack
    // of a reader that recursed once per level, while 300 levels only just pass the cap of 257
    // containers. sharedChain(200, 200) has a path of 401, though each chain under the top has
    // only 201.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        { "empty", "" },
        { "key holding NUL", std::string(reinterpret_cast<const char*>(keyWithNul), sizeof keyWithNul) },
        { "key inside the header", std::string(reinterpret_cast<const char*>(keyInHeader), sizeof keyInHeader) },
        { "magic only", "bplist00" },
        { "binary garbage", std::string("bplist00\x01\x02\x03garbage-trailer-that-is-not-one", 40) },
        { "cyclic", std::string(reinterpret_cast<const char*>(cyclic), sizeof cyclic) },
        { "nested too deeply", nestedArrays(100000) },
        { "nested too deeply through a shared array", sharedChain(200, 200) },
        { "nested too deeply in XML", nestedXmlArrays(200000) },
        { "nested too deeply in XML, never closed", nestedXmlArrays(200000, Closed::No) },
        { "past the cap in XML", nestedXmlArrays(300) },
        { "truncated xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><str" },
        { "not xml", "hello, world" },
        { "json", "{\"a\": 1}" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PropertyListFormat format = PropertyListFormat::XML;
        // Only the refusal is checked; what `format` holds after a failed read is left open.
        EXPECT_FALSE(propertyListFromData(row.bytes.data(), row.bytes.size(), &format));
    }
}

// The look before libplist parses: markup whose end a reader mindful of quotes puts elsewhere than one that is
// not could hide elements from the count, or closing tags could hide levels; such files are refused.
TEST(PropertyListReading, XmlDepthIsToldBeforeParsing)
{
    // Under the cap alone, past it twice over.
    const std::string half = repeated("<array>", 200);
    // tooDeep is also true for shallow rows whose markup is ambiguous, because the scan gives one
    // answer for "too deep" and "cannot tell". The flat row opens 5001 arrays and must pass, as
    // depth counts and not the number of tags. With 300 closing tags first, a level allowed to
    // fall below zero would end at 100 after 400 openings and hide the nesting.
    struct Row {
        const char* name;
        std::string bytes;
        bool tooDeep;
    } rows[] = {
        { "flat and long", "<plist><array>" + repeated("<array><true/></array>", 5000) + "</array></plist>", false },
        { "deep", "<plist>" + half + half + "</plist>", true },
        { "closing tags before any opening one", "<plist>" + repeated("</array>", 300) + half + half, true },
        { "closing tags in a comment", "<plist>" + half + "<!--" + repeated("</array>", 200) + "-->" + half, true },
        { "closing tags in CDATA", "<plist>" + half + "<![CDATA[" + repeated("</array>", 200) + "]]>" + half, true },
        { "quoted end of a processing instruction", "<?x \"?>\" ?><plist><array/></plist>", true },
        { "quoted end of a tag", "<plist><array a=\">\"><true/></array></plist>", true },
        { "markup inside a tag", "<plist><array <!-- ><true/></array></plist>", true },
        { "internal DTD subset", "<!DOCTYPE plist [ ]><plist><array/></plist>", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Calls the scan directly, so a row fails here even if the full reader would refuse its
        // bytes for some other reason.
        EXPECT_EQ(lumentra::fnd::detail::xmlPlistNestsTooDeeply(row.bytes.data(), row.bytes.size()), row.tooDeep);
    }
}

TEST(PropertyListReading, ReadsNestingUpToTheCapInEitherFormAndWritesItBackInEither)
{
    // Containers one inside another, the top one included: 257 is the top and 256 levels below it.
    for (uint32_t containers : { 2u, 100u, 257u }) {
        SCOPED_TRACE(containers);
        for (const std::string& bytes : { nestedArrays(containers), nestedXmlArrays(containers) }) {
            auto value = propertyListFromData(bytes.data(), bytes.size());
            ASSERT_TRUE(value);
            // Starts at 1 to count the top array. Each step goes into an only child and the walk
            // ends at the empty innermost array, so two containers give 2.
            uint32_t depth = 1;
            for (const Value* v = &*value; v->count() == 1; v = &v->asArray()[0]) ++depth;
            EXPECT_EQ(depth, containers);
            for (PropertyListFormat format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
                auto written = dataFromPropertyList(*value, format);
                ASSERT_TRUE(written) << formatName(format);
                // Both sides are optionals, so a failed read is unequal to `value` and is reported
                // as a mismatch.
                EXPECT_EQ(propertyListFromData(*written), value) << formatName(format);
            }
        }
    }
    // The longest path here is 201 arrays, under the cap, so an array reached by two routes is no
    // ground for refusal in itself.
    const std::string shared = sharedChain(100, 100);
    EXPECT_TRUE(propertyListFromData(shared.data(), shared.size()));
    // Comments, CDATA and the usual declarations neither hide nor add levels.
    const std::string commented = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
                                  "<plist version=\"1.0\"><array><!-- </array></array> <array> -->"
                                  "<string><![CDATA[</string><array>]]></string><array/><array /></array></plist>";
    auto value = propertyListFromData(commented.data(), commented.size());
    ASSERT_TRUE(value);
    // The three are the string and the two empty arrays. The tags inside the comment and the CDATA
    // section are not elements; counting them would have closed the outer array early.
    EXPECT_EQ(value->count(), 3u);
}

TEST(PropertyListReading, ReadsOrdinaryNesting)
{
    std::string bytes = nestedArrays(100);
    auto value = propertyListFromData(bytes.data(), bytes.size());
    ASSERT_TRUE(value);
    // Starts at 0, unlike the walk in the test above, and so counts the steps between arrays: 100
    // arrays give 99.
    int depth = 0;
    for (const Value* v = &*value; v->count() == 1; v = &v->asArray()[0]) ++depth;
    EXPECT_EQ(depth, 99);
}

TEST(PropertyListInterop, ReadsWhatPlistlibWrites)
{
    TempDir dir;
    // The raw string passes escapes such as \x00 on for Python to interpret. The folder is pasted
    // between single quotes, so its path must not contain a quote or a backslash. The date is one
    // minute and 40.5 seconds into 2001, which is 100.5 on the reader's scale.
    runPython(R"(
import plistlib, datetime
value = {
    'text': 'Война и мир', 'int': -42, 'big': 2**64 - 1, 'max': 2**63 - 1, 'real': 2.5,
    'yes': True, 'no': False, 'bytes': b'\x00\xffab',
    'date': datetime.datetime(2001, 1, 1, 0, 1, 40, 500000),
    'list': [1, 'x', [], {}], 'nested': {'k': {'z': 1.0}},
}
folder = ')" + dir.path()
            + R"('
with open(folder + '/py.xml', 'wb') as f: plistlib.dump(value, f, fmt=plistlib.FMT_XML)
with open(folder + '/py.bin', 'wb') as f: plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
)",
        dir.path());
    // Naming std::pair in the first entry fixes the element type, which lets the second be written
    // as bare braces.
    for (auto [file, format] :
        { std::pair { "py.xml", PropertyListFormat::XML }, { "py.bin", PropertyListFormat::Binary } }) {
        SCOPED_TRACE(file);
        PropertyListFormat read
            = format == PropertyListFormat::XML ? PropertyListFormat::Binary : PropertyListFormat::XML;
        auto value = readPropertyListFile(dir.file(file), &read);
        ASSERT_TRUE(value);
        EXPECT_EQ(read, format);
        EXPECT_EQ(value->get("text").asString(), "Война и мир");
        EXPECT_EQ(value->get("int").asInt(), -42);
        // 2**64 - 1 fits only an unsigned number, while 2**63 - 1 is the largest that a signed one
        // holds.
        EXPECT_EQ(value->get("big").numberType(), NumberType::UInt64);
        EXPECT_EQ(value->get("big").asUnsigned(), UINT64_MAX);
        EXPECT_EQ(value->get("max").asInt(), INT64_MAX);
        EXPECT_TRUE(value->get("real").isRealNumber());
        EXPECT_DOUBLE_EQ(value->get("real").asDouble(), 2.5);
        EXPECT_TRUE(value->get("yes").isBool() && value->get("yes").asBool());
        EXPECT_TRUE(value->get("no").isBool() && !value->get("no").asBool());
        EXPECT_EQ(value->get("bytes"),
            Value::data("\x00\xff"
                        "ab",
                4));
        // plistlib writes XML dates to the second.
        EXPECT_NEAR(value->get("date").asDate(), format == PropertyListFormat::XML ? 100 : 100.5, 1e-6);
        EXPECT_EQ(value->get("list"), Value::array({ Value::integer(1), "x", Value::array(), Value::dictionary() }));
        // 1.0 is a whole number, yet it was written as a real and must not come back as an
        // integer.
        EXPECT_TRUE(value->get("nested").get("k").get("z").isRealNumber());
    }
}

TEST(PropertyListInterop, PlistlibReadsWhatWeWriteWithTheRightTypes)
{
    TempDir dir;
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        SCOPED_TRACE(formatName(format));
        // Both rounds use the same path, so the second write replaces the first file. The
        // assertion stops the test on a failed write, before Python could load the file left by
        // the earlier round.
        ASSERT_TRUE(writePropertyListFile(dir.file("ours.plist"), sampleTree(), format));
        // The script checks types as well as values, since in Python 0 == False and 1 == True. The
        // date may be off by less than a second because XML drops the half. "old" lies a quarter
        // of a second after the start of 1990, so a slip of one second back would land in 1989.
        std::string out = runPython(R"(
import plistlib, datetime
with open(')" + dir.file("ours.plist")
                + R"(', 'rb') as f: v = plistlib.load(f)
assert v['text'] == 'Война и мир <&> "quoted"', v['text']
assert v['empty'] == ''
assert type(v['zero']) is int and v['zero'] == 0
assert v['negative'] == -5 and v['min'] == -2**63 and v['max'] == 2**63 - 1
assert v['umax'] == 2**64 - 1, v['umax']
assert v['u63'] == 2**63, v['u63']
assert type(v['real']) is float and v['real'] == 0.1
assert v['tiny'] == -2.5e-300
assert v['yes'] is True and v['no'] is False
assert v['bytes'] == b'\x00\x01\xff'
assert isinstance(v['date'], datetime.datetime)
assert abs((v['date'] - datetime.datetime(2001, 1, 1)).total_seconds() - 100) < 1
assert v['old'].year == 1990
assert v['list'] == [1, 'two', [], {}]
assert v['nested'] == {'a': {'b': True}}
print('ok')
)",
            dir.path());
        // The script prints this only after its last assertion has held, so a failure anywhere in
        // it shows up here.
        EXPECT_EQ(out, "ok\n");
    }
}

TEST(PropertyListFile, FailedWriteKeepsTheOldFileWhole)
{
    TempDir dir;
    std::string path = dir.file("settings.plist");
    Value before = Value::dictionary({ { "chapter", Value::integer(3) } });
    ASSERT_TRUE(writePropertyListFile(path, before, PropertyListFormat::XML));
    // A value that cannot be written leaves the file as it was.
    EXPECT_FALSE(writePropertyListFile(path, Value::dictionary({ { "bad", Value() } }), PropertyListFormat::XML));
    PropertyListFormat format = PropertyListFormat::Binary;
    // Reading the file back shows two things: the old value is intact, and the file is still XML
    // although `format` started as Binary.
    auto back = readPropertyListFile(path, &format);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, before);
    EXPECT_EQ(format, PropertyListFormat::XML);
    // A file that does not exist gives an empty result, just as unreadable content does.
    EXPECT_FALSE(readPropertyListFile(dir.file("missing.plist")));
}

namespace {

// {"list": [0, 1, ... n-1], "table": {"k0": "v0", ... "k<n-1>": "v<(n-1) % 7>"}} in XML.
std::string longXmlList(uint32_t n)
{
    std::string out = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>list</key><array>";
    for (uint32_t i = 0; i < n; ++i) out += "<integer>" + std::to_string(i) + "</integer>";
    out += "</array><key>table</key><dict>";
    for (uint32_t i = 0; i < n; ++i)
        out += "<key>k" + std::to_string(i) + "</key><string>v" + std::to_string(i % 7) + "</string>";
    return out + "</dict></dict></plist>";
}

// The same in binary form, each of the seven values written once and shared as writers do.
std::string longBinaryList(uint32_t n)
{
    // Takes the string to append to, unlike the helper in binaryArrays, because each object is
    // built on its own before they are joined.
    auto bigEndian = [](std::string& out, uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Writes an object's marker and count. Below 15 the count shares the marker byte, so a text of
    // two bytes starts with 0x52. From 15 on, the low bits are all set and a four-byte integer
    // follows: an array of 200000 starts AF 12 00 03 0D 40.
    auto counted = [&](uint8_t type, uint64_t count) {
        std::string out;
        if (count < 15) return out += static_cast<char>(type | count), out;
        out += static_cast<char>(type | 0x0F);
        out += '\x12';
        bigEndian(out, count, 4);
        return out;
    };
    auto text = [&](const std::string& s) { return counted(0x50, s.size()) + s; };
    // 0 the top, 1-2 its keys, 3 the list, 4 the table, 5-11 the values, then the integers, then the keys.
    const uint32_t ints = 12, keys = 12 + n;
    // Twelve fixed objects, then n integers and n keys. For n = 200000 that makes 400012 objects,
    // too many for two-byte references, hence the four-byte ones throughout.
    std::vector<std::string> objects(12 + 2 * size_t(n));
    objects[0] = counted(0xD0, 2);
    // A dictionary lists the references of all its keys before those of its values, so 1 and 2 are
    // the keys here, and 3 and 4 their values.
    for (uint32_t ref : { 1u, 2u, 3u, 4u }) bigEndian(objects[0], ref, 4);
    objects[1] = text("list");
    objects[2] = text("table");
    objects[3] = counted(0xA0, n);
    objects[4] = counted(0xD0, n);
    for (uint32_t i = 0; i < n; ++i) bigEndian(objects[3], ints + i, 4);
    for (uint32_t i = 0; i < n; ++i) bigEndian(objects[4], keys + i, 4);
    // Has to follow the loop over the keys, because the reader pairs the i-th key with the i-th
    // value. Entry 8 refers to object 6, the text "v1".
    for (uint32_t i = 0; i < n; ++i) bigEndian(objects[4], 5 + i % 7, 4);
    for (uint32_t v = 0; v < 7; ++v) objects[5 + v] = text("v" + std::to_string(v));
    for (uint32_t i = 0; i < n; ++i) {
        // The marker of a four-byte integer, whose value the next line appends.
        objects[ints + i] = "\x12";
        bigEndian(objects[ints + i], i, 4);
        objects[keys + i] = text("k" + std::to_string(i));
    }
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
        // Recorded in the same order as the objects, since a reference is an index into this
        // table.
        offsets.push_back(body.size());
        body += o;
    }
    uint64_t tableAt = body.size();
    for (uint64_t o : offsets) bigEndian(body, o, 4);
    body += std::string(6, '\0');
    body += '\x04';
    body += '\x04';
    bigEndian(body, objects.size(), 8);
    bigEndian(body, 0, 8);
    bigEndian(body, tableAt, 8);
    return body;
}

} // namespace

// Long containers in both forms: every entry is read, in order. Such lists once took minutes to read
// (bench/plist-read.cpp measures it).
TEST(PropertyListReading, ReadsContainersOfTwoHundredThousandEntriesWhole)
{
    const uint32_t n = 200000;
    for (const std::string& bytes : { longXmlList(n), longBinaryList(n) }) {
        // Six bytes are enough to tell the two inputs apart in a failure message: "<?xml " or
        // "bplist".
        SCOPED_TRACE(bytes.substr(0, 6));
        auto value = propertyListFromData(bytes.data(), bytes.size());
        ASSERT_TRUE(value);
        const Value& list = value->get("list");
        ASSERT_EQ(list.count(), n);
        EXPECT_EQ(list.asArray()[0].asInt(), 0);
        EXPECT_EQ(list.asArray()[n - 1].asInt(), n - 1);
        const Value& table = value->get("table");
        ASSERT_EQ(table.count(), n);
        EXPECT_EQ(table.get("k0").asString(), "v0");
        // The last entry is k199999, and 199999 % 7 is 2, so its value is "v2".
        EXPECT_EQ(table.get("k" + std::to_string(n - 1)).asString(), "v" + std::to_string((n - 1) % 7));
    }
}

// What the XML reader takes beyond the writer's own output: references, CDATA, comments, declarations, other
// writers' numbers and dates; and what it refuses.
TEST(PropertyListReading, XmlReaderTakesWhatXmlAllowsAndRefusesTheRest)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // An empty `expected` means that the reader must refuse the row. In the accepted ones, 0x1F is
    // 31, spaces around an integer are ignored, and line breaks in the data are skipped, so AAH/
    // and YWI= give five bytes. The start of 1970 is 978307200 seconds before the reference date,
    // hence the negative value.
    struct Row {
        const char* name;
        std::string body;
        std::optional<Value> expected;
    } rows[] = {
        { "references", "<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#1042;&#x438;</string>",
            Value("<a> & \"b\" 'c' Ви") },
        { "CDATA and a comment", "<string>x<![CDATA[<&>]]><!-- gone -->y</string>", Value("x<&>y") },
        { "empty forms", "<array><string/><dict/><array/><true/><false></false></array>",
            Value::array({ "", Value::dictionary(), Value::array(), Value::boolean(true), Value::boolean(false) }) },
        { "integers",
            "<array><integer> -12 </integer><integer>0x1F</integer><integer>18446744073709551615</integer>"
            "<integer>-9223372036854775808</integer></array>",
            Value::array({ Value::integer(-12), Value::integer(31), Value::unsignedInteger(UINT64_MAX),
                Value::integer(INT64_MIN) }) },
        { "reals", "<array><real>2.5</real><real>-1e-3</real><real>+4</real></array>",
            Value::array({ Value::real(2.5), Value::real(-1e-3), Value::real(4) }) },
        { "dates", "<array><date>2001-01-01T00:01:40Z</date><date>1970-01-01T00:00:00Z</date></array>",
            Value::array({ Value::date(100), Value::date(-978307200) }) },
        { "data", "<data>\n  AAH/\n  YWI=\n</data>",
            Value::data("\x00\x01\xff"
                        "ab",
                5) },
        { "a later key wins", "<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
            Value::dictionary({ { "a", Value::integer(2) } }) },
        { "unknown element", "<array><null/></array>", std::nullopt },
        { "unknown reference", "<string>&nbsp;</string>", std::nullopt },
        { "text in an array", "<array>loose<true/></array>", std::nullopt },
        { "value without a key", "<dict><string>a</string></dict>", std::nullopt },
        { "mismatched end", "<array><string>a</array></string>", std::nullopt },
        { "not an integer", "<integer>12abc</integer>", std::nullopt },
        { "bad date", "<date>yesterday</date>", std::nullopt },
        { "bad data", "<data>@@@@</data>", std::nullopt },
        { "two top values", "<true/><true/>", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = head + row.body + "</plist>\n";
        auto value = propertyListFromData(bytes.data(), bytes.size());
        // Stops at a row whose outcome is wrong, so that the comparison below never looks into an
        // empty `expected`.
        ASSERT_EQ(value.has_value(), row.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *row.expected);
        }
    }
}

namespace {

// `levels` arrays, each naming the next one twice, the innermost empty: 2^(levels + 1) - 1 values in a few
// bytes a level.
std::string doublingChain(uint32_t levels)
{
    // One more array than `levels`, for the empty innermost one. With two levels the top counts
    // once, the middle array twice and the innermost four times: 7 values, or 2^3 - 1.
    std::vector<std::vector<uint32_t>> refs(levels + 1);
    for (uint32_t i = 0; i < levels; ++i) refs[i] = { i + 1, i + 1 };
    return binaryArrays(refs);
}

} // namespace

// Every reference counts as the object it names, so that a few bytes of shared references cannot stand for more
// values than the reader's budget allows: a list is read at a budget of exactly what it expands to, and refused at
// one less.
TEST(PropertyListReading, SharedObjectsCountOnceForEveryReferenceAgainstTheBudget)
{
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // expandsTo counts containers and keys too. Five references to an array of three make 1 + 5 *
    // (1 + 3) = 21. In the XML row, the outer array, the dictionary, the key and the boolean count
    // one each and the long string two, which makes 6.
    const struct Row {
        const char* name;
        std::string bytes;
        uint64_t expandsTo;
    } rows[] = {
        { "a chain of ten arrays, each naming the next twice", doublingChain(9), 1023 },
        { "an array naming one array of three five times", binaryArrays({ { 1, 1, 1, 1, 1 }, { 2, 2, 2 }, {} }), 21 },
        { "one object", binaryArrays({ {} }), 1 },
        { "xml: a key, a string of 70 bytes counting two, a boolean",
            head + "<array><string>" + std::string(70, 's')
                + "</string><dict><key>k</key><true/></dict></array></plist>",
            6 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(propertyListFromData(row.bytes.data(), row.bytes.size(), nullptr, row.expandsTo));
        // For the row with one object this is a budget of 0, which must refuse even a single value
        // and not be taken to mean "no limit".
        EXPECT_FALSE(propertyListFromData(row.bytes.data(), row.bytes.size(), nullptr, row.expandsTo - 1));
    }
    // Thirty levels name 2^31 - 1 values in 438 bytes: refused at the default budget, in the one pass.
    const std::string huge = doublingChain(30);
    EXPECT_LT(huge.size(), 500u);
    EXPECT_FALSE(propertyListFromData(huge.data(), huge.size()));
    TempDir dir;
    lumentra::test::writeFile(dir.file("huge.plist"), huge);
    EXPECT_FALSE(readPropertyListFile(dir.file("huge.plist")));
    // The file is under 500 bytes, well within the 4096 allowed, so it is the limit on values that
    // has to refuse it.
    EXPECT_FALSE(readPropertyListFile(dir.file("huge.plist"), nullptr, { .bytes = 4096, .values = 1'000'000 }));
}

// A list with shared objects that passed its budget is copied and written whole: the copy equals it, and what
// either writer makes reads back the same.
TEST(PropertyListWriting, ASharedListWithinItsBudgetCopiesAndWritesWhole)
{
    // Seventeen arrays that expand to 2^17 - 1 = 131071 values, which the default budget has to
    // admit for the test to go on.
    const std::string shared = doublingChain(16);
    auto value = propertyListFromData(shared.data(), shared.size());
    ASSERT_TRUE(value);
    Value copy = value->deepCopy();
    EXPECT_EQ(copy, *value);
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        SCOPED_TRACE(formatName(format));
        // XML has no way to refer to an earlier element, so there each shared array is written out
        // again wherever it is named.
        auto bytes = dataFromPropertyList(*value, format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(propertyListFromData(*bytes), *value);
    }
}
