// The excerpt a new mark takes from its chapter: about 30 characters either side, widened to whole words, with
// "..." where it was cut, and nothing but paragraph styles.
#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"
#include "foundation/Text.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {
namespace {

std::u16string words(int from, int to) // "wFROM … wTO", inclusive
{
    // One word more than the last index, since numbering starts at w000 and wTO itself has to be
    // in the string.
    std::u16string all = numberedWords(to + 1);
    // A word takes five characters, "wNNN" and a space, and the last one is counted without its
    // space. words(14, 26) starts at 70 and takes 12 * 5 + 4 = 64 characters, so it stops just
    // before the space at 134.
    return all.substr(size_t(from) * 5, size_t(to - from) * 5 + 4);
}

// Word n starts at 5n and its space is at 5n + 4, so each row can be checked by hand. A bookmark
// at 10 has its window end at 40, the start of w008, and the excerpt runs on to the space at 44.
// At 104 the window starts at 74, a space, so the first word is w015. A location of 10000 becomes
// 49, and 49 - 30 = 19 is again a space, which gives w004.
TEST(MarkExcerpt, TakesWholeWordsAroundTheMarkAndShowsWhereItWasCut)
{
    const std::u16string novel = numberedWords(200); // 1000 characters
    const std::u16string shortText = numberedWords(10); // 50, ending in a space
    const std::u16string shortUnspaced = shortText.substr(0, 49); // ending in "w009"
    struct Row {
        const char* name;
        // A reference works here because Row is an aggregate: the named texts outlive rows, and a
        // temporary made from u"" in the braces lives as long as rows does. A constructor on Row
        // would end that extension.
        const std::u16string& text;
        size_t location, length;
        int32_t type;
        std::u16string excerpt;
    } rows[] = {
        { "near the start: no leading dots, ends at the first space from location 40", novel, 10, 0,
            epubMark::kBookmarkType, words(0, 8) + u"..." },
        { "both sides cut inside words widen to whole words", novel, 100, 0, epubMark::kBookmarkType,
            u"..." + words(14, 26) + u"..." },
        { "a window that starts on a space begins just after it", novel, 104, 0, epubMark::kBookmarkType,
            u"..." + words(15, 26) + u"..." },
        { "a note of length 100 at 500: 470 to 629 (a space)", novel, 500, 100, epubMark::kNoteType,
            u"..." + words(94, 125) + u"..." },
        { "the window's end past the text, last character a space: cut off, then dots", shortText, 30, 0,
            epubMark::kBookmarkType, words(0, 9) + u"..." },
        { "the window's end past the text, last character a letter: to the end, no dots", shortUnspaced, 30, 0,
            epubMark::kBookmarkType, words(0, 9) },
        { "a location past the text's end is taken as its end", shortUnspaced, 10000, 0, epubMark::kBookmarkType,
            u"..." + words(4, 9) },
        { "a note longer than the text", shortUnspaced, 5, 10000, epubMark::kNoteType, words(0, 9) },
        { "an empty text gives an empty excerpt", u"", 0, 0, epubMark::kBookmarkType, u"" },
        { "an empty text and a location past it", u"", 7, 3, epubMark::kNoteType, u"" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto excerpt = markExcerpt(txt::AttributedString(row.text), row.location, row.length, row.type);
        // Compared as UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(fnd::toUtf8(excerpt->string()), fnd::toUtf8(row.excerpt));
    }
}

// The excerpt is cut from 70 to 134. The font covers the whole text, the colour ends at 99 and the
// superscript takes 80 to 82, so the cut meets each attribute that has to go.
TEST(MarkExcerpt, KeepsOnlyParagraphStylesAndGivesTheDotsTheirNeighboursStyles)
{
    using S = txt::ParagraphStyleSpecifier;
    auto first = txt::ParagraphStyle::create({ { S::Alignment, 3 }, { S::FirstLineHeadIndent, 12 } });
    auto second = txt::ParagraphStyle::create({ { S::Alignment, 2 }, { S::ParagraphSpacingBefore, 6 } });
    txt::AttributedString text(numberedWords(40));
    text.addAttribute(txt::AttributeKey::Font, txt::Font::create("ArialMT", 12), { 0, 200 });
    text.addAttribute(txt::AttributeKey::ForegroundColor, gfx::Color::redColor(), { 60, 40 });
    text.addAttribute(txt::AttributeKey::Superscript, int32_t(1), { 80, 3 });
    text.addAttribute(txt::AttributeKey::UnderlineStyle, int32_t(1), { 90, 5 });
    text.addAttribute(txt::AttributeKey::ParagraphStyle, first, { 0, 100 });
    text.addAttribute(txt::AttributeKey::ParagraphStyle, second, { 100, 100 });

    // 70 to 134 widened: "...w014 … w026...", the paragraph change at 100 falling inside.
    auto excerpt = markExcerpt(text, 100, 0, epubMark::kBookmarkType);
    ASSERT_EQ(fnd::toUtf8(excerpt->string()), "..." + fnd::toUtf8(words(14, 26)) + "...");
    for (const auto& [range, attributes] : excerpt->runs()) {
        SCOPED_TRACE(range.location);
        EXPECT_FALSE(attributes->has(txt::AttributeKey::Font));
        EXPECT_FALSE(attributes->has(txt::AttributeKey::ForegroundColor));
        EXPECT_FALSE(attributes->has(txt::AttributeKey::Superscript));
    }
    // What is neither font, colour nor superscript stays.
    EXPECT_TRUE(excerpt->attributesAtIndex(3 + 20)->has(txt::AttributeKey::UnderlineStyle));
    // Excerpt index 3 + n is source character 70 + n, the 3 being the leading dots: 3 + 29 is
    // character 99, the last in the first style, and 3 + 30 is character 100. Index 0 and length -
    // 1 are dots, with no source character of their own.
    const long length = excerpt->length();
    EXPECT_EQ(*excerpt->attributesAtIndex(0)->paragraphStyle(), *first);
    EXPECT_EQ(*excerpt->attributesAtIndex(3 + 29)->paragraphStyle(), *first);
    EXPECT_EQ(*excerpt->attributesAtIndex(3 + 30)->paragraphStyle(), *second);
    EXPECT_EQ(*excerpt->attributesAtIndex(length - 1)->paragraphStyle(), *second);
}

TEST(MarkExcerpt, NewMarksTakeItFromTheChapterTheyAreMadeIn)
{
    auto entry = contentsEntry(4, 7);
    // The page boundary at 500 falls inside the note's excerpt, which starts at 470: the text
    // comes from the whole chapter, not only from the page the mark is on.
    auto chapter = chapterWithPages(styledChapterText(numberedWords(200)), { { { 0, 500 } }, { { 500, 500 } } }, entry);
    const fnd::Date date { 1234.5 };

    auto bookmark = epubBookmark::initWithChapter(*chapter, 100, date);
    EXPECT_EQ(bookmark->type(), epubMark::kBookmarkType);
    EXPECT_EQ(bookmark->chapter(), entry); // the contents entry, not the laid-out chapter
    EXPECT_EQ(bookmark->chapterNumber(), 7);
    EXPECT_EQ(bookmark->location(), 100u);
    EXPECT_EQ(bookmark->date(), date);
    EXPECT_FALSE(bookmark->markDescription());
    EXPECT_EQ(bookmark->markEnclousingText()->string(), u"..." + words(14, 26) + u"...");

    auto note = epubLocalNote::initWithChapter(*chapter, { 500, 100 }, date, "a comment", gfx::Color::blueColor());
    EXPECT_EQ(note->type(), epubMark::kNoteType);
    EXPECT_EQ(note->location(), 500u);
    EXPECT_EQ(note->lenght(), 100u);
    EXPECT_EQ(note->textRange(), txt::Range(500, 100));
    EXPECT_EQ(note->markDescription(), "a comment");
    EXPECT_EQ(note->selectionColor(), gfx::Color::blueColor());
    EXPECT_EQ(note->markEnclousingText()->string(), u"..." + words(94, 125) + u"...");

    // A chapter whose text has been purged gives an empty excerpt rather than none.
    chapter->purgeFrames();
    // Confirms that the purge dropped the text, so that the next line meets a null source.
    ASSERT_FALSE(chapter->sourceText());
    EXPECT_EQ(epubBookmark::initWithChapter(*chapter, 5, date)->markEnclousingText()->length(), 0);
}

} // namespace
} // namespace lumentra::test
