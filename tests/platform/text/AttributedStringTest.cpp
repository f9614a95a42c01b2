/*
 * Edits attributed strings and checks the runs they keep, a run being a stretch of text with equal
 * attributes. Most tests write the runs out as short text and compare that with the expected line;
 * others ask for attributes at an index or provoke errors. The last test makes thousands of random
 * edits to a string and to a plain list with one entry per character, then compares the two.
 * Throughout, runs must follow each other without gaps, and equal neighbours must be one run.
 */
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

#include <gtest/gtest.h>
#include <random>

#include "foundation/Exception.h"
#include "foundation/Text.h"

using namespace lumentra;
using namespace lumentra::txt;
using gfx::Color;

namespace {

// "start+length:keys" per run; keys are C<red>, S<superscript>, P<alignment>, F<font name>.
std::string dump(const AttributedString& s)
{
    std::string out;
    for (const auto& [range, a] : s.runs()) {
        out += fnd::format("%s%ld+%ld:", out.empty() ? "" : " ", range.location, range.length);
        // Keys are written in this fixed order, whatever order they were set in. Only red is
        // shown, so colours that differ elsewhere would look alike.
        if (auto c = a->foregroundColor()) out += fnd::format("C%g", c->red);
        if (auto v = a->superscript()) out += fnd::format("S%d", *v);
        if (auto p = a->paragraphStyle()) out += fnd::format("P%d", static_cast<int>(p->alignment()));
        if (auto f = a->font()) out += "F" + f->name();
    }
    return out;
}

// Only red varies, so one number tells these colours apart in the dump.
Attributes colour(double red)
{
    Attributes a;
    a.set(AttributeKey::ForegroundColor, Color(red, 0, 0));
    return a;
}

ParagraphStyleRef aligned(int alignment)
{
    return ParagraphStyle::create({ { ParagraphStyleSpecifier::Alignment, double(alignment) } });
}

} // namespace

TEST(AttributedStringRuns, MergeSplitAndCoalesce)
{
    using Op = std::function<void(AttributedString&)>;
    struct Row {
        const char* name;
        std::vector<Op> ops;
        const char* runs;
    } rows[] = {
        { "untouched text is one run", {}, "0+10:" },
        { "a range splits its run in three", { [](auto& s) {
             // Ranges are a start and a length: { 2, 3 } covers characters 2 to 4, which leaves 0
             // to 1 before it and 5 to 9 after.
             s.addAttribute(AttributeKey::ForegroundColor, Color(1, 0, 0), { 2, 3 });
         } },
            "0+2: 2+3:C1 5+5:" },
        { "an equal neighbour coalesces",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 2, 3 });
             },
                [](auto& s) {
                    // This range starts at 5, just where the first one ends (2 + 3), so the two
                    // become one run of 5.
                    s.addAttributes(colour(1), { 5, 2 });
                } },
            "0+2: 2+5:C1 7+3:" },
        { "filling the gap leaves one run",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 0, 4 });
             },
                [](auto& s) {
                    s.addAttributes(colour(1), { 6, 4 });
                },
                [](auto& s) {
                    // Characters 4 and 5 touch coloured text on both sides, so this one edit must
                    // join with the run before and the run after.
                    s.addAttributes(colour(1), { 4, 2 });
                } },
            "0+10:C1" },
        { "merging keeps the keys it does not name",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 0, 6 });
             },
                [](auto& s) {
                    // Characters 4 and 5 have both keys, while 6 and 7 get the superscript alone.
                    s.addAttribute(AttributeKey::Superscript, int32_t(1), { 4, 4 });
                } },
            "0+4:C1 4+2:C1S1 6+2:S1 8+2:" },
        { "a later value replaces an earlier one inside its range",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 0, 10 });
             },
                [](auto& s) {
                    s.addAttributes(colour(0.5), { 3, 3 });
                } },
            "0+3:C1 3+3:C0.5 6+4:C1" },
        { "set replaces every key",
            { [](auto& s) {
                 s.addAttribute(AttributeKey::Superscript, int32_t(-1), { 0, 10 });
             },
                [](auto& s) {
                    // The superscript disappears from the first five characters, where adding
                    // attributes would have kept it.
                    s.setAttributes(colour(1), { 0, 5 });
                } },
            "0+5:C1 5+5:S-1" },
        { "removing a key can join runs",
            { [](auto& s) {
                 s.addAttribute(AttributeKey::Superscript, int32_t(1), { 2, 2 });
             },
                [](auto& s) {
                    // The range also covers characters that never had the key, which is no error.
                    // The three runs become equal and join.
                    s.removeAttribute(AttributeKey::Superscript, { 0, 10 });
                } },
            "0+10:" },
        { "equal paragraph styles coalesce although they are different objects",
            { [](auto& s) {
                 s.addAttribute(AttributeKey::ParagraphStyle, aligned(3), { 0, 5 });
             },
                [](auto& s) {
                    s.addAttribute(AttributeKey::ParagraphStyle, aligned(3), { 5, 5 });
                } },
            "0+10:P3" },
        { "equal fonts coalesce",
            { [](auto& s) {
                 s.addAttribute(AttributeKey::Font, Font::create("ArialMT", 12), { 0, 5 });
             },
                [](auto& s) {
                    s.addAttribute(AttributeKey::Font, Font::create("ArialMT", 12), { 5, 5 });
                } },
            "0+10:FArialMT" },
        { "an empty range changes nothing", { [](auto& s) {
             // A length of 0 must not split the run at 4 either.
             s.addAttributes(colour(1), { 4, 0 });
         } },
            "0+10:" },
        { "insertion takes its own attributes and joins equal neighbours",
            { [](auto& s) {
                 // "xy" goes inside the coloured run and makes it 12 long. The bare "z" at the
                 // start then pushes that run to 1.
                 s.addAttributes(colour(1), { 0, 10 });
             },
                [](auto& s) { s.insert(AttributedString(u"xy", colour(1)), 5); },
                [](auto& s) { s.insert(AttributedString(u"z"), 0); } },
            "0+1: 1+12:C1" },
        { "a plain replacement takes the attributes of the first replaced character",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 3, 2 });
             },
                [](auto& s) {
                    // Characters 3 to 6 are two coloured and two plain. All six new ones take the
                    // colour of character 3, and the remaining three start at 9.
                    s.replaceCharacters(Range { 3, 4 }, u"ABCDEF");
                } },
            "0+3: 3+6:C1 9+3:" },
        { "an insertion of plain text takes the character before it",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 0, 2 });
             },
                [](auto& s) {
                    // Nothing is replaced here, so the new character takes its colour from
                    // character 1 and the coloured run grows to 3.
                    s.replaceCharacters(Range { 2, 0 }, u"!");
                } },
            "0+3:C1 3+8:" },
        { "deleting a run between equal runs joins them",
            { [](auto& s) {
                 s.addAttributes(colour(1), { 0, 10 });
             },
                [](auto& s) {
                    s.addAttributes(colour(0), { 4, 2 });
                },
                [](auto& s) {
                    // The runs 0+4 and 6+4 meet once the two characters between them are gone.
                    s.deleteCharacters({ 4, 2 });
                } },
            "0+8:C1" },
        { "appending",
            { [](auto& s) { s.append(AttributedString(u"++", colour(1))); },
                [](auto& s) { s.append(AttributedString()); } },
            "0+10: 10+2:C1" },
        { "deleting everything leaves no run", { [](auto& s) {
             s.deleteCharacters({ 0, 10 });
         } },
            "" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AttributedString s(u"0123456789");
        // All of a row's edits lie between the begin and the end of editing, and the runs are read
        // only after the end.
        s.beginEditing();
        for (const Op& op : r.ops) op(s);
        s.endEditing();
        EXPECT_EQ(dump(s), r.runs);
    }
}

TEST(AttributedStringRuns, AttributesAtAnIndexAndTheirRanges)
{
    AttributedString s(u"0123456789");
    s.addAttributes(colour(1), { 0, 6 });
    // The runs are now 0+3 with the colour, 3+3 with both keys, 6+2 with the superscript and 8+2
    // bare. The answers below follow from these.
    s.addAttribute(AttributeKey::Superscript, int32_t(1), { 3, 5 });
    Range effective;
    AttributesRef a = s.attributesAtIndex(4, &effective);
    EXPECT_EQ(effective, Range(3, 3));
    EXPECT_EQ(a->superscript(), 1);
    // The longest range of one key spans runs that differ in others, clipped to the range asked.
    Range longest;
    AttributeValue v = s.attributeAtIndex(AttributeKey::ForegroundColor, 4, &longest);
    EXPECT_EQ(std::get<Color>(v), Color(1, 0, 0));
    EXPECT_EQ(longest, Range(0, 6));
    // The superscript covers 3 to 7, but the search is limited to 5 to 9, so only 5 to 7 is
    // reported.
    s.attributeAtIndex(AttributeKey::Superscript, 7, &longest, { 5, 5 });
    EXPECT_EQ(longest, Range(5, 3));
    // A key that is absent has a range too: the stretch around the index where it is missing.
    s.attributeAtIndex(AttributeKey::Superscript, 9, &longest, { 0, 10 });
    EXPECT_EQ(longest, Range(8, 2));

    // The runs are cut to characters 2 to 6 and counted from the new start, so the run at 3 moves
    // to 1.
    AttributedString sub = s.substring({ 2, 5 });
    EXPECT_EQ(sub.string(), u"23456");
    EXPECT_EQ(dump(sub), "0+1:C1 1+3:C1S1 4+1:S1");
}

TEST(AttributedStringRuns, RangeAndTypeErrorsThrowWithoutChangingAnything)
{
    AttributedString s(u"abc");
    // Turns a call into the name of the exception it throws, or "nothing" if it returns, so a
    // missing error shows up as a plain mismatch.
    auto name = [](auto&& f) {
        try {
            f();
        } catch (const fnd::Exception& e) {
            return e.name();
        }
        return std::string("nothing");
    };
    // Index 3 equals the length, and one past the last character is already out of range.
    EXPECT_EQ(name([&] { s.attributesAtIndex(3); }), fnd::NSRangeException);
    EXPECT_EQ(name([&] { s.attributesAtIndex(-1); }), fnd::NSRangeException);
    // The start is valid but the range would end at 4, past the length of 3.
    EXPECT_EQ(name([&] { s.addAttributes(colour(1), { 2, 2 }); }), fnd::NSRangeException);
    EXPECT_EQ(name([&] { s.substring({ -1, 1 }); }), fnd::NSRangeException);
    // The value's type must fit its key, and a null font is refused in the same way.
    EXPECT_EQ(name([&] { s.addAttribute(AttributeKey::Font, int32_t(1), { 0, 1 }); }), fnd::NSInvalidArgumentException);
    EXPECT_EQ(name([&] { s.addAttribute(AttributeKey::Font, FontRef(), { 0, 1 }); }), fnd::NSInvalidArgumentException);
    EXPECT_EQ(dump(s), "0+3:");
    EXPECT_EQ(name([&] { AttributedString().attributesAtIndex(0); }), fnd::NSRangeException);
}

// Random edits against a plain per-character model: the runs must tile the text, carry each character's
// attributes and never leave two equal runs side by side.
TEST(AttributedStringRuns, AgreeWithAPerCharacterModelUnderRandomEdits)
{
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    AttributedString s(std::u16string(200, u'x'));
    std::vector<Attributes> model(200);
    // Gives 0 to n - 1. It must not be called with 0, which would divide by zero.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 3000; ++step) {
        long len = s.length();
        // A deletion can empty the text, and then the only place left is 0.
        long loc = len ? pick(static_cast<int>(len)) : 0;
        // The extra 1 lets a range be empty or reach the very end: at 199 of 200 the length is 0
        // or 1.
        long n = pick(static_cast<int>(len - loc) + 1);
        Range r { loc, n };
        switch (pick(6)) {
        case 0: {
            // Only three colours occur, so neighbours often turn out equal and joining is put to
            // the test.
            Attributes a = colour(pick(3) * 0.5);
            s.addAttributes(a, r);
            for (long i = loc; i < loc + n; ++i) model[size_t(i)].merge(a);
            break;
        }
        case 1: {
            int32_t v = pick(3) - 1;
            s.addAttribute(AttributeKey::Superscript, v, r);
            for (long i = loc; i < loc + n; ++i) model[size_t(i)].set(AttributeKey::Superscript, v);
            break;
        }
        case 2:
            s.removeAttribute(AttributeKey::ForegroundColor, r);
            for (long i = loc; i < loc + n; ++i) model[size_t(i)].remove(AttributeKey::ForegroundColor);
            break;
        case 3: {
            ParagraphStyleRef p = aligned(pick(2));
            s.addAttribute(AttributeKey::ParagraphStyle, p, r);
            for (long i = loc; i < loc + n; ++i) model[size_t(i)].set(AttributeKey::ParagraphStyle, p);
            break;
        }
        case 4: {
            // Keeps the text from growing without end: the last insertion is allowed at 400, so
            // the length never passes 403. The break leaves the string and the model alike
            // unchanged.
            if (len > 400) break;
            Attributes a = colour(1);
            s.insert(AttributedString(u"ins", a), loc);
            // Three entries, one for each character of "ins", with exactly the attributes
            // inserted.
            model.insert(model.begin() + loc, 3, a);
            break;
        }
        case 5:
            // Short texts are spared so that they can grow again, though one deletion may still
            // take the whole of a longer one.
            if (len < 50) break;
            s.deleteCharacters(r);
            model.erase(model.begin() + loc, model.begin() + loc + n);
            break;
        }
        // Checked after each step, because later steps index the model by the string's length.
        ASSERT_EQ(static_cast<size_t>(s.length()), model.size());
    }
    long covered = 0;
    const Attributes* previous = nullptr;
    for (const auto& [range, a] : s.runs()) {
        // Each run must start where the last one ended, which rules out both gaps and overlaps.
        ASSERT_EQ(range.location, covered);
        ASSERT_GT(range.length, 0);
        if (previous) {
            EXPECT_FALSE(*previous == *a) << "equal neighbours at " << range.location;
        }
        for (long i = range.location; i < range.end(); ++i) ASSERT_TRUE(model[size_t(i)] == *a) << "at " << i;
        covered = range.end();
        previous = a.get();
    }
    // The runs must also reach the end of the text. If the text is empty there are no runs and
    // both sides are 0.
    EXPECT_EQ(covered, s.length());
}
