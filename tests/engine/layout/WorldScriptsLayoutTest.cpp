// Books in other scripts, framed as the pager frames them: Hebrew and Arabic lines are drawn in the visual order
// that ICU's bidirectional algorithm gives them (so each word reads in order), and Japanese, Hebrew, Arabic and
// Cyrillic text beside Latin draws no missing glyph.
#include <algorithm>
#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "engine/layout/QVFramesetter.h"
#include "foundation/Text.h"
#include "platform/text/TextTestSupport.h"
#include "support/TestSupport.h"
#include "text/Font.h"
#include "text/Line.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr double kScriptsWidth = 280;
constexpr double kScriptsHeight = 395;

// Uses the same 16 pixel size and first-line indent for each font, with hyphenation on, so the
// frames may hold hyphen lines among the text lines.
std::vector<QVFrameRef> frames(const std::u16string& text, const char* font)
{
    auto styled = styledText(text, txt::Font::create(font, 16), { 16 });
    return frameWholeText(
        QVFramesetterCreateWithAttributedString(styled, { QVHyphenation::On, QVAlignment::Justified }),
        long(text.size()), kScriptsWidth, kScriptsHeight);
}

// One character is enough. The range holds the Hebrew and Arabic blocks and their neighbours; the
// presentation forms near U+FB50 lie outside it, and a line of Latin letters and digits gives
// false.
bool hasRightToLeft(std::u16string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= 0x0590 && c <= 0x08FF; });
}

} // namespace

TEST(WorldScriptsLayout, RightToLeftBooksDrawEveryLineInReadingOrder)
{
    LUMENTRA_REQUIRE_CORPUS();
    struct Book {
        const char* epub;
        const char* file; // null: every chapter
    } books[] = { { "israelsailing.epub", "chapter1.xhtml" }, { "regime-anticancer-arabic.epub", nullptr } };
    for (const Book& book : books) {
        size_t checked = 0;
        for (const ChapterText& chapter : novelChapters(book.epub)) {
            // novelChapters keeps only the last part of each path, so a bare file name is compared
            // here.
            if (book.file && chapter.file != book.file) continue;
            SCOPED_TRACE(std::string(book.epub) + " " + chapter.file);
            for (const QVFrameRef& frame : frames(chapter.text, "CharterC")) {
                // Hyphen lines are left out, because the order is checked against the chapter's
                // own characters.
                for (const txt::LineRef& line : textLines(frame)) {
                    txt::Range r = line->stringRange();
                    std::u16string_view s
                        = std::u16string_view(chapter.text).substr(size_t(r.location), size_t(r.length));
                    // A line with no such character would add to the count without testing any
                    // reordering.
                    if (!hasRightToLeft(s)) continue;
                    ++checked;
                    std::vector<long> drawn = drawnClusters(*line);
                    // The whole paragraph goes to ICU, not just the line, because the
                    // bidirectional algorithm resolves direction over a paragraph and only then
                    // reorders each line. A line that starts with a Latin word can still belong to
                    // a right-to-left paragraph.
                    ASSERT_EQ(drawn, icuClusters(chapter.text, paragraphAround(chapter.text, r), r, drawn))
                        << fnd::toUtf8(s);
                }
            }
        }
        EXPECT_GT(checked, 100u) << book.epub;
    }
}

TEST(WorldScriptsLayout, MixedScriptsDrawNoMissingGlyph)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::vector<ChapterText> japanese = novelChapters("internallinks.epub");
    ASSERT_FALSE(japanese.empty());
    // Three paragraphs: Latin with Cyrillic, Hebrew with Arabic and digits, then Japanese followed
    // by all the others, so scripts change within a line as well as between lines.
    const std::u16string crafted
        = u"Chapter One. \u0413\u043B\u0430\u0432\u0430 \u043F\u0435\u0440\u0432\u0430\u044F: "
          u"\u00AB\u0412\u043E\u0439\u043D\u0430 \u0438 \u043C\u0438\u0440\u00BB.\n"
          u"\u05E4\u05E8\u05E7 \u05E8\u05D0\u05E9\u05D5\u05DF \u2014 \u0627\u0644\u0641\u0635\u0644 "
          u"\u0627\u0644\u0623\u0648\u0644 (1869).\n"
          u"\u7B2C\u4E00\u7AE0\u3002\u543E\u8F29\u306F\u732B\u3067\u3042\u308B\u3002\u540D\u524D\u306F"
          u"\u307E\u3060\u7121\u3044\u3002 \u30AB\u30BF\u30AB\u30CA and Latin, \u041A\u0438\u0440\u0438\u043B\u043B"
          u"\u0438\u0446\u0430, \u05E2\u05D1\u05E8\u05D9\u05EA, \u0627\u0644\u0639\u0631\u0628\u064A\u0629.\n";
    // None of these faces has to cover every script itself: each run carries its own font, and the
    // failure message names that one.
    for (const char* font : { "CharterC", "Georgia-BoldItalic", "Helvetica" }) {
        for (const std::u16string* text : { &japanese.front().text, &crafted }) {
            SCOPED_TRACE(std::string(font) + ": " + fnd::toUtf8(text->substr(0, 40)));
            size_t glyphs = 0;
            for (const QVFrameRef& frame : frames(*text, font)) {
                // Takes all the lines, unlike the test above, so the glyphs of hyphens are checked
                // too.
                for (const txt::LineRef& line : *QVFrameGetLines(frame)) {
                    for (const txt::GlyphRun& run : line->impl().runs) {
                        for (const txt::Glyph& g : run.glyphs) {
                            if (g.flags & txt::GlyphInvisible) continue; // a line's end, a control: not drawn
                            ++glyphs;
                            // Glyph 0 is the one a font draws for a character it lacks. The
                            // cluster is used as an index into the whole text, not into the line,
                            // to name the character in the message.
                            ASSERT_NE(g.id, 0u)
                                << "character " << fnd::format("U+%04X", unsigned((*text)[size_t(g.cluster)])) << " in "
                                << run.font->familyName();
                        }
                    }
                }
            }
            // Guards against passing with little or nothing drawn: a text of 200 characters needs
            // more than 100 visible glyphs. Half leaves room for characters that have no visible
            // glyph of their own, such as line ends.
            EXPECT_GT(glyphs, text->size() / 2);
        }
    }
}
