/*
 * Checks how a Value behaves when it is copied, read as another type and compared. Copies are
 * changed in turn, on either side and at different depths, and compared with a freshly built tree.
 * The remaining tests cover the class and change count a copy carries, loose conversion, equality
 * between number kinds, and a deep copy of a heavily shared tree, whose cost must follow the
 * containers that exist and not the paths that lead to them.
 */
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include "foundation/Exception.h"

using namespace lumentra::fnd;

// A copy is a snapshot: a change through either side, by any changing call, never shows through the other.
TEST(ValueContainers, CopiesNeverSeeEachOthersChanges)
{
    // Builds a new tree at every call, so the comparisons below are made with something that
    // shares no storage with the values being changed.
    auto tree = [] {
        return Value::dictionary(
            { { "n", Value::integer(3) }, { "list", Value::array({ Value::integer(1), Value::integer(2) }) },
                { "inner", Value::dictionary({ { "k", "v" } }) } });
    };
    // Each row is one way to change a tree. The rows with mutableFind reach into a member, where
    // copying just the outer dictionary would leave the inner container shared.
    struct Row {
        const char* change;
        void (*apply)(Value&);
    } rows[] = {
        { "set", [](Value& v) { v.set("n", Value::integer(4)); } },
        { "remove", [](Value& v) { v.remove("n"); } },
        { "mutableDictionary", [](Value& v) { v.mutableDictionary().clear(); } },
        { "append inside", [](Value& v) { v.mutableFind("list")->append(Value::integer(3)); } },
        { "insert inside", [](Value& v) { v.mutableFind("list")->insert(0, Value::integer(0)); } },
        { "replace inside", [](Value& v) { v.mutableFind("list")->replace(1, "x"); } },
        { "removeAt inside", [](Value& v) { v.mutableFind("list")->removeAt(0); } },
        { "mutableArray inside", [](Value& v) { v.mutableFind("list")->mutableArray().clear(); } },
        { "set two levels down", [](Value& v) { v.mutableFind("inner")->set("k", "changed"); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        Value original = tree();
        Value copy = original;
        row.apply(copy);
        EXPECT_EQ(original, tree());
        EXPECT_NE(copy, tree());

        // The second half changes the original while a new copy is held, so both directions are
        // covered. The first copy had the same change, which is why the two end up equal.
        Value second = original;
        row.apply(original);
        EXPECT_EQ(second, tree());
        EXPECT_EQ(original, copy);
    }
}

TEST(ValueContainers, ACopyMadeForAChangeKeepsTheContainersClassAndCount)
{
    Value counted = Value::dictionary({ { "a", Value::integer(1) } }, Mutability::Mutable, "JCDictionary");
    counted.set("b", Value::integer(2));
    Value copy = counted;
    // The count was 1 when the copy was made, so this set brings the copy to 2 while the original
    // stays at 1.
    copy.set("c", Value::integer(3));
    EXPECT_EQ(copy.className(), "JCDictionary");
    EXPECT_EQ(copy.mutationCount(), 2u);
    EXPECT_EQ(counted.mutationCount(), 1u);
    EXPECT_EQ(counted.count(), 2u);
    // Reaching a member to change it is no change of its dictionary.
    Value* member = copy.mutableFind("a");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(copy.mutationCount(), 2u);
    // A missing key, and a value that is no dictionary, both answer a null pointer, so callers
    // must test the result before using it.
    EXPECT_EQ(copy.mutableFind("none"), nullptr);
    EXPECT_EQ(Value::array().mutableFind("a"), nullptr);

    Value frozen = Value::array({ Value::integer(1) }, Mutability::Immutable, "JCArray");
    Value alias = frozen;
    // The refused append must leave the storage shared with the first value unchanged.
    EXPECT_THROW(alias.append(Value::integer(2)), lumentra::fnd::Exception);
    EXPECT_EQ(frozen.count(), 1u);
}

TEST(ValueReaders, ConvertLooselyLikeThePlatform)
{
    // Text is read differently by each reader: "YES" and "  t" are true, with leading spaces
    // skipped, but 0 as numbers, and "0" is false. A real is cut, 2.75 to 2. The largest unsigned
    // integer keeps its bits when read as signed and gives -1, but as a double it keeps its size.
    struct Row {
        Value v;
        bool b;
        int64_t i;
        double d;
    } rows[] = {
        { Value(), false, 0, 0 },
        { Value::boolean(true), true, 1, 1 },
        { Value::integer(-5), true, -5, -5 },
        { Value::real(2.75), true, 2, 2.75 },
        { Value("YES"), true, 0, 0 },
        { Value("12"), true, 12, 12 },
        { Value("0"), false, 0, 0 },
        { Value("  t"), true, 0, 0 },
        { Value::unsignedInteger(UINT64_MAX), true, -1, 1.8446744073709552e19 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v.description());
        EXPECT_EQ(r.v.asBool(), r.b);
        EXPECT_EQ(r.v.asInt(), r.i);
        EXPECT_DOUBLE_EQ(r.v.asDouble(), r.d);
    }
}

TEST(ValueEquality, BooleansAreNotNumbersAndWidthsCompareByValue)
{
    EXPECT_NE(Value::boolean(true), Value::integer(1));
    EXPECT_NE(Value::boolean(true), Value::character(1));
    EXPECT_EQ(Value::integer(1), Value::real(1.0));
    EXPECT_EQ(Value::integer(7), Value::unsignedInteger(7));
    // Both have the same 64 bits, so a comparison of raw bits would call them equal; the sign has
    // to be taken into account.
    EXPECT_NE(Value::integer(-1), Value::unsignedInteger(UINT64_MAX));
    EXPECT_EQ(Value::array({ Value("a"), Value::data("xy", 2) }), Value::array({ Value("a"), Value::data("xy", 2) }));
    // Looking up a key in a null value answers null, while trying to set one on a string throws.
    EXPECT_EQ(Value().get("missing"), Value());
    EXPECT_THROW(Value("s").set("k", Value()), std::logic_error);
}

// A container held in many places of a tree is copied once: a tree of forty levels, each holding the one below
// twice, copies at once, and the copy shares nothing with the original.
TEST(ValueDeepCopy, CopiesASharedContainerOnceAndKeepsNothingOfTheOriginal)
{
    Value tree = Value::array({ Value::data("\x01", 1) });
    // Every level refers twice to the one below, so 41 arrays stand for 2^40 paths to the
    // innermost one. A copy that followed each path would not finish in reasonable time.
    for (int level = 0; level < 40; ++level) tree = Value::array({ tree, tree });
    Value copy = tree.deepCopy();
    const Value* innermost = &copy;
    const Value* original = &tree;
    for (int level = 0; level < 40; ++level) {
        ASSERT_EQ(innermost->count(), 2u);
        // The copy is walked down its second branch and the original down its first. All branches
        // lead to equal contents, so both pointers end at an innermost array.
        innermost = &innermost->at(1);
        original = &original->at(0);
    }
    EXPECT_EQ(innermost->at(0).asData(), Data { 1 });
    EXPECT_NE(&innermost->at(0).asData(), &original->at(0).asData()) << "the data is copied as well";
    // Both halves of the copy may share one container, so changing the first half must first
    // separate it from the second; the checks below look at each side.
    copy.mutableArray()[0].mutableArray()[0] = Value("changed");
    EXPECT_EQ(copy.at(0).at(0), Value("changed"));
    EXPECT_EQ(copy.at(1).at(0).count(), 2u) << "a change in one place of the copy stays there";
    EXPECT_EQ(tree.at(0).at(0).count(), 2u) << "the original is untouched";
}
