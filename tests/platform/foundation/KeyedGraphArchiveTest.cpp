// Object graphs through keyed archives: both ways with an independent reader and writer (tests/peers/keyed_archive.py
// over plistlib), shared objects archived once, and damaged archives reading as none.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PythonPeer.h"
#include "foundation/AtomicFile.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::runPython;
using lumentra::test::TempDir;

namespace {

// An object of the program's own with a key of every scalar kind, an optional key and two object keys.
class GraphNode : public Coding {
public:
    std::string className() const override { return "GraphNode"; }
    // The keys here must match those read in make; their order need not, as values are found by
    // name. An unset note is left out altogether, while a missing child is written as a null
    // value, so a reader sees the two kinds of absence differently.
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(Value(name), "name");
        coder.encodeBool(flag, "flag");
        coder.encodeInt32(count, "count");
        coder.encodeInt64(big, "big");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeFloat(half, "half");
        if (note) coder.encodeObject(Value(*note), "note");
        coder.encodeObject(items, "items");
        coder.encodeObject(child ? Value::object(child) : Value(), "child");
    }
    // The factory the unarchiver calls for an object of class GraphNode. It has no error path of
    // its own: when a key has the wrong type or a broken reference, the unarchiver gives no value
    // for the whole archive, as the damaged rows below check.
    static std::shared_ptr<Coding> make(KeyedUnarchiver& coder)
    {
        auto node = std::make_shared<GraphNode>();
        node->name = coder.decodeObjectOfType("name", ValueType::String).asString();
        node->flag = coder.decodeBool("flag");
        node->count = coder.decodeInt32("count");
        node->big = coder.decodeInt64("big");
        node->ratio = coder.decodeDouble("ratio");
        node->half = coder.decodeFloat("half");
        // Asks first, so that a key never written leaves note without a value instead of holding
        // an empty string.
        if (coder.containsValueForKey("note"))
            node->note = coder.decodeObjectOfType("note", ValueType::String).asString();
        // Decoded without naming a type, so items may be of whatever kind was archived.
        node->items = coder.decodeObject("items");
        // An object of another class under this key, such as a date, makes the archive unreadable
        // instead of leaving child null.
        node->child = coder.decodeObjectOfClass<GraphNode>("child");
        return node;
    }

    std::string name;
    bool flag = false;
    int32_t count = 0;
    int64_t big = 0;
    double ratio = 0;
    float half = 0;
    std::optional<std::string> note;
    // Copying a Value that holds an array shares the array, which is what lets the tests compare
    // addresses.
    Value items;
    std::shared_ptr<GraphNode> child;
};

void registerNode()
{
    // Has to run before an archive with a GraphNode is read: the reader finds the factory by class
    // name, and an unknown name, like "Stranger" below, makes the whole archive read as none.
    KeyedUnarchiver::registerClass("GraphNode", &GraphNode::make);
}

std::string peerPath()
{
    return lumentra::test::sourceDir() + "/tests/peers";
}

std::string peerPrelude()
{
    // Puts the peers folder first on Python's module path, so the scripts can import the peer's
    // load, dump, Object and Date by name.
    return "import sys\nsys.path.insert(0, '" + peerPath() + "')\nfrom keyed_archive import *\n";
}

// Every kind an archive holds, with one array reached from three places.
Value everyKind(std::shared_ptr<GraphNode>& nodeOut)
{
    // Copies of this Value lead to the same array. It is reached from the items of both nodes,
    // from "shared" and from "again" inside "nested".
    Value shared = Value::array({ "one", Value::integer(2), Value::boolean(true) });
    auto inner = std::make_shared<GraphNode>();
    inner->name = "inner";
    inner->count = -7;
    inner->items = shared;
    auto node = std::make_shared<GraphNode>();
    node->name = "outer";
    node->flag = true;
    // The largest 32-bit signed integer; big, on the next line, does not fit 32 bits, so a
    // narrowed key would show.
    node->count = 2147483647;
    node->big = -9000000000LL;
    // 0.1 has no exact binary form and so needs all the digits of a double, while 0.5 is exact
    // even as a float and compares equal in Python.
    node->ratio = 0.1;
    node->half = 0.5F;
    node->note = "noted";
    node->items = shared;
    node->child = inner;
    nodeOut = node;
    return Value::dictionary({
        { "text", "Привет" },
        { "integer", Value::integer(-42) },
        { "real", Value::real(2.5) },
        { "yes", Value::boolean(true) },
        { "bytes", Value::data(Data { 0, 1, 255 }) },
        { "date", Value::date(1000.25) },
        { "shared", shared },
        { "nested", Value::dictionary({ { "again", shared } }) },
        { "node", Value::object(node) },
    });
}

} // namespace

TEST(KeyedGraphArchive, EveryKindReadsBackEqualAndASharedArrayIsOneObject)
{
    registerNode();
    std::shared_ptr<GraphNode> node;
    Value graph = everyKind(node);
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(graph);
    ASSERT_TRUE(archive);
    std::optional<Value> back = KeyedUnarchiver::unarchiveObjectWithData(*archive);
    ASSERT_TRUE(back);

    // "node" is left out because it comes back as a new object; its fields are compared one by one
    // below.
    for (const char* key : { "text", "integer", "real", "yes", "bytes", "date", "shared", "nested" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(back->get(key), graph.get(key));
    }
    auto read = codedObject<GraphNode>(back->get("node"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "outer");
    EXPECT_TRUE(read->flag);
    EXPECT_EQ(read->count, 2147483647);
    EXPECT_EQ(read->big, -9000000000LL);
    EXPECT_EQ(read->ratio, 0.1);
    EXPECT_EQ(read->half, 0.5F);
    EXPECT_EQ(read->note, "noted");
    ASSERT_TRUE(read->child);
    EXPECT_EQ(read->child->name, "inner");
    EXPECT_EQ(read->child->count, -7);
    EXPECT_FALSE(read->child->note) << "a key never written is not contained";
    EXPECT_FALSE(read->child->child);
    // The one array comes back as one: every holder shares its items.
    const Array* items = &back->get("shared").asArray();
    // Compares addresses, not contents: an equal copy made for each holder would pass an ordinary
    // comparison and fail here.
    EXPECT_EQ(&read->items.asArray(), items);
    EXPECT_EQ(&read->child->items.asArray(), items);
    EXPECT_EQ(&back->get("nested").get("again").asArray(), items);
}

TEST(KeyedGraphArchive, PlistlibReadsTheLayoutAndThePeerSeesOurValues)
{
    std::shared_ptr<GraphNode> node;
    TempDir dir;
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(everyKind(node), dir.file("graph.archive")));
    // First plistlib looks at the raw layout. Dictionaries hold both NS.keys and NS.objects and
    // arrays only the latter, so the filter finds arrays alone, and a count of one shows the
    // shared array was written once. Then the peer's load rebuilds the graph, where "is" checks
    // identity as the address comparisons do in C++.
    std::string out = runPython(peerPrelude() + R"(
import plistlib
with open(')"
            + dir.file("graph.archive") + R"(', 'rb') as f: data = f.read()
assert data.startswith(b'bplist00')
raw = plistlib.loads(data)
assert raw['$archiver'] == 'NSKeyedArchiver' and raw['$version'] == 100000, raw
assert isinstance(raw['$top']['root'], plistlib.UID)
arrays = [o for o in raw['$objects'] if isinstance(o, dict) and 'NS.objects' in o and 'NS.keys' not in o]
assert len(arrays) == 1, arrays
root = load(data)
shared = ['one', 2, True]
assert root['text'] == 'Привет' and root['integer'] == -42 and root['real'] == 2.5 and root['yes'] is True
assert root['bytes'] == b'\x00\x01\xff' and root['date'] == Date(1000.25), root
assert root['shared'] == shared and root['nested'] == {'again': shared}
node = root['node']
assert node.classname == 'GraphNode' and node.classes == ['GraphNode', 'NSObject'], node.classes
k = node.keys
assert (k['name'], k['flag'], k['count'], k['big'], k['ratio'], k['half'], k['note']) == \
    ('outer', True, 2147483647, -9000000000, 0.1, 0.5, 'noted'), k
assert k['items'] is root['shared'] and k['child'].keys['items'] is root['shared']
assert k['child'].keys['child'] is None and 'note' not in k['child'].keys
print('ok')
)",
        dir.path());
    EXPECT_EQ(out, "ok\n");
}

TEST(KeyedGraphArchive, ThePeersArchiveReadsBackEqual)
{
    registerNode();
    TempDir dir;
    // Describes the same graph as everyKind, so the two must be changed together. The inner node
    // leaves out flag, big, ratio, half and note: a reader must accept absent scalar keys without
    // giving up the archive.
    runPython(peerPrelude() + R"(
shared = ['one', 2, True]
inner = Object('GraphNode', {'name': 'inner', 'count': -7, 'items': shared, 'child': None})
node = Object('GraphNode', {'name': 'outer', 'flag': True, 'count': 2147483647, 'big': -9000000000, 'ratio': 0.1,
                            'half': 0.5, 'note': 'noted', 'items': shared, 'child': inner})
root = {'text': 'Привет', 'integer': -42, 'real': 2.5, 'yes': True, 'bytes': b'\x00\x01\xff',
        'date': Date(1000.25), 'shared': shared, 'nested': {'again': shared}, 'node': node}
with open(')"
            + dir.file("peer.archive") + R"(', 'wb') as f: f.write(dump(root))
)",
        dir.path());
    std::optional<Value> back = KeyedUnarchiver::unarchiveObjectWithFile(dir.file("peer.archive"));
    ASSERT_TRUE(back);
    std::shared_ptr<GraphNode> expectedNode;
    Value expected = everyKind(expectedNode);
    for (const char* key : { "text", "integer", "real", "yes", "bytes", "date", "shared", "nested" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(back->get(key), expected.get(key));
    }
    auto read = codedObject<GraphNode>(back->get("node"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "outer");
    EXPECT_EQ(read->big, -9000000000LL);
    EXPECT_EQ(read->half, 0.5F);
    EXPECT_EQ(read->note, "noted");
    ASSERT_TRUE(read->child);
    // Sharing also survives from another writer: the peer used one list for both places, and one
    // array must come back.
    EXPECT_EQ(&read->child->items.asArray(), &back->get("shared").asArray());
}

namespace {

Value uidOf(int64_t index)
{
    // A reference to an entry of $objects by its index.
    return Value::dictionary({ { "CF$UID", Value::integer(index) } });
}

Value classOf(const char* name)
{
    // A class entry lists its ancestry from the class itself up to NSObject; objects point at it
    // through $class.
    return Value::dictionary({ { "$classname", name }, { "$classes", Value::array({ name, "NSObject" }) } });
}

Data archiveOf(Array objects, Value top = uidOf(1))
{
    // Entry 0 of the objects is "$null" by convention, so the default root is entry 1. Callers
    // count their references from that layout by hand, and inserting an entry shifts all the later
    // ones.
    Value archive = Value::dictionary({
        { "$archiver", "NSKeyedArchiver" },
        { "$version", Value::integer(100000) },
        { "$top", Value::dictionary({ { "root", std::move(top) } }) },
        { "$objects", Value::array(std::move(objects)) },
    });
    return dataFromPropertyList(archive, PropertyListFormat::Binary).value();
}

// A GraphNode's keys with one of them replaced.
Value nodeWith(const char* key, Value value)
{
    // Assumes the node is entry 1, its class entry 2 and the name's text entry 3, so anything
    // extra a row refers to starts at 4. A key outside the basic set, such as "child", is added
    // and not replaced.
    Value node = Value::dictionary({ { "$class", uidOf(2) }, { "name", uidOf(3) }, { "count", Value::integer(1) } });
    node.set(key, std::move(value));
    return node;
}

} // namespace

TEST(KeyedGraphArchive, DamagedArchivesReadAsNone)
{
    registerNode();
    // Arrays nested 257 deep, each entry holding the next.
    Array deep { "$null" };
    // With $null at 0 and the class at 1, the nested arrays take entries 2 to 258.
    deep.push_back(classOf("NSArray"));
    for (int i = 0; i < 257; ++i) {
        Array items;
        // Before the push the list's size is the index this array will get, so adding one names
        // the next: at i = 0 the size is 2, and entry 2 refers to entry 3. The last array stays
        // empty, which ends the chain without a bad reference.
        if (i < 256) items.push_back(uidOf(static_cast<int64_t>(deep.size()) + 1));
        deep.push_back(Value::dictionary({ { "$class", uidOf(1) }, { "NS.objects", Value::array(std::move(items)) } }));
    }
    std::string notAList = "not a property list";
    // Each row should fail for the reason it names, with the rest of the archive in order. The two
    // rows that refer to themselves make the reader stop instead of following the loop for ever.
    // 1LL << 40 is a fine property list integer, so only the 32-bit width of "count" can refuse
    // it.
    struct Row {
        const char* what;
        Data bytes;
    } rows[] = {
        { "no property list", Data(notAList.begin(), notAList.end()) },
        { "no archive", dataFromPropertyList(Value::array({ "a" }), PropertyListFormat::Binary).value() },
        { "a root past the objects", archiveOf({ "$null", "x" }, uidOf(2)) },
        { "a root that is null", archiveOf({ "$null", "x" }, uidOf(0)) },
        { "a key past the objects", archiveOf({ "$null", nodeWith("name", uidOf(9)), classOf("GraphNode"), "n" }) },
        { "an array holding itself",
            archiveOf(
                { "$null", Value::dictionary({ { "$class", uidOf(2) }, { "NS.objects", Value::array({ uidOf(1) }) } }),
                    classOf("NSArray") }) },
        { "a node that is its own child",
            archiveOf({ "$null", nodeWith("child", uidOf(1)), classOf("GraphNode"), "n" }) },
        { "a class nobody knows",
            archiveOf({ "$null", Value::dictionary({ { "$class", uidOf(2) } }), classOf("Stranger") }) },
        { "a child of another class",
            archiveOf({ "$null", nodeWith("child", uidOf(4)), classOf("GraphNode"), "n",
                Value::dictionary({ { "$class", uidOf(5) }, { "NS.time", Value::real(0) } }), classOf("NSDate") }) },
        { "a name that is a number",
            archiveOf({ "$null", nodeWith("name", uidOf(4)), classOf("GraphNode"), "n", Value::integer(5) }) },
        { "a count that is text", archiveOf({ "$null", nodeWith("count", "many"), classOf("GraphNode"), "n" }) },
        { "a count past 32 bits",
            archiveOf({ "$null", nodeWith("count", Value::integer(1LL << 40)), classOf("GraphNode"), "n" }) },
        { "a reference that is no UID", archiveOf({ "$null", nodeWith("name", "inline"), classOf("GraphNode"), "n" }) },
        { "a dictionary with a number for a key",
            archiveOf({ "$null",
                Value::dictionary({ { "$class", uidOf(2) }, { "NS.keys", Value::array({ uidOf(3) }) },
                    { "NS.objects", Value::array({ uidOf(3) }) } }),
                classOf("NSDictionary"), Value::integer(1) }) },
        { "objects nested past 256", archiveOf(deep, uidOf(2)) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One bad part refuses the archive as a whole; no partly filled graph is handed back.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(row.bytes));
    }
    // The deepest archive that may be read: 256 arrays.
    deep.pop_back();
    // Dropping entry 258 leaves entry 257 referring to something gone, so its items are emptied.
    // Entries 2 to 257 remain, exactly 256 arrays, and this must read: together with the row of
    // 257 it pins the limit from both sides.
    deep.back().mutableDictionary()["NS.objects"] = Value::array();
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(archiveOf(deep, uidOf(2))));
}

TEST(KeyedGraphArchive, WhatNoArchiveHoldsIsRefused)
{
    Value tooDeep = Value::array();
    // Wraps the first empty array 300 times, giving 301 levels, well past the 256 the reader
    // accepts.
    for (int i = 0; i < 300; ++i) tooDeep = Value::array({ tooDeep });
    // A null is refused only as the root, since a GraphNode without a child archives one under a
    // key. A URL is refused both as the root and inside an array, so the check has to reach nested
    // values.
    const Value rows[] = {
        Value(),
        Value::url("http://example.invalid/"),
        Value::array({ Value::url("http://example.invalid/") }),
        tooDeep,
    };
    for (const Value& row : rows) {
        // Cut short because the description of the deeply nested array would flood the trace.
        SCOPED_TRACE(row.description().substr(0, 60));
        EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(row));
    }
}

TEST(KeyedGraphArchive, AFailedWriteLeavesTheOldArchive)
{
    TempDir dir;
    const std::string path = dir.file("kept.archive");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(Value("old"), path));
    // The fault is switched on after the first archive is in place, so that only the second write
    // meets it. It is set outside this test's own objects and must go back to 0, or later atomic
    // writes could fail too.
    setAtomicWriteFaultForTesting(1);
    EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(Value("new"), path));
    setAtomicWriteFaultForTesting(0);
    // The old value reads back whole, so the failed write neither replaced nor truncated the file.
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path), Value("old"));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(dir.file("missing.archive")));
}
