/*
 * Builds the texts, chapters and caches that the marks tests work on. chapterWithPages lays out a
 * given text range by range, groups the frames into pages and ties the chapter to a contents
 * entry. SetUp makes one book and three entries, and openCache puts a new cache over them, so
 * caches opened one after another meet in the same marks file.
 */
#include "MarksTestSupport.h"

#include "engine/layout/QVFramesetter.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra::test {

std::u16string numberedWords(int count)
{
    std::string words;
    // The number wraps at 1000 to stay three digits wide, so a word takes five characters: word 7
    // is at 35.
    for (int i = 0; i < count; ++i) words += fnd::format("w%03d ", i % 1000);
    return fnd::toUtf16(words);
}

std::shared_ptr<const txt::AttributedString> styledChapterText(std::u16string text)
{
    using S = txt::ParagraphStyleSpecifier;
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, txt::Font::create("ArialMT", 12));
    attributes.set(txt::AttributeKey::ParagraphStyle,
        txt::ParagraphStyle::create({ { S::Alignment, double(txt::TextAlignment::Justified) } }));
    return std::make_shared<const txt::AttributedString>(std::move(text), attributes);
}

std::shared_ptr<epubContentsElement> contentsEntry(int32_t index, int32_t readOrder)
{
    auto entry = epubContentsElement::element();
    entry->setIndex(index);
    entry->setReadOrder(readOrder);
    entry->setTitle(fnd::format("Chapter %d", readOrder));
    return entry;
}

DIZIdaChapterRef chapterWithPages(std::shared_ptr<const txt::AttributedString> text,
    const std::vector<std::vector<txt::Range>>& pages, std::shared_ptr<epubContentsElement> entry)
{
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(text, {});
    gfx::PathRef area = gfx::Path::createWithRect({ 0, 0, 4000, 4000 });
    DIZIdaChapter::Pages laidOut;
    for (const std::vector<txt::Range>& ranges : pages) {
        DIZIdaPage::Frames frames;
        long size = 0;
        for (txt::Range range : ranges) {
            QVFrameRef frame = QVFramesetterCreateFrame(framesetter, range, area, nullptr);
            // A frame takes only what fits its area, and the tests' positions hold only if the
            // whole range was laid out.
            EXPECT_TRUE(frame && QVFrameGetStringRange(frame) == range) << "a frame at " << range.location;
            frames.push_back(frame);
            // Only the ranges count, not gaps between them: lengths 200 and 100 give 300.
            size += range.length;
        }
        laidOut.push_back(std::make_shared<DIZIdaPage>(std::move(frames), size));
    }
    // Number and title are read here, before the entry is moved away below. Without an entry they
    // are 0 and empty.
    DIZIdaChapterRef chapter = DIZIdaChapter::initWithChapterNumber(
        entry ? entry->readOrder() : 0, entry && entry->title() ? *entry->title() : "", std::move(laidOut), text);
    chapter->setInfo(std::move(entry));
    return chapter;
}

void MarksTest::SetUp()
{
    AppHomeTest::SetUp();
    m_book = EMBook::initWithFilePath("book.epub");
    m_contents = { contentsEntry(0, 1), contentsEntry(1, 2), contentsEntry(2, 3) };
}

std::shared_ptr<ListedBookCache> MarksTest::openCache() const
{
    auto cache = std::make_shared<ListedBookCache>(m_book, m_contents);
    cache->load();
    return cache;
}

std::string MarksTest::marksFile() const
{
    return m_book->bookFolder() + "/marks.plist";
}

} // namespace lumentra::test
