// The decoder's containers: immutable or mutable at every level, with a mutation count and the platform's
// exceptions.
#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "util/json/jsoncodec/JCDictionaryEnumerator.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;

namespace {

// Decodes with a fresh decoder and picks the immutable or mutable entry point, which decides the
// kind of container at every level of the result.
fnd::Value decode(const std::string& text, fnd::Mutability mutability)
{
    JSONDecoder decoder;
    auto v = mutability == fnd::Mutability::Mutable ? decoder.mutableObjectWithUTF8String(text.data(), text.size())
                                                    : decoder.objectWithUTF8String(text.data(), text.size());
    EXPECT_TRUE(v);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed decode is
    // recorded above and the caller goes on with a null value.
    return v.value_or(fnd::Value());
}

// Runs the body and returns the name and reason of the fnd::Exception it raises. A body that
// raises nothing gives an empty name and a marker text, so comparing with the expected pair fails
// with a readable message. Exceptions of other types pass through to the test runner.
template <typename F> std::pair<std::string, std::string> raised(F&& body)
{
    try {
        body();
    } catch (const fnd::Exception& e) {
        return { e.name(), e.reason() };
    }
    return { "", "<no exception>" };
}

// Replaces every null member of a dictionary and of the dictionaries inside it by an empty string, in place.
void replaceNulls(fnd::Value& dictionary)
{
    // The keys are copied first, so the dictionary is not being iterated while set() changes it.
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary.asDictionary()) keys.push_back(key);
    for (const std::string& key : keys) {
        // This points at the member inside the dictionary, so the recursion edits the nested
        // dictionary where it sits.
        fnd::Value* member = dictionary.mutableFind(key);
        if (member->isNull())
            dictionary.set(key, "");
        else if (member->isDictionary())
            replaceNulls(*member);
    }
}

} // namespace

TEST(JCContainersImmutable, EveryChangeRaises)
{
    fnd::Value root = decode(R"({"list": [1, 2, 3], "inner": {"k": null}})", fnd::Mutability::Immutable);
    fnd::Value list = root.get("list");
    fnd::Value inner = root.get("inner");
    EXPECT_EQ(root.className(), "JCDictionary");
    EXPECT_EQ(list.className(), "JCArray");
    EXPECT_FALSE(root.isMutable() || list.isMutable() || inner.isMutable());

    const std::string immutable = fnd::NSInternalInconsistencyException;
    // The indexes used here are 0, which is in range for a list of three, so immutability is the
    // only ground for raising and the bounds check cannot be what answers.
    struct Row {
        std::function<void()> change;
        const char* reason;
    } rows[] = {
        { [&] { inner.set("k", ""); },
            "*** -[JCDictionary setObject:forKey:]: mutating method sent to immutable object" },
        { [&] { inner.remove("k"); },
            "*** -[JCDictionary removeObjectForKey:]: mutating method sent to immutable object" },
        { [&] { list.append(fnd::Value()); }, "*** -[JCArray addObject:]: mutating method sent to immutable object" },
        { [&] { list.insert(0, fnd::Value()); },
            "*** -[JCArray insertObject:atIndex:]: mutating method sent to immutable object" },
        { [&] { list.removeAt(0); }, "*** -[JCArray removeObjectAtIndex:]: mutating method sent to immutable object" },
        { [&] { list.replace(0, fnd::Value()); },
            "*** -[JCArray replaceObjectAtIndex:withObject:]: mutating method sent to immutable object" },
        { [&] { list.mutableArray(); }, "*** -[JCArray mutableArray]: mutating method sent to immutable object" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        auto [name, reason] = raised(r.change);
        EXPECT_EQ(name, immutable);
        EXPECT_EQ(reason, r.reason);
    }
    // The refused calls must leave no trace: same length, no counted mutation, and the null member
    // still null.
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.mutationCount(), 0u);
    EXPECT_TRUE(inner.get("k").isNull());
}

TEST(JCContainersMutable, ChangeInPlaceAtEveryLevelAndCountChanges)
{
    fnd::Value root = decode(
        R"({"user": {"name": null, "place": {"x": null, "y": 1}}, "z": null, "a": [null]})", fnd::Mutability::Mutable);
    replaceNulls(root);
    EXPECT_EQ(root.get("z"), fnd::Value(""));
    EXPECT_EQ(root.get("user").get("name"), fnd::Value(""));
    EXPECT_EQ(root.get("user").get("place").get("x"), fnd::Value(""));
    EXPECT_TRUE(root.get("a").at(0).isNull()); // arrays are left alone
    // Only z was set on the root itself. The changes to name and x are counted by the dictionaries
    // that hold them, and looking up a member for editing does not count as a change.
    EXPECT_EQ(root.mutationCount(), 1u);
    EXPECT_EQ(root.get("user").get("place").mutationCount(), 1u);

    // A reference to the member itself, so the edits show through root. The list goes from [null]
    // to [null, 2], [1, 2], [1, 2, 3] and back to [1, 2]; the removal counts as a change too,
    // which makes four.
    fnd::Value& list = *root.mutableFind("a");
    list.insert(1, fnd::Value::integer(2));
    list.replace(0, fnd::Value::integer(1));
    list.append(fnd::Value::integer(3));
    list.removeAt(2);
    EXPECT_EQ(root.get("a"), fnd::Value::array({ fnd::Value::integer(1), fnd::Value::integer(2) }));
    EXPECT_EQ(list.mutationCount(), 4u);
    EXPECT_EQ(list.className(), "JCArray");
}

TEST(JCContainersBounds, IndexBeyondTheCountRaises)
{
    fnd::Value list = decode("[1, 2, 3]", fnd::Mutability::Mutable);
    // Reading, removing and replacing need an index below the count of 3. Inserting also accepts
    // the count itself, so its message gives the limit as 4, and a range reports its end, 2 + 2 =
    // 4, rather than its start.
    struct Row {
        std::function<void()> access;
        const char* reason;
    } rows[] = {
        { [&] { list.at(3); }, "*** -[JCArray objectAtIndex:]: index (3) beyond bounds (3)" },
        { [&] { list.insert(5, fnd::Value()); }, "*** -[JCArray insertObject:atIndex:]: index (5) beyond bounds (4)" },
        { [&] { list.removeAt(3); }, "*** -[JCArray removeObjectAtIndex:]: index (3) beyond bounds (3)" },
        { [&] { list.replace(7, fnd::Value()); },
            "*** -[JCArray replaceObjectAtIndex:withObject:]: index (7) beyond bounds (3)" },
        { [&] { list.subarray(2, 2); }, "*** -[JCArray getObjects:range:]: index (4) beyond bounds (3)" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        auto [name, reason] = raised(r.access);
        EXPECT_EQ(name, fnd::NSRangeException);
        EXPECT_EQ(reason, r.reason);
    }
    list.insert(3, fnd::Value::integer(4)); // the index equal to the count appends
    // The range that was refused above now fits, because the list has grown to four elements.
    EXPECT_EQ(list.subarray(2, 2), (fnd::Array { fnd::Value::integer(3), fnd::Value::integer(4) }));
}

TEST(JCContainersCopies, CopyAndMutableCopy)
{
    fnd::Value frozen = decode("[1]", fnd::Mutability::Immutable);
    // An immutable container cannot change, so its copy may be the same container and keeps the
    // decoder's class name.
    fnd::Value same = frozen.copy();
    EXPECT_EQ(same.className(), "JCArray"); // the container itself
    EXPECT_FALSE(same.isMutable());

    fnd::Value live = decode("{\"a\": 1}", fnd::Mutability::Mutable);
    // Both copies are taken before b is added. Copying a live container gives a plain immutable
    // dictionary that stays at one entry, and the mutable copy is independent in the same way.
    fnd::Value snapshot = live.copy();
    fnd::Value editable = live.mutableCopy();
    live.set("b", fnd::Value::integer(2));
    EXPECT_FALSE(snapshot.isMutable());
    EXPECT_EQ(snapshot.className(), "NSDictionary");
    EXPECT_EQ(snapshot.count(), 1u);
    EXPECT_TRUE(editable.isMutable());
    EXPECT_EQ(editable.className(), "NSMutableDictionary");
    editable.set("c", fnd::Value::integer(3));
    // The live dictionary holds a and b; the c added to the editable copy did not reach it.
    EXPECT_EQ(live.count(), 2u);
    EXPECT_EQ(frozen.mutableCopy().className(), "NSMutableArray");
}

TEST(JCDictionaryEnumeratorWalk, AllKeysAndSafeWhileTheDictionaryChanges)
{
    fnd::Value d = decode(R"({"c": 3, "a": 1, "b": 2})", fnd::Mutability::Mutable);
    // Keys come out in sorted order, not in the order c, a, b of the text.
    EXPECT_EQ(JCDictionaryEnumerator(d).allObjects(), (std::vector<std::string> { "a", "b", "c" }));

    JCDictionaryEnumerator walk(d);
    EXPECT_EQ(walk.nextObject(), "a");
    // Removes the key just returned and the one due next, so the walk has to pass over b and go on
    // to c.
    d.remove("a");
    d.remove("b");
    EXPECT_EQ(walk.nextObject(), "c");
    EXPECT_EQ(walk.nextObject(), std::nullopt);
    // Asking again after the end keeps answering nothing.
    EXPECT_EQ(walk.nextObject(), std::nullopt);
}
