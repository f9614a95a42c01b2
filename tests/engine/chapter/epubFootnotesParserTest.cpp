#include "engine/chapter/epubFootnotesParser.h"

#include "ChapterTestSupport.h"

#include <gtest/gtest.h>

namespace lumentra {
namespace {

using Notes = std::map<std::string, std::u16string>;

Notes notesOf(const std::string& document)
{
    test::TempDir dir;
    test::writeFile(dir.file("notes.xml"), document);
    auto parser = epubFootnotesParser::create(dir.file("notes.xml"));
    EXPECT_TRUE(parser);
    return parser ? parser->footnotes() : Notes();
}

TEST(epubFootnotesParser, NotesOfAConvertedBookAreFoundById)
{
    // As the FB2 converter writes its notes file: one "div" per note.
    auto notes = notesOf("<html><body><div id=\"n1\"><p>1</p><p>First&nbsp;note.</p></div>\n"
                         "<div id=\"n2\"><p>Second &amp; last&mdash;AT&T.</p></div></body></html>");
    EXPECT_EQ(notes, (Notes { { "n1", u"1First\u00A0note." }, { "n2", u"Second & last\u2014AT&T." } }));
}

// The notes reader reads references as the chapter reader does; a name that nobody defines reads as nothing and
// never stops the notes that follow it.
TEST(epubFootnotesParser, ReferencesReadAsInChapters)
{
    auto notes = notesOf("<html><body><div id=\"n1\">a&unknownName;b &lt;c&gt; &#171;d&#187; e & f</div>"
                         "<div id=\"n2\" title=\"x&unknownName;y\">&hellip;&laquo;g&raquo;</div></body></html>");
    EXPECT_EQ(notes, (Notes { { "n1", u"ab <c> \u00ABd\u00BB e & f" }, { "n2", u"\u2026\u00ABg\u00BB" } }));
}

TEST(epubFootnotesParser, AnchorsOpenNotes)
{
    struct Row {
        const char* document;
        Notes notes;
    };
    const Row rows[] = {
        // An empty anchor's note runs until the next note starts.
        { "<r><a id=\"a\"/>one <b>bold</b> <a id=\"b\"/>two</r>", { { "a", u"one bold " }, { "b", u"two" } } },
        // An anchor with text is its own note.
        { "<r><a name=\"x\">[1]</a> after</r>", { { "x", u"[1]" } } },
        { "<r><a id=\"i\" name=\"n\">t</a></r>", { { "i", u"t" } } },
        // A later note with the same id replaces the earlier one.
        { "<r><div id=\"d\">old</div><div id=\"d\">new</div></r>", { { "d", u"new" } } },
        // A div without text goes on to the end of the first div that closes with text.
        { "<r><div id=\"d\"><div>inner</div> tail</div></r>", { { "d", u"inner" } } },
        { "<r><a href=\"#x\">link</a><span id=\"s\">no note</span></r>", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.document);
        EXPECT_EQ(notesOf(row.document), row.notes);
    }
}

TEST(epubFootnotesParser, AnErrorKeepsTheNotesStoredBeforeIt)
{
    auto notes = notesOf("<r><div id=\"a\">kept</div><div id=\"b\">lost<p></div><div id=\"c\">never</div></r>");
    EXPECT_EQ(notes, (Notes { { "a", u"kept" } }));
}

TEST(epubFootnotesParser, MissingFileHasNoNotes)
{
    EXPECT_FALSE(epubFootnotesParser::create(""));
    auto parser = epubFootnotesParser::create("/nonexistent/notes.xml");
    ASSERT_TRUE(parser);
    EXPECT_TRUE(parser->footnotes().empty());
    EXPECT_EQ(parser->footnotesFile(), "/nonexistent/notes.xml");
}

} // namespace
} // namespace lumentra
