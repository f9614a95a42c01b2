// Small books made for one behaviour each: entries sharing one file, a missing anchor, a file that does not
// parse, a page too low for one line, footnote texts, the page modes, the ends of the book and memory pressure.
#include <gtest/gtest.h>

#include "PagerTestSupport.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "text/AttributedString.h"

namespace lumentra {
namespace {

// Wraps a body fragment in a complete document. The body goes in unescaped, so the caller must
// pass well-formed markup; a chapter meant to fail parsing has to be written out in full instead.
std::string xhtml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
           "</head><body>"
        + body + "</body></html>";
}

// Filler long enough to force page breaks: each paragraph repeats the word forty times with a
// space after it, so paragraphs(30, "alpha") carries 30 * 40 * 6 = 7200 characters. The result
// starts with "<p>" whenever count is positive, and the float test relies on that when it cuts
// those three characters off.
std::string paragraphs(int count, const std::string& word)
{
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "<p>";
        for (int w = 0; w < 40; ++w) body += word + " ";
        body += "</p>";
    }
    return body;
}

// The order number serves as both id and playOrder, so each point of one table of contents needs
// its own number. Title and src are inserted unescaped.
std::string navPoint(int order, const std::string& title, const std::string& src)
{
    return "<navPoint id=\"n" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order)
        + "\"><navLabel><text>" + title + "</text></navLabel><content src=\"" + src + "\"/></navPoint>\n";
}

// A book of the given chapter files (path under OEBPS/text → body) and contents (title, src under OEBPS).
test::BookFiles bookWith(const std::vector<std::pair<std::string, std::string>>& chapters,
    const std::vector<std::pair<std::string, std::string>>& contents)
{
    // Starts from the sample book so that the files not touched here stay in place. Its two
    // chapters are taken out, and the package document and the table of contents are replaced
    // below, so that neither still refers to them.
    test::BookFiles files = test::sampleBookFiles();
    std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    files.erase("OEBPS/text/ch1.xhtml");
    files.erase("OEBPS/text/ch2.xhtml");
    int id = 0;
    // Manifest ids are numbered c1, c2 and so on in the order of the list, which keeps them apart
    // from each other and from "ncx". A file gets one item here, however many contents entries
    // point into it.
    for (const auto& [name, body] : chapters) {
        files["OEBPS/text/" + name] = body;
        manifest += "<item id=\"c" + std::to_string(++id) + "\" href=\"text/" + name
            + "\" media-type=\"application/xhtml+xml\"/>\n";
    }
    std::string nav;
    int order = 0;
    // Contents are numbered from 1 in list order. Several entries may name one file with different
    // anchors, which is how the tests build chapters that share a file.
    for (const auto& [title, src] : contents) nav += navPoint(++order, title, src);
    files["OEBPS/content.opf"] = test::opfWith("<dc:title>Fixture</dc:title>\n", manifest);
    files["OEBPS/toc.ncx"] = test::ncxWith(nav);
    return files;
}

class PagerLayoutTest : public test::PagerTest { };

TEST_F(PagerLayoutTest, EntriesOfOneFileShareOneParseAndGetTheirOwnSlices)
{
    // Three entries cut one file at its anchors a, b and c. The first slice gets thirty paragraphs
    // so that it runs over several pages, while the other two stay small.
    test::OpenedBook book = openFiles("shared.epub",
        bookWith({ { "all.xhtml",
                     xhtml("<h1 id=\"a\">First</h1>" + paragraphs(30, "alpha") + "<h1 id=\"b\">Second</h1>"
                         + paragraphs(2, "beta") + "<h1 id=\"c\">Third</h1>" + paragraphs(3, "gamma")) } },
            { { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#b" }, { "Third", "text/all.xhtml#c" } }));
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList& contents = pager->contents();
    ASSERT_EQ(contents.size(), 3u);
    ASSERT_TRUE(contents[1]->sharesFileWithOtherChapters());
    // The same parser pointer for the first and the last entry shows that the file was parsed once
    // and the result reused, not merely parsed twice with equal results.
    EXPECT_EQ(pager->xmlParserForChapter(*contents[0]), pager->xmlParserForChapter(*contents[2]));

    ASSERT_TRUE(paginate(pager));
    std::vector<DIZIdaChapterRef> chapters = pager->chapters();
    const char16_t* starts[] = { u"First", u"Second", u"Third" };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::u16string& text = chapters[i]->sourceText()->string();
        EXPECT_TRUE(fnd::hasPrefix(text, starts[i]));
        // The page sizes of a chapter must add up to the length of its own text. A character lost
        // or counted twice at a page break would shift each later offset, and so would a size
        // measured against the whole file.
        long sizes = 0;
        for (const DIZIdaPageRef& page : chapters[i]->pages()) sizes += page->sizeInFile();
        EXPECT_EQ(sizes, long(text.size()));
        // Each chapter's own anchor stands at its start, chapter-relative.
        EXPECT_EQ(chapters[i]->anchors().at(std::string(1, char('a' + i))), 0u);
        // The anchors of the neighbouring slices must not leak in: chapter 0 knows "a" but neither
        // "b" nor "c".
        EXPECT_EQ(chapters[i]->anchors().size(), 1u);
    }
    EXPECT_GT(chapters[0]->pagesCount(), 1);
    // The file is named here without its "text/" folder. The anchor picks the entry among the
    // three that share the file, and 0 means the move succeeded.
    EXPECT_EQ(pager->setFile("all.xhtml", "c"), 0);
    EXPECT_EQ(pager->currentChapter(), chapters[2]);
}

// A chapter in a shared file ends where the next entry's anchor stands. An anchor missing for the
// second entry therefore also breaks the first one, whose own anchor "a" exists.
TEST_F(PagerLayoutTest, AMissingAnchorNamesItAndNeverEscapesNavigation)
{
    test::OpenedBook book = openFiles("missing.epub",
        bookWith({ { "all.xhtml", xhtml("<h1 id=\"a\">First</h1><p>one</p><h1 id=\"b\">Second</h1><p>two</p>") } },
            { { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#nowhere" } }));
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList& contents = pager->contents();
    ASSERT_EQ(contents.size(), 2u);
    try {
        // Calling parseChapter directly lets the exception out, with the missing anchor's name in
        // its text. The navigation calls further down meet the same failure but turn it into a
        // return code.
        pager->parseChapter(contents[0]);
        FAIL() << "no failure for the missing finish anchor";
    } catch (const InvalidBookException& e) {
        EXPECT_EQ(e.messageKey(), InvalidBookKey::TocAnchorMissing);
        EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos) << e.what();
    }
    test::PagerRecorder recorder;
    // Code 1 reports that the chapter could not be made. No chapter becomes current, which is why
    // nextPage below answers 5, the code for having nothing to move from.
    EXPECT_EQ(pager->setChapterWithDescription(contents[1], 0, false), 1);
    EXPECT_EQ(pager->currentChapter(), nullptr);
    // Anchor "a" is present, yet the move fails as well, because the slice that starts there has
    // no end.
    EXPECT_EQ(pager->setFile("all.xhtml", "a"), 1);
    EXPECT_EQ(pager->nextPage(), 5);
}

// The first chapter sits in a file of its own and can be shown without trouble. The bad anchor is
// met only when the remaining chapters are loaded, so the failure has to arrive as a notification
// and not as the result of the navigation call.
TEST_F(PagerLayoutTest, TheLoaderReportsAMissingAnchorAsACriticalError)
{
    test::OpenedBook book = openFiles("missing-loader.epub",
        bookWith({ { "one.xhtml", xhtml("<p>plain</p>") },
                     { "all.xhtml", xhtml("<h1 id=\"a\">First</h1><p>one</p><h1 id=\"b\">Second</h1><p>two</p>") } },
            { { "One", "text/one.xhtml" }, { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#nowhere" } }));
    epubPagerRef pager = makePager(book);
    // The recorder has to exist before the first chapter is shown, or notifications sent early in
    // the loading could be missed.
    test::PagerRecorder recorder;
    ASSERT_EQ(pager->setChapterWithDescription(pager->contents().front(), 0, false), 0);
    ASSERT_TRUE(recorder.waitForEnd());
    // The end notification alone does not prove that the loader's work has finished. Waiting for
    // it to go idle, for at most 60 seconds, lets the state below be read once it has settled.
    ASSERT_TRUE(pager->loaderTracker()->waitUntilIdle(std::chrono::seconds(60)));
    std::vector<test::PagerEvent> events = recorder.events();
    EXPECT_EQ(events.back().name, PagerNotification::CriticalError);
    EXPECT_TRUE(pager->aborted());
    EXPECT_FALSE(pager->loadingComplete());
    // The total stays 0 although one chapter is already laid out: a partial count is not given out
    // as the size of the book.
    EXPECT_EQ(pager->totalPagesInBook(), 0);
    // The reader stays where it was.
    EXPECT_EQ(pager->getCurrentPage()->chapter()->chapterNumber(), pager->contents().front()->readOrder());
}

// Unlike a missing anchor, a file that does not parse makes parseChapter return a chapter instead
// of throwing. The caller gets something to show, while the pager is marked as aborted and sends a
// single critical error.
TEST_F(PagerLayoutTest, AFileThatDoesNotParseGivesTheErrorChapterAndStopsThePager)
{
    test::OpenedBook book = openFiles("broken.epub",
        bookWith({ { "one.xhtml", xhtml("<p>fine</p>") }, { "two.xhtml", "<html><body><p>never closed" } },
            { { "One", "text/one.xhtml" }, { "Two", "text/two.xhtml" } }));
    // The last argument turns on double page mode. That is why the short error chapter is expected
    // to have two pages below.
    epubPagerRef pager = makePager(book, 280, 395, true);
    test::PagerRecorder recorder;
    DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[1]);
    ASSERT_NE(chapter, nullptr);
    ASSERT_EQ(chapter->pagesCount(), 2);
    // The error text is not part of the book's file, so its page takes up no characters there,
    // though it has one frame to draw.
    EXPECT_EQ(chapter->pages()[0]->sizeInFile(), 0);
    ASSERT_NE(chapter->pages()[0]->frames(), nullptr);
    EXPECT_EQ(chapter->pages()[0]->frames()->size(), 1u);
    EXPECT_TRUE(pager->aborted());
    std::vector<test::PagerEvent> events = recorder.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, PagerNotification::CriticalError);
}

// Each page must take at least one character even when its height leaves no room for a line. A
// page that took none would leave the next one starting at the same place, and layout would never
// reach the end of the chapter.
TEST_F(PagerLayoutTest, APageTooLowForOneLineStillMovesThroughTheChapter)
{
    test::OpenedBook book = openFiles(
        "low.epub", bookWith({ { "one.xhtml", xhtml(paragraphs(2, "word")) } }, { { "One", "text/one.xhtml" } }));
    for (double height : { 4.0, 12.0 }) {
        SCOPED_TRACE(height);
        epubPagerRef pager = makePager(book, 280, height);
        DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[0]);
        ASSERT_NE(chapter, nullptr);
        long sizes = 0;
        for (const DIZIdaPageRef& page : chapter->pages()) {
            EXPECT_GT(page->sizeInFile(), 0);
            sizes += page->sizeInFile();
        }
        // Forcing text onto pages that are too low must not skip or repeat any: the sizes still
        // cover the whole chapter.
        EXPECT_EQ(sizes, chapter->sourceText()->length());
    }
}

// In double page mode a chapter fills whole spreads. One page of text is followed by an empty
// page, so two short chapters give 2 pages in single mode and 4 in double mode.
TEST_F(PagerLayoutTest, AShortChapterIsOnePageOrTwoInDoublePageMode)
{
    test::OpenedBook book = openFiles("short.epub",
        bookWith({ { "one.xhtml", xhtml("<p>Short.</p>") }, { "two.xhtml", xhtml("<p>Also short.</p>") } },
            { { "One", "text/one.xhtml" }, { "Two", "text/two.xhtml" } }));
    epubPagerRef single = makePager(book);
    ASSERT_TRUE(paginate(single));
    EXPECT_EQ(single->chapters()[0]->pagesCount(), 1);
    EXPECT_EQ(single->totalPagesInBook(), 2);
    epubPagerRef twin = makePager(book, 280, 395, true);
    ASSERT_TRUE(paginate(twin));
    DIZIdaChapterRef chapter = twin->chapters()[0];
    ASSERT_EQ(chapter->pagesCount(), 2);
    // The added page holds no text, so it leaves the sum of sizes unchanged, but it still gets a
    // number in the chapter and counts in the book's total.
    EXPECT_EQ(chapter->pages()[1]->sizeInFile(), 0);
    EXPECT_EQ(chapter->pages()[1]->pageNumberInChapter(), 1);
    EXPECT_EQ(twin->totalPagesInBook(), 4);
    // Page numbers in the book start at 1 and those in a chapter at 0. The first chapter takes
    // pages 1 and 2, empty page included, so the second opens on 3.
    EXPECT_EQ(twin->chapters()[1]->pages()[0]->pageNumberInBook(), 3);
}

// The return codes tell the cases apart: 0 for a move made, 3 at the start of the book, 4 at its
// end and 5 when there is nothing to move or the numbers are not ready.
TEST_F(PagerLayoutTest, NavigationAtTheEndsAndByOffset)
{
    test::OpenedBook book = openFiles("ends.epub",
        bookWith({ { "one.xhtml", xhtml(paragraphs(12, "first")) }, { "two.xhtml", xhtml(paragraphs(12, "second")) } },
            { { "One", "text/one.xhtml" }, { "Two", "text/two.xhtml" } }));
    epubPagerRef pager = makePager(book);
    // Nothing to move before a chapter is shown, and no numbers or slider before loading completes.
    EXPECT_EQ(pager->nextPage(), 5);
    EXPECT_EQ(pager->previousPage(), 5);
    EXPECT_EQ(pager->setProgress(1, true), 5);
    EXPECT_EQ(pager->currentPageInBook(), 0);

    const epubPager::ContentsList& contents = pager->contents();
    ASSERT_EQ(pager->setChapterWithDescription(contents[0], 0, false), 0);
    // Offsets count from 0, so the size of the first page is also the offset of the second page's
    // first character. If the first page held 500 characters, they would be 0 to 499, and offset
    // 500 must open page 1.
    const long firstSize = pager->getCurrentPage()->sizeInFile();
    ASSERT_EQ(pager->setChapterWithDescription(contents[0], firstSize, false), 0);
    EXPECT_EQ(pager->getCurrentPage()->pageNumberInChapter(), 1);
    EXPECT_EQ(pager->previousPage(), 0);
    // At the first page of the book the call reports 3 and leaves the position alone, as the next
    // check confirms.
    EXPECT_EQ(pager->previousPage(), 3);
    EXPECT_EQ(pager->getCurrentPage()->pageNumberInChapter(), 0);
    EXPECT_EQ(pager->getPreviousPage(), nullptr);

    // Past the end of the chapter: its last page.
    ASSERT_EQ(pager->setChapterWithDescription(contents[1], 1 << 30, false), 0);
    // The requested offset, 1 << 30, lies far beyond the text. It is limited to the chapter's last
    // page rather than refused or carried into another chapter.
    DIZIdaChapterRef last = pager->currentChapter();
    EXPECT_EQ(pager->getCurrentPage(), last->pages().back());
    EXPECT_EQ(pager->nextPage(), 4);
    EXPECT_EQ(pager->getCurrentPage(), last->pages().back());
    // Looking two pages ahead at the end of the book gives null, and the lookup must not move the
    // current page, which is why that page is checked again afterwards.
    EXPECT_EQ(pager->getNextNextPage(), nullptr);
    EXPECT_EQ(pager->getCurrentPage(), last->pages().back());
}

TEST_F(PagerLayoutTest, PurgedChaptersComeBackWithTheSameFrames)
{
    test::OpenedBook book = openFiles("purge.epub",
        bookWith({ { "one.xhtml", xhtml(paragraphs(8, "first")) }, { "two.xhtml", xhtml(paragraphs(8, "second")) },
                     { "three.xhtml", xhtml(paragraphs(8, "third")) } },
            { { "One", "text/one.xhtml" }, { "Two", "text/two.xhtml" }, { "Three", "text/three.xhtml" } }));
    epubPagerRef pager = makePager(book);
    ASSERT_TRUE(paginate(pager));
    // Lists the text range of each frame in page order, as a fingerprint of the layout. It
    // dereferences the frames of each page, so it may be called only while the chapter's frames
    // are loaded.
    auto ranges = [](const DIZIdaChapter& chapter) {
        std::vector<txt::Range> out;
        for (const DIZIdaPageRef& page : chapter.pages())
            for (const QVFrameRef& frame : *page->frames()) out.push_back(QVFrameGetStringRange(frame));
        return out;
    };
    std::vector<DIZIdaChapterRef> chapters = pager->chapters();
    // Taken before the purge, because afterwards this chapter has no frames left to compare with.
    const std::vector<txt::Range> before = ranges(*chapters[2]);

    // Going back to the first chapter decides what the purge may drop: the current chapter and the
    // one after it are kept, which leaves the third as the one to lose its frames.
    ASSERT_EQ(pager->setChapterWithDescription(pager->contents()[0], 0, false), 0);
    // This shared reference stands for a view that is still drawing the page. It keeps the frames
    // alive after the chapter has let go of its own reference.
    DIZIdaPage::FramesRef drawn = chapters[2]->pages()[0]->frames();
    pager->setMemoryWarning(true);
    pager->purgeUnused();
    pager->purgeCachedXmlParsers();
    EXPECT_TRUE(chapters[0]->framesLoaded());
    EXPECT_TRUE(chapters[1]->framesLoaded()); // the next chapter stays
    EXPECT_FALSE(chapters[2]->framesLoaded());
    EXPECT_EQ(QVFrameGetStringRange(drawn->front()), before.front()); // a drawer keeps its frames

    // Walk into the purged chapter: it is laid out again, the same.
    while (pager->currentChapter() != chapters[2]) ASSERT_EQ(pager->nextPage(), 0);
    EXPECT_TRUE(chapters[2]->framesLoaded());
    // Equal ranges mean that page breaks and offsets are the same after the second layout, so page
    // numbers and reading positions taken before the purge still hold.
    EXPECT_EQ(ranges(*chapters[2]), before);
    // Left behind with the warning on: the chapter before the one left.
    EXPECT_FALSE(chapters[0]->framesLoaded());
}

// A mark that runs from one page onto the next is not taken, and no later mark of the chapter either.
TEST_F(PagerLayoutTest, AFootnoteMarkOverAPageBreakStopsTheTaking)
{
    // The link text is 400 * 7 = 2800 characters long, meant to be more than one page can hold, so
    // the mark has to cross a page break.
    std::string longLink = "<a href=\"notes.xhtml#n1\">";
    for (int w = 0; w < 400; ++w) longLink += "linked ";
    longLink += "</a>";
    const std::string later = "<p>Later<a href=\"notes.xhtml#n2\">2</a>.</p>";
    const std::string notes = xhtml("<div id=\"n1\">One.</div><div id=\"n2\">Two.</div>");
    // In both cases a mark comes first and another comes last. They differ in what lies between:
    // the overlong link in one, plain paragraphs in the other. The second case shows that distance
    // alone does not lose the later mark.
    const struct {
        const char* name;
        std::string body;
        bool laterTaken;
    } cases[] = {
        { "straddling", "<p>Start<a href=\"notes.xhtml#n0\">0</a> " + longLink + "</p>" + later, false },
        { "plain", "<p>Start<a href=\"notes.xhtml#n0\">0</a></p>" + paragraphs(10, "text") + later, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OpenedBook book = openFiles(std::string(c.name) + ".epub",
            bookWith({ { "one.xhtml", xhtml(c.body) }, { "notes.xhtml", notes } },
                { { "One", "text/one.xhtml" }, { "Notes", "text/notes.xhtml" } }));
        epubPagerRef pager = makePager(book);
        DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[0]);
        ASSERT_GT(chapter->pagesCount(), 1);
        // The link goes to "n0", which the notes file does not contain. The mark is recorded all
        // the same, since collecting marks does not depend on finding the note.
        EXPECT_EQ(chapter->pages()[0]->footnotes().size(), 1u); // the mark before the long one
        size_t laterMarks = 0;
        // Counting starts at page 1 because page 0 was checked above. The later mark may land on
        // any of the following pages, so they are added up.
        for (int k = 1; k < chapter->pagesCount(); ++k) laterMarks += chapter->pages()[size_t(k)]->footnotes().size();
        EXPECT_EQ(laterMarks, c.laterTaken ? 1u : 0u);
    }
}

TEST_F(PagerLayoutTest, FootnoteMarksOfASharedFileAreTakenInsideTheSliceOnly)
{
    // "First1\nalpha\nSecond\nbeta3\n": the marks stand at 5 ("1"), 13 ("Second", the second slice's first
    // character) and 24 ("3").
    test::OpenedBook book = openFiles("shared-notes.epub",
        bookWith({ { "all.xhtml",
                       xhtml("<h1 id=\"a\">First<a href=\"notes.xhtml#n1\">1</a></h1><p>alpha</p>"
                             "<h1 id=\"b\"><a href=\"notes.xhtml#n2\">Second</a></h1>"
                             "<p>beta<a href=\"notes.xhtml#n3\">3</a></p>") },
                     { "notes.xhtml", xhtml("<div id=\"n1\">One.</div>") } },
            { { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#b" }, { "Notes", "text/notes.xhtml" } }));
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList& contents = pager->contents();
    ASSERT_EQ(contents.size(), 3u);
    // The parser holds the text of the whole file, so ranges taken from it are file positions
    // until a slice's start is subtracted.
    std::shared_ptr<epubXMLParser> parser = pager->xmlParserForChapter(*contents[1]);
    ASSERT_TRUE(parser && parser->text());
    ASSERT_EQ(*parser->text(), u"First1\nalpha\nSecond\nbeta3\n");

    // The first slice ends at the second entry's anchor. The second has no later entry in this
    // file and runs to its end: the text has 26 characters, so from 13 there are 13 left.
    const txt::Range first = pager->rangeInFileOfChapter(*contents[0], *parser);
    const txt::Range second = pager->rangeInFileOfChapter(*contents[1], *parser);
    EXPECT_EQ(first, txt::Range(0, 13));
    EXPECT_EQ(second, txt::Range(13, 13));
    // Mark ranges come back relative to the slice. The one at 5 keeps its number because the first
    // slice starts at 0, while the one at 24 in the second slice becomes 24 - 13 = 11.
    EXPECT_EQ(pager->footnotesRangesForChapter(*contents[0], *parser, first), (std::vector<txt::Range> { { 5, 1 } }));
    // A mark at the slice's first character is not taken.
    EXPECT_EQ(pager->footnotesRangesForChapter(*contents[1], *parser, second), (std::vector<txt::Range> { { 11, 1 } }));

    DIZIdaChapterRef chapter = pager->parseChapter(contents[1]);
    ASSERT_EQ(chapter->pagesCount(), 1);
    // The finished page carries the same relative range together with the link as the chapter
    // wrote it, even though the notes file has no "n3".
    EXPECT_EQ(chapter->pages()[0]->footnotes(), (DIZIdaPage::Footnotes { { { 11, 1 }, "notes.xhtml#n3" } }));
}

TEST_F(PagerLayoutTest, FootnoteTextsStayInsideTheBook)
{
    test::BookFiles files = bookWith(
        { { "one.xhtml", xhtml("<p>See<a href=\"notes.xhtml#n1\">1</a> and <a href=\"notes.xhtml#n2\">2</a>.</p>") },
            { "notes.xhtml", xhtml("<div id=\"n1\">The first note.</div><div id=\"n2\">[2]</div>") } },
        { { "One", "text/one.xhtml" }, { "Notes", "text/notes.xhtml" } });
    files["outside.xhtml"] = xhtml("<div id=\"x\">Outside the text folder but in the book.</div>");
    test::OpenedBook book = openFiles("notes.epub", files);
    test::writeFile(fnd::deletingLastPathComponent(book.book->bookFolder()) + "/secret.xhtml",
        xhtml("<div id=\"s\">Not the book's.</div>"));
    epubPagerRef pager = makePager(book);
    const epubContentsElement& entry = *pager->contents()[0];
    // A link is resolved from the folder of the entry's own file, and the result is the text of
    // the element with that id, without a line break at its end.
    EXPECT_EQ(pager->textForFootmark("notes.xhtml#n1", entry), std::optional<std::u16string>(u"The first note."));
    // The note's whole text is "[2]", a repeat of the mark with nothing to read, so it counts as
    // having no text.
    EXPECT_EQ(pager->textForFootmark("notes.xhtml#n2", entry), std::nullopt);
    // Links that do not lead to one element give nullopt instead of an exception: here an unknown
    // id, then no anchor at all, then two anchors.
    EXPECT_EQ(pager->textForFootmark("notes.xhtml#n3", entry), std::nullopt);
    EXPECT_EQ(pager->textForFootmark("notes.xhtml", entry), std::nullopt);
    EXPECT_EQ(pager->textForFootmark("notes.xhtml#n1#n2", entry), std::nullopt);
    // The chapter lies in OEBPS/text, so two steps up reach the top folder of the book. Leaving
    // the chapter's folder is allowed as long as the target stays within the book.
    EXPECT_TRUE(pager->textForFootmark("../../outside.xhtml#x", entry).has_value());
    EXPECT_EQ(pager->textForFootmark("../../../../secret.xhtml#s", entry), std::nullopt);

    // The page holding the marks maps them to their links, chapter-relative.
    DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[0]);
    const DIZIdaPage::Footnotes& footnotes = chapter->pages()[0]->footnotes();
    // Both marks are listed, also the second, whose note gave no text above.
    ASSERT_EQ(footnotes.size(), 2u);
    // "See" fills positions 0 to 2, so the first mark is the single character at 3.
    EXPECT_EQ(footnotes.begin()->first, txt::Range(3, 1));
    EXPECT_TRUE(fnd::hasSuffix(footnotes.begin()->second, "notes.xhtml#n1"));
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

// The signature and header of a PNG of the given size: all that picture sizes are read from.
std::string pngHeader(uint32_t width, uint32_t height)
{
    // The length is passed explicitly because the literal contains zero bytes, at which a plain C
    // string would end: 8 bytes of signature, 4 of chunk length and 4 of chunk name make 16.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores its numbers with the highest byte first, hence the shift from 24 down to 0. A
    // width of 300 becomes 00 00 01 2c.
    for (uint32_t v : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xff);
    bytes += std::string("\x08\x06\0\0\0", 5);
    return bytes;
}

// Same frame as xhtml() with a style sheet added to the head. The css and the body are both
// inserted unescaped.
std::string styled(const std::string& css, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
           "<style type=\"text/css\">"
        + css + "</style></head><body>" + body + "</body></html>";
}

class PagerPicturesTest : public test::PagerTest {
protected:
    // Takes a complete document, not a body fragment, so that a test can bring its own style
    // sheet. The pictures lie beside the text folder, and chapters reach them as "../images/...".
    test::OpenedBook bookOf(const std::string& name, const std::string& chapter)
    {
        test::BookFiles files = bookWith({ { "one.xhtml", chapter } }, { { "One", "text/one.xhtml" } });
        files["OEBPS/images/tall.png"] = pngHeader(200, 300);
        files["OEBPS/images/huge.png"] = pngHeader(200, 900);
        files["OEBPS/images/small.png"] = pngHeader(100, 100);
        return openFiles(name, files);
    }
};

// The expected pages are the 900 high picture alone, then the paragraph, then the 300 high
// picture. Moving a picture on when it does not fit needs the exception for an empty page:
// otherwise one taller than the page would be put off forever.
TEST_F(PagerPicturesTest, APictureThatDoesNotFitStartsTheNextPageUnlessThePageIsEmpty)
{
    test::OpenedBook book = bookOf("tall.epub",
        xhtml("<p><img src=\"../images/huge.png\"/></p>" + paragraphs(1, "word")
            + "<p><img src=\"../images/tall.png\"/></p><p>after</p>"));
    epubPagerRef pager = makePager(book);
    DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[0]);
    ASSERT_GE(chapter->pagesCount(), 3);
    // Too tall for any page, it still takes the first one, alone.
    ASSERT_EQ(chapter->pages()[0]->images().size(), 1u);
    EXPECT_EQ(chapter->pages()[0]->images()[0]->drawPosition(), 0.f);
    // The second picture did not fit below the paragraph: it opens the next page.
    const DIZIdaPageRef& text = chapter->pages()[1];
    EXPECT_TRUE(text->images().empty());
    ASSERT_FALSE(text->frames()->empty());
    const DIZIdaPageRef& picture = chapter->pages()[2];
    ASSERT_EQ(picture->images().size(), 1u);
    const std::u16string& s = chapter->sourceText()->string();
    // A picture takes up one character of the chapter's text, U+FFFD, and textPosition points at
    // it.
    EXPECT_EQ(s[picture->images()[0]->textPosition()], u'\uFFFD');
    // The page's range starts exactly at the picture's character. The break falls directly before
    // it, with no text from the paragraph carried over.
    EXPECT_EQ(picture->rangeInChapter().location, long(picture->images()[0]->textPosition()));
}

TEST_F(PagerPicturesTest, TextRunsBesideALeftFloatThenUsesTheFullWidth)
{
    // The picture and the first words must share one paragraph for the text to run beside the
    // float. The filler therefore loses its opening "<p>" and continues the one that holds the
    // picture.
    test::OpenedBook book = bookOf("float.epub",
        styled("img { float: left; }",
            "<p><img src=\"../images/small.png\"/>" + paragraphs(1, "word").substr(3) + paragraphs(2, "more")));
    epubPagerRef pager = makePager(book);
    DIZIdaChapterRef chapter = pager->parseChapter(pager->contents()[0]);
    const DIZIdaPageRef& page = chapter->pages()[0];
    ASSERT_EQ(page->images().size(), 1u);
    EXPECT_EQ(page->images()[0]->floating(), 1);
    const DIZIdaPage::FramesRef frames = page->frames();
    // Text beside the float and text under it need areas of different width, so the page has at
    // least two frames, the first beside the picture and the last below it.
    ASSERT_GE(frames->size(), 2u);
    const gfx::Rect beside = QVFrameGetPath(frames->at(0))->boundingBox();
    const gfx::Rect below = QVFrameGetPath(frames->back())->boundingBox();
    EXPECT_GE(beside.x(), 100);
    // The page is 280 wide and the picture 100, which leaves at most 180 for the lines beside it.
    EXPECT_LE(beside.width(), 180);
    EXPECT_EQ(below.x(), 0);
    EXPECT_EQ(below.width(), 280);
    // The y axis points up, so the lower frame has the smaller values: its top edge may not rise
    // above the bottom edge of the frame beside the picture. The 1 allows for rounding.
    EXPECT_LE(below.maxY(), beside.minY() + 1);
}

TEST_F(PagerPicturesTest, PicturesOfASharedFileStandAtChapterPositions)
{
    test::BookFiles files
        = bookWith({ { "all.xhtml",
                       xhtml("<h1 id=\"a\">First</h1>" + paragraphs(2, "alpha") + "<h1 id=\"b\">Second</h1>"
                           + paragraphs(1, "beta") + "<p><img src=\"../images/small.png\"/></p><p>after</p>") } },
            { { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#b" } });
    files["OEBPS/images/small.png"] = pngHeader(100, 100);
    test::OpenedBook book = openFiles("shared-pictures.epub", files);
    epubPagerRef pager = makePager(book);
    DIZIdaChapterRef second = pager->parseChapter(pager->contents()[1]);
    const std::u16string& s = second->sourceText()->string();
    long sizes = 0;
    size_t pictures = 0;
    for (const DIZIdaPageRef& page : second->pages()) {
        sizes += page->sizeInFile();
        for (const auto& image : page->images()) {
            ++pictures;
            // Checked before the text is indexed. A position still counted from the start of the
            // file would include the first chapter's 480 or so characters and fall outside this
            // much shorter text.
            ASSERT_LT(image->textPosition(), s.size());
            EXPECT_EQ(s[image->textPosition()], u'\uFFFD');
        }
    }
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(sizes, long(s.size()));
    // The first chapter holds no picture of the second.
    DIZIdaChapterRef first = pager->parseChapter(pager->contents()[0]);
    for (const DIZIdaPageRef& page : first->pages()) EXPECT_TRUE(page->images().empty());
}

// A chapter that gives its frames up while it is laid out (the loader's, past its budget) has the pages of one laid
// out with them: sizes, pictures, footnote marks and anchors, only without frames.
TEST_F(PagerPicturesTest, AChapterLaidOutWithoutFramesHasTheSamePages)
{
    test::BookFiles files = bookWith(
        { { "all.xhtml",
              xhtml("<h1 id=\"a\">First</h1>" + paragraphs(1, "alpha") + "<h1 id=\"b\">Second</h1>"
                  + paragraphs(3, "beta") + "<p>See<a href=\"notes.xhtml#n1\">1</a>.</p>"
                  + "<p><img src=\"../images/small.png\"/></p><p id=\"c\">after</p>" + paragraphs(2, "gamma")) },
            { "notes.xhtml", xhtml("<div id=\"n1\">One.</div>") } },
        { { "First", "text/all.xhtml#a" }, { "Second", "text/all.xhtml#b" }, { "Notes", "text/notes.xhtml" } });
    files["OEBPS/images/small.png"] = pngHeader(100, 100);
    test::OpenedBook book = openFiles("dropped.epub", files);
    epubPagerRef pager = makePager(book);
    // The second entry is used because its slice starts inside the file, so a position not
    // converted to the chapter would show up in either layout.
    const epubPager::EntryRef& entry = pager->contents()[1];
    const DIZIdaChapterRef kept = pager->parseChapter(entry);
    // Starts at -1, which no text length can be, so a callback that was never called is noticed.
    long asked = -1;
    // The callback is told how many characters the chapter has and decides whether its frames are
    // kept. Returning false refuses them, while the layout still runs to the end.
    const DIZIdaChapterRef dropped = pager->parseChapter(entry, [&](long characters) {
        asked = characters;
        return false;
    });
    EXPECT_EQ(asked, kept->sourceText()->length());
    EXPECT_TRUE(kept->framesLoaded());
    EXPECT_FALSE(dropped->framesLoaded());
    ASSERT_GT(kept->pagesCount(), 1);
    ASSERT_EQ(dropped->pagesCount(), kept->pagesCount());
    size_t pictures = 0, marks = 0;
    for (int k = 0; k < kept->pagesCount(); ++k) {
        const DIZIdaPage& a = *kept->pages()[size_t(k)];
        const DIZIdaPage& b = *dropped->pages()[size_t(k)];
        SCOPED_TRACE(k);
        // Null, not an empty list, marks frames that were given up, and the page sizes remain
        // valid without them.
        EXPECT_EQ(b.frames(), nullptr);
        EXPECT_EQ(b.sizeInFile(), a.sizeInFile());
        EXPECT_EQ(b.footnotes(), a.footnotes());
        ASSERT_EQ(b.images().size(), a.images().size());
        for (size_t i = 0; i < a.images().size(); ++i) {
            EXPECT_EQ(b.images()[i]->textPosition(), a.images()[i]->textPosition());
            EXPECT_EQ(b.images()[i]->drawPosition(), a.images()[i]->drawPosition());
        }
        pictures += a.images().size();
        marks += a.footnotes().size();
    }
    // Makes sure the comparison had something to compare: two layouts that had both lost the
    // picture or the mark would also have agreed.
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(marks, 1u);
    EXPECT_EQ(dropped->anchors(), kept->anchors());
    EXPECT_EQ(dropped->sourceText()->string(), kept->sourceText()->string());
}

} // namespace
} // namespace lumentra
