// The stored form of a mark (one property-list dictionary) and its excerpt's encoding.
#include <cmath>

#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"
#include "foundation/KeyedArchive.h"
#include "foundation/Text.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {
namespace {

using fnd::Value;
using S = txt::ParagraphStyleSpecifier;

// Keys come back in the dictionary's own iteration order. The lists expected below are in string
// order, which is why "11" and "12" stand before "2".
std::vector<std::string> keysOf(const Value& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary.asDictionary()) keys.push_back(key);
    return keys;
}

// A complete bookmark record that loads as it is when the chapter is known or at least fits its
// field. Tests damage one field of it at a time, so a rejection can be put down to that field.
Value bookmarkRecord(int64_t chapter, int64_t location)
{
    Value record = Value::dictionary();
    record.set("chapter", Value::integer(chapter));
    record.set("type", Value::integer(epubMark::kBookmarkType));
    record.set("location", Value::integer(location));
    record.set("date", Value::real(0));
    Value excerpt = Value::dictionary();
    excerpt.set("text", "some text");
    excerpt.set("paragraphStyles", Value::dictionary());
    record.set("enclousingText", excerpt);
    return record;
}

// Builds on the bookmark record and overrides its type. There is no description, which a note may
// lack; length, by contrast, is required.
Value noteRecord(int64_t chapter, int64_t location, int64_t length)
{
    Value record = bookmarkRecord(chapter, location);
    record.set("type", Value::integer(epubMark::kNoteType));
    record.set("lenght", Value::integer(length));
    // The colour is stored as the bytes of a keyed archive, not as plain numbers.
    record.set("color", Value::data(fnd::archivedDataWithColor({ 0, 0.5, 1, 1 })));
    return record;
}

class MarkRecordTest : public MarksTest {
protected:
    // The lookup that initMarkWithDictionary uses to turn a record's chapter number into a
    // contents entry. It is keyed by readOrder, the same number that serialize writes under
    // "chapter".
    epubMark::ChaptersByReadOrder chapters() const
    {
        epubMark::ChaptersByReadOrder byReadOrder;
        for (const auto& entry : contents()) byReadOrder[entry->readOrder()] = entry;
        return byReadOrder;
    }
};

// Pins the file format: key names, including their odd spellings, and whether a number is stored
// as an integer or a real. Changing either one would change how existing files read.
TEST_F(MarkRecordTest, UsesTheStoredKeysAndTypes)
{
    auto text = std::make_shared<txt::AttributedString>(numberedWords(100));
    text->addAttribute(
        txt::AttributeKey::ParagraphStyle, txt::ParagraphStyle::create({ { S::Alignment, 3 } }), { 0, 500 });
    auto chapter = chapterWithPages(text, { { { 0, 500 } } }, contents()[1]);

    Value bookmark = epubBookmark::initWithChapter(*chapter, 40, { 0 })->serialize();
    // A bookmark without a description has no such key at all, rather than an empty one.
    EXPECT_EQ(keysOf(bookmark), (std::vector<std::string> { "chapter", "date", "enclousingText", "location", "type" }));
    EXPECT_TRUE(bookmark.get("chapter").isIntegerNumber());
    EXPECT_EQ(bookmark.get("chapter").asInt(), 2); // the chapter's readOrder
    EXPECT_EQ(bookmark.get("type").asInt(), 1);
    EXPECT_TRUE(bookmark.get("location").isIntegerNumber());
    EXPECT_EQ(bookmark.get("location").asInt(), 40);
    EXPECT_TRUE(bookmark.get("date").isRealNumber());
    EXPECT_EQ(bookmark.get("date").asDouble(), 0);
    EXPECT_EQ(keysOf(bookmark.get("enclousingText")), (std::vector<std::string> { "paragraphStyles", "text" }));

    Value note
        = epubLocalNote::initWithChapter(*chapter, { 40, 12 }, { 99.5 }, "why", gfx::Color(0, 0.5, 1))->serialize();
    // A note adds three keys to the bookmark's five: "color", "description" and "lenght".
    EXPECT_EQ(keysOf(note),
        (std::vector<std::string> {
            "chapter", "color", "date", "description", "enclousingText", "lenght", "location", "type" }));
    EXPECT_EQ(note.get("type").asInt(), 2);
    EXPECT_EQ(note.get("lenght").asInt(), 12);
    EXPECT_TRUE(note.get("lenght").isIntegerNumber());
    EXPECT_EQ(note.get("description").asString(), "why");
    EXPECT_EQ(note.get("date").asDouble(), 99.5);
    // Checked before unarchiving, which needs data. The colour was made from three components, and
    // the fourth comes back as an alpha of 1.
    ASSERT_EQ(note.get("color").type(), fnd::ValueType::Data);
    EXPECT_EQ(fnd::unarchiveColor(note.get("color")), (fnd::ColorComponents { 0, 0.5, 1, 1 }));
}

// The style ends at 200, inside both excerpts: the bookmark's window runs from 160 to 220 before
// widening, and the note's starts at 150 and passes 240. The style sets just the six specifiers
// that the record keeps, since another one, such as line spacing, would be lost and break the
// equality. Dates and colour components are exact in binary, so they can be compared with plain
// equality.
TEST_F(MarkRecordTest, ReadsBackWhatItStored)
{
    auto text = std::make_shared<txt::AttributedString>(numberedWords(100));
    text->addAttribute(txt::AttributeKey::ParagraphStyle,
        txt::ParagraphStyle::create({ { S::Alignment, 2 }, { S::FirstLineHeadIndent, 10.5 }, { S::ParagraphSpacing, 3 },
            { S::ParagraphSpacingBefore, 4 }, { S::HeadIndent, 1.25 }, { S::TailIndent, -2 } }),
        { 0, 200 });
    auto chapter = chapterWithPages(text, { { { 0, 500 } } }, contents()[2]);
    std::shared_ptr<epubMark> made[] = {
        epubBookmark::initWithChapter(*chapter, 190, { -12.75 }),
        epubLocalNote::initWithChapter(*chapter, { 180, 60 }, { 5e8 }, "Война и мир", gfx::Color(1, 0.25, 0, 0.5)),
    };
    for (const auto& mark : made) {
        SCOPED_TRACE(mark->type());
        std::shared_ptr<epubMark> back = epubMark::initMarkWithDictionary(mark->serialize(), chapters());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type(), mark->type());
        EXPECT_EQ(back->chapter(), contents()[2]);
        EXPECT_EQ(back->location(), mark->location());
        EXPECT_EQ(back->date(), mark->date());
        EXPECT_EQ(back->markDescription(), mark->markDescription());
        EXPECT_EQ(*back->markEnclousingText(), *mark->markEnclousingText());
        // Guards the equality above against passing on an excerpt with a single run, where the
        // range keys would hardly be tested.
        EXPECT_GT(back->markEnclousingText()->runCount(), 1u); // styled and unstyled parts both survive
        if (auto* note = dynamic_cast<epubLocalNote*>(back.get())) {
            EXPECT_EQ(note->textRange(), txt::Range(180, 60));
            EXPECT_EQ(note->selectionColor(), gfx::Color(1, 0.25, 0, 0.5));
        }
    }
}

// Characters 4 to 9 have no style and so get no entry. Both entries hold all six keys although the
// styles set fewer: the first sets the alignment and one indent that are kept, the second just the
// tail indent, and the rest are filled with defaults.
TEST_F(MarkRecordTest, EncodesOneEntryPerStyledRunUnderItsRangeText)
{
    txt::AttributedString text(u"0123456789abcdef");
    text.addAttribute(txt::AttributeKey::ParagraphStyle,
        txt::ParagraphStyle::create({ { S::Alignment, 3 }, { S::FirstLineHeadIndent, 7 }, { S::LineSpacing, 9 } }),
        { 0, 4 });
    text.addAttribute(
        txt::AttributeKey::ParagraphStyle, txt::ParagraphStyle::create({ { S::TailIndent, -5 } }), { 10, 6 });
    // A run of another attribute inside a paragraph does not split its entry.
    text.addAttribute(txt::AttributeKey::UnderlineStyle, int32_t(1), { 12, 2 });

    Value encoded = epubMark::encodeAttributedString(text);
    EXPECT_EQ(encoded.get("text").asString(), "0123456789abcdef");
    Value styles = encoded.get("paragraphStyles");
    ASSERT_EQ(keysOf(styles), (std::vector<std::string> { "{0, 4}", "{10, 6}" }));
    Value first = styles.get("{0, 4}");
    // String order again. The first style's LineSpacing of 9 has no key here, so it does not
    // survive a save.
    EXPECT_EQ(keysOf(first), (std::vector<std::string> { "0", "1", "11", "12", "2", "3" })); // line spacing is not kept
    EXPECT_TRUE(first.get("0").isIntegerNumber());
    EXPECT_EQ(first.get("0").asInt(), 3);
    for (const char* key : { "1", "11", "12", "2", "3" }) EXPECT_TRUE(first.get(key).isRealNumber()) << key;
    EXPECT_EQ(first.get("1").asDouble(), 7);
    Value second = styles.get("{10, 6}");
    EXPECT_EQ(second.get("0").asInt(), int(txt::TextAlignment::Natural)); // the platform's default
    EXPECT_EQ(second.get("3").asDouble(), -5);

    // Decoding rebuilds the gap too: index 5 lies between the two ranges and must come back
    // without a paragraph style.
    epubMark::TextRef decoded = epubMark::decodeAttributedString(encoded);
    EXPECT_EQ(decoded->string(), text.string());
    EXPECT_EQ(decoded->attributesAtIndex(2)->paragraphStyle()->value(S::FirstLineHeadIndent), 7);
    EXPECT_EQ(decoded->attributesAtIndex(2)->paragraphStyle()->alignment(), txt::TextAlignment::Justified);
    EXPECT_FALSE(decoded->attributesAtIndex(5)->paragraphStyle());
    EXPECT_EQ(decoded->attributesAtIndex(15)->paragraphStyle()->value(S::TailIndent), -5);
}

// The text has four characters. "{0, 0}" is empty, "{4, 1}" starts at the end and "{2, 99}" runs
// past it. The location 18446744073709551615 is 2^64 - 1, so adding the length 2 in 64 bits wraps
// to 1, and a check of the sum alone would accept it. "nonsense" is no range at all.
TEST_F(MarkRecordTest, DecodingSkipsStyleEntriesOutsideTheText)
{
    Value styles = Value::dictionary();
    Value style = Value::dictionary();
    style.set("0", Value::integer(1));
    for (const char* range : { "{0, 0}", "{4, 1}", "{2, 99}", "{18446744073709551615, 2}", "nonsense" })
        styles.set(range, style);
    // The one usable entry sits among the bad ones, so skipping an entry must not end the
    // decoding. The next has a valid range but a value of the wrong kind.
    styles.set("{0, 2}", style);
    styles.set("{2, 2}", "not a dictionary");
    Value encoded = Value::dictionary();
    encoded.set("text", "abcd");
    encoded.set("paragraphStyles", styles);

    epubMark::TextRef decoded = epubMark::decodeAttributedString(encoded);
    ASSERT_EQ(decoded->string(), u"abcd");
    EXPECT_EQ(decoded->attributesAtIndex(0)->paragraphStyle()->alignment(), txt::TextAlignment::Right);
    EXPECT_EQ(decoded->attributesAtIndex(1)->paragraphStyle()->alignment(), txt::TextAlignment::Right);

    // Something other than a dictionary decodes to an empty text, not to a null pointer, so
    // callers can use the result directly.
    for (const Value& odd : { Value(), Value("text"), Value::array() }) {
        SCOPED_TRACE(odd.description());
        EXPECT_EQ(epubMark::decodeAttributedString(odd)->length(), 0);
    }
}

// The record with one field set to `value`, or dropped when `value` is null.
Value changed(Value record, const std::string& key, Value value)
{
    // A null value stands for removal, so this helper cannot store a null. The record is taken by
    // value, which leaves the caller's copy as it was.
    if (value.isNull())
        record.remove(key);
    else
        record.set(key, std::move(value));
    return record;
}

// Chapter, type and location are required, and so is a note's length; one that is absent, of
// another kind or out of range rejects the whole record. Two rows catch careless conversions: 2^40
// has 32 zero low bits, so cutting it to 32 bits would give chapter 0, and NaN compares false with
// everything, so a test for "less than zero" does not stop it.
TEST_F(MarkRecordTest, RecordsThatMakeNoMark)
{
    struct Row {
        const char* name;
        Value record;
    } rows[] = {
        { "not a dictionary", Value("bookmark") },
        { "type 3", changed(bookmarkRecord(1, 5), "type", Value::integer(3)) },
        { "type 0", changed(bookmarkRecord(1, 5), "type", Value::integer(0)) },
        { "no type", changed(bookmarkRecord(1, 5), "type", Value()) },
        { "type as text", changed(bookmarkRecord(1, 5), "type", "1") },
        { "no chapter", changed(bookmarkRecord(1, 5), "chapter", Value()) },
        { "chapter as text", changed(bookmarkRecord(1, 5), "chapter", "1") },
        { "chapter beyond 32 bits", bookmarkRecord(int64_t(1) << 40, 5) },
        { "no location", changed(bookmarkRecord(1, 5), "location", Value()) },
        { "negative location", bookmarkRecord(1, -1) },
        { "location as text", changed(bookmarkRecord(1, 5), "location", "5") },
        { "location of 2^64 - 1", changed(bookmarkRecord(1, 5), "location", Value::unsignedInteger(UINT64_MAX)) },
        { "location not a number", changed(bookmarkRecord(1, 5), "location", Value::real(NAN)) },
        { "a note without length", changed(noteRecord(1, 5, 3), "lenght", Value()) },
        { "a note of negative length", noteRecord(1, 5, -3) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(epubMark::initMarkWithDictionary(row.record, chapters()));
    }
}

// The counterpart of the rejected records: optional fields of the wrong kind fall back instead of
// costing the reader the mark. Description becomes absent, date 0, excerpt empty and colour
// yellow. A real location is accepted and loses its fraction, 5.75 becoming 5.
TEST_F(MarkRecordTest, FieldsOfAnotherKindReadAsAbsent)
{
    Value record = noteRecord(1, 5, 3);
    record.set("description", Value::integer(12));
    record.set("date", "yesterday");
    record.set("enclousingText", Value::array());
    record.set("color", "red");
    record.set("location", Value::real(5.75));
    std::shared_ptr<epubMark> mark = epubMark::initMarkWithDictionary(record, chapters());
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->location(), 5u);
    EXPECT_FALSE(mark->markDescription());
    EXPECT_EQ(mark->date(), fnd::Date { 0 });
    EXPECT_EQ(mark->markEnclousingText()->length(), 0);
    // The cast is unchecked and relies on the record's type being that of a note.
    EXPECT_EQ(static_cast<epubLocalNote&>(*mark).selectionColor(), gfx::Color::yellowColor());

    // A date stored as a date rather than a number reads the same.
    record.set("date", Value::date(42.5));
    EXPECT_EQ(epubMark::initMarkWithDictionary(record, chapters())->date(), fnd::Date { 42.5 });
}

// The number alone is enough to keep the mark, and serialize writes it back, so a save does not
// lose it. Once setChapter supplies an entry, that entry's readOrder replaces the number: 99
// becomes 1. Date 0 is the reference date, the start of 2001 in UTC.
TEST_F(MarkRecordTest, AChapterNotInTheContentsIsKeptByNumber)
{
    std::shared_ptr<epubMark> mark = epubMark::initMarkWithDictionary(noteRecord(99, 5, 3), chapters());
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->chapter());
    EXPECT_EQ(mark->chapterNumber(), 99);
    EXPECT_EQ(mark->serialize().get("chapter").asInt(), 99);
    EXPECT_EQ(mark->description(), "Note in chapter (null) at offset 5 posted on 2001-01-01 00:00:00 +0000");

    mark->setChapter(contents()[0]);
    EXPECT_EQ(mark->serialize().get("chapter").asInt(), 1);
    EXPECT_EQ(mark->description(),
        "Note in chapter " + contents()[0]->description() + " at offset 5 posted on 2001-01-01 00:00:00 +0000");
}

// Neither chapter nor type takes part, so marks at 5 in chapters 1 and 2 compare equal. The result
// gives an order within one chapter; to order a whole book, the chapters have to be compared
// first.
TEST_F(MarkRecordTest, ComparesByLocationOnly)
{
    auto at = [&](int64_t chapter, int64_t location) {
        return epubMark::initMarkWithDictionary(bookmarkRecord(chapter, location), chapters());
    };
    EXPECT_EQ(at(1, 5)->compare(*at(3, 9)), -1);
    EXPECT_EQ(at(3, 9)->compare(*at(1, 5)), 1);
    EXPECT_EQ(at(1, 5)->compare(*at(2, 5)), 0);
    EXPECT_EQ(epubMark::initMarkWithDictionary(noteRecord(1, 5, 40), chapters())->compare(*at(1, 5)), 0);
}

} // namespace
} // namespace lumentra::test
