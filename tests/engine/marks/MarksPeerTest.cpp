// "marks.plist" against Debian's /usr/bin/python3 plistlib: marks made on pages framed from a real chapter are
// read with the stored keys and types, and a file that plistlib wrote, with records of every kind of damage,
// loads and keeps what it could not use.
#include <filesystem>

#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/epub/epubBookCache.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"
#include "foundation/AppHome.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "platform/foundation/PythonPeer.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {
namespace {

namespace fs = std::filesystem;

// Two digits per byte, in the form Python's bytes.hex() prints. The loop variable must be
// unsigned: where char is signed, a UTF-8 byte such as 0xd0 would be negative and print as
// ffffffd0.
std::string hexOf(const std::string& bytes)
{
    std::string hex;
    for (unsigned char c : bytes) hex += fnd::format("%02x", c);
    return hex;
}

// Frames of a phone's 280 × 395 page cut one after another, one page each, as the render tool cuts them.
DIZIdaChapterRef framedChapter(const epubBookCache& cache, const std::shared_ptr<epubContentsElement>& entry)
{
    // A null result stands for any failure here, whether of the parser or of a frame, and the
    // callers assert on it.
    auto parser
        = epubXMLParser::create(*entry->fileName(), { 280, 395 }, 16, ChapterStyling::shared(), cache.bookPath());
    if (!parser || !parser->attributedText()) return nullptr;
    std::shared_ptr<const txt::AttributedString> text = parser->attributedText();
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(text, {});
    gfx::PathRef area = gfx::Path::createWithRect({ 0, 0, 280, 395 });
    DIZIdaChapter::Pages pages;
    // Each frame starts where the last one ended. The length 0 in the range sets no end, so a
    // frame takes as much text as fits. The loop advances by the frame's string range, so a frame
    // has to take at least one character for it to finish.
    for (long location = 0; location < text->length();) {
        QVFrameRef frame = QVFramesetterCreateFrame(framesetter, { location, 0 }, area, nullptr);
        // A second attempt through the extended call when the plain one yields no frame; if this
        // fails as well, the whole chapter is given up.
        if (!frame)
            frame = QVFramesetterCreateFrameExt(framesetter, { location, 0 }, area, nullptr, 395, QVOverrun::Forbidden);
        if (!frame) return nullptr;
        const txt::Range range = QVFrameGetStringRange(frame);
        pages.push_back(std::make_shared<DIZIdaPage>(DIZIdaPage::Frames { frame }, range.length));
        location = range.end();
    }
    auto chapter = DIZIdaChapter::initWithChapterNumber(entry->readOrder(), "", std::move(pages), text);
    // Ties the chapter to its contents entry, whose readOrder the saved records are checked
    // against.
    chapter->setInfo(entry);
    return chapter;
}

// The pages each mark shows on, as "page: type@location …" lines.
std::string marksByPage(const epubNotesManager& notes, const DIZIdaChapter& chapter)
{
    // A page without marks gets no line. A bookmark at 0 on the first page gives "0: 1@0", where
    // the 1 after the colon is the mark's type.
    std::string out;
    for (int i = 0; i < chapter.pagesCount(); ++i) {
        epubNotesManager::Marks marks = notes.marksForPage(*chapter.getPageWithNumber(i));
        if (marks.empty()) continue;
        out += std::to_string(i) + ":";
        for (const auto& mark : marks) out += fnd::format(" %d@%zu", mark->type(), mark->location());
        out += "\n";
    }
    return out;
}

TEST_F(MarksTest, MarksOnARealChapterAreReadByPlistlibAndComeBackOnTheirPages)
{
    LUMENTRA_REQUIRE_CORPUS();
    fnd::setDeviceProfile(fnd::DeviceProfile::phone());
    epubPPIConvertor::prepare();
    const std::string name = "moby-dick-epub2.epub";
    // The book is opened by its bare file name, so the copy has to be in the caches folder before
    // initWithFilePath is called.
    fs::copy_file(corpusDir() + "/epub/" + name, fnd::AppHome::cachesPath() + "/" + name);
    auto book = EMBook::initWithFilePath(name);
    auto cache = std::make_shared<epubBookCache>(book);
    cache->load();
    ASSERT_TRUE(cache->notes());
    ASSERT_GT(cache->contents().size(), 6u);
    std::shared_ptr<epubContentsElement> entry = cache->contents()[5];
    DIZIdaChapterRef chapter = framedChapter(*cache, entry);
    ASSERT_TRUE(chapter);
    // The marks touch pages 0 to 2, and the pages after them must show none.
    ASSERT_GE(chapter->pagesCount(), 4);

    const long second = chapter->getPageWithNumber(1)->rangeInChapter().location;
    const txt::Range third = chapter->getPageWithNumber(2)->rangeInChapter();
    // The first bookmark sits on the first character of page 1, so it must not show on page 0. The
    // note starts 40 characters before page 2 and is 80 long, half on each side, so it shows on
    // both pages. The last bookmark comes earliest in the text, which tells the order of adding
    // from the order of location. The dates include a negative one and a fraction that is exact in
    // binary.
    std::shared_ptr<epubMark> marks[] = {
        epubBookmark::initWithChapter(*chapter, size_t(second), fnd::Date { 0 }),
        epubLocalNote::initWithChapter(*chapter, { third.location - 40, 80 }, fnd::Date { 812345678.25 },
            "Ishmael — «заметка»", gfx::Color(0.2, 0.4, 0.6, 0.8)),
        epubBookmark::initWithChapter(*chapter, 0, fnd::Date { -1 }),
    };
    for (const auto& mark : marks) cache->notes()->addMark(mark);
    ASSERT_TRUE(cache->notes()->saveMarks());

    // The script compares with "type(x) is int" because isinstance would also accept a bool. Style
    // ranges count UTF-16 units while a Python string counts code points, so the length is taken
    // from the UTF-16 bytes halved; a character outside the basic plane counts as two. The colour
    // bytes are themselves a property list and are loaded a second time. Texts are printed as hex,
    // so their spaces and line breaks cannot disturb the splitting below.
    std::string script = R"(
import plistlib, re
with open()"
        + fnd::format("'%s'", (book->bookFolder() + "/marks.plist").c_str()) + R"(, 'rb') as f:
    marks = plistlib.load(f)
assert isinstance(marks, list), type(marks)
for m in marks:
    keys = {'chapter', 'type', 'location', 'date', 'enclousingText'}
    if m['type'] == 2: keys |= {'description', 'lenght', 'color'}
    assert set(m) == keys, sorted(m)
    for k in ('chapter', 'type', 'location'): assert type(m[k]) is int, k
    assert type(m['date']) is float
    excerpt = m['enclousingText']
    assert set(excerpt) == {'text', 'paragraphStyles'} and type(excerpt['text']) is str
    styles = excerpt['paragraphStyles']
    assert styles, 'an excerpt of a styled chapter carries paragraph styles'
    for r, style in styles.items():
        loc, length = map(int, re.fullmatch(r'\{(\d+), (\d+)\}', r).groups())
        assert length > 0 and loc + length <= len(excerpt['text'].encode('utf-16-le')) // 2
        assert set(style) == {'0', '1', '11', '12', '2', '3'}, sorted(style)
        assert type(style['0']) is int and all(type(style[k]) is float for k in ('1', '11', '12', '2', '3'))
    line = [m['type'], m['chapter'], m['location'], m['date'], excerpt['text'].encode('utf-8').hex()]
    if m['type'] == 2:
        assert type(m['color']) is bytes and type(m['lenght']) is int
        archive = plistlib.loads(m['color'])
        assert archive['$archiver'] == 'NSKeyedArchiver', archive
        line += [m['lenght'], m['description'].encode('utf-8').hex()]
    print(*line)
)";
    std::string printed = runPython(script, m_home.path());
    std::vector<std::string> lines = fnd::split(printed, "\n");
    // Three marks and the empty piece after the final line break.
    ASSERT_EQ(lines.size(), 4u) << printed;
    // Line i belongs to marks[i] because the file keeps the order in which the marks were added.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const epubMark& mark = *marks[i];
        std::vector<std::string> fields = fnd::split(lines[i], " ");
        ASSERT_GE(fields.size(), 5u);
        EXPECT_EQ(fields[0], std::to_string(mark.type()));
        EXPECT_EQ(fields[1], std::to_string(entry->readOrder()));
        EXPECT_EQ(fields[2], std::to_string(mark.location()));
        // Python prints a float with enough digits to read back as the same double, so exact
        // equality holds.
        EXPECT_EQ(std::stod(fields[3]), mark.date().secondsSinceReferenceDate);
        EXPECT_EQ(fields[4], hexOf(fnd::toUtf8(mark.markEnclousingText()->string())));
        if (mark.type() == epubMark::kNoteType) {
            // A note's line has its length and description after the five fields it shares with a
            // bookmark.
            ASSERT_EQ(fields.size(), 7u);
            EXPECT_EQ(fields[5], "80");
            EXPECT_EQ(fields[6], hexOf("Ishmael — «заметка»"));
        }
    }

    // A new cache of the same book, and the chapter laid out again: the same marks on the same pages.
    auto reopened = std::make_shared<epubBookCache>(EMBook::initWithFilePath(name));
    reopened->load();
    DIZIdaChapterRef again = framedChapter(*reopened, reopened->contents()[5]);
    ASSERT_TRUE(again);
    const std::string before = marksByPage(*cache->notes(), *chapter);
    // The note appears under both page 1 and page 2, and there are no lines for later pages.
    EXPECT_EQ(before,
        "0: 1@0\n1: 1@" + std::to_string(second) + " 2@" + std::to_string(third.location - 40) + "\n2: 2@"
            + std::to_string(third.location - 40) + "\n");
    EXPECT_EQ(marksByPage(*reopened->notes(), *again), before);
    // Index 1 is the note, second in the order of adding, so the saved order survives the
    // reopening too.
    EXPECT_EQ(*reopened->notes()->allMarks()[1]->markEnclousingText(), *marks[1]->markEnclousingText());
}

TEST_F(MarksTest, APlistlibFileWithDamagedRecordsLoadsAndKeepsWhatItCouldNotUse)
{
    const std::string file = marksFile();
    // Of the 13 records, those at indexes 0, 2 and 3 can be used. The other ten have an unknown
    // type, a required field that is absent, of the wrong kind or out of range, or are no
    // dictionaries at all. The script writes these ten to a second file as well, taking
    // records[1:2] and records[4:], to compare with after the save.
    runPython(R"(
import plistlib, datetime
style = {'0': 3, '1': 1.5, '11': 0.0, '12': 0.0, '2': 0.0, '3': 0.0}
records = [
    {'chapter': 1, 'type': 1, 'location': 5, 'date': 0.0,
     'enclousingText': {'text': 'abc', 'paragraphStyles': {'{0, 3}': style}}},
    {'chapter': 2, 'type': 3, 'location': 1, 'date': datetime.datetime(2020, 1, 1), 'blob': b'\x00\x01',
     'nested': {'a': [1, 2.5, True]}},
    {'chapter': 99, 'type': 2, 'location': 7, 'lenght': 4, 'date': 10.0, 'description': 'кириллица',
     'color': b'not an archive', 'enclousingText': {'text': 'x', 'paragraphStyles': {}}},
    {'chapter': 1, 'type': 1, 'location': 8.0, 'date': 'yesterday', 'description': 12, 'enclousingText': [1, 2]},
    {'chapter': '1', 'type': 1, 'location': 3},
    {'chapter': 1, 'type': 1, 'location': '3'},
    {'chapter': 1, 'type': 2, 'location': 3},
    {'chapter': 1, 'type': 1, 'location': -4},
    {'chapter': 1, 'type': 1, 'location': 2**64 - 1},
    {'chapter': 2**40, 'type': 1, 'location': 3},
    'a string', 42, [],
]
with open(')"
            + file + R"(', 'wb') as f:
    plistlib.dump(records, f, fmt=plistlib.FMT_BINARY)
with open(')"
            + file + R"(.original', 'wb') as f:
    plistlib.dump(records[1:2] + records[4:], f)
)",
        m_home.path());

    // Opened after the script has run, since the file must be in place when the marks are loaded.
    auto cache = openCache();
    auto notes = cache->notes();
    epubNotesManager::Marks marks = notes->allMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0]->chapter(), contents()[0]);
    EXPECT_EQ(marks[0]->markEnclousingText()->string(), u"abc");
    EXPECT_EQ(marks[0]->markEnclousingText()->attributesAtIndex(2)->paragraphStyle()->alignment(),
        txt::TextAlignment::Justified);
    // Chapter 99 has no contents entry, yet the mark is kept with its number. Its colour bytes are
    // no archive, so the colour falls back to yellow.
    EXPECT_FALSE(marks[1]->chapter());
    EXPECT_EQ(marks[1]->chapterNumber(), 99);
    EXPECT_EQ(marks[1]->markDescription(), "кириллица");
    EXPECT_EQ(static_cast<const epubLocalNote&>(*marks[1]).selectionColor(), gfx::Color::yellowColor());
    EXPECT_EQ(marks[2]->location(), 8u);
    EXPECT_FALSE(marks[2]->markDescription());
    // Both are in chapter 1, at 5 and at 8. The arranged list also has two, because the mark of
    // chapter 99 has no place in these contents.
    EXPECT_EQ(notes->marksForChapter(*contents()[0])->size(), 2u);
    EXPECT_EQ(notes->marksArrangedByPositionInBookUsingContents(contents()).size(), 2u);
    // Loading alone leaves the marks unchanged, even with records that could not be used.
    EXPECT_FALSE(notes->dirty());

    DIZIdaChapterRef chapter
        = chapterWithPages(styledChapterText(numberedWords(20)), { { { 0, 100 } } }, contents()[2]);
    // The new mark goes after the three loaded ones and before the unusable records, as the slices
    // in the next script expect.
    notes->addMark(epubBookmark::initWithChapter(*chapter, 12, { 3 }));
    ASSERT_TRUE(notes->saveMarks());

    // The first four saved records are the marks, and the rest must equal the unusable ones in
    // value and order, including the bytes, the date and the nested dictionary of the type 3
    // record.
    std::string printed = runPython(R"(
import plistlib
with open(')"
            + file + R"(', 'rb') as f:
    saved = plistlib.load(f)
with open(')"
            + file + R"(.original', 'rb') as f:
    unusable = plistlib.load(f)
assert saved[4:] == unusable, saved[4:]
assert [(m['type'], m['chapter'], m['location']) for m in saved[:4]] == [(1, 1, 5), (2, 99, 7), (1, 1, 8), (1, 3, 12)]
assert saved[1]['lenght'] == 4 and saved[1]['description'] == 'кириллица' and type(saved[1]['color']) is bytes
assert saved[0]['enclousingText']['paragraphStyles']['{0, 3}']['0'] == 3
print('ok')
)",
        m_home.path());
    // A failed assertion ends the script before its last line, so "ok" means that all of them
    // held.
    EXPECT_EQ(printed, "ok\n");
}

} // namespace
} // namespace lumentra::test
