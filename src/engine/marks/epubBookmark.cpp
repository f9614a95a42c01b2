/*
 * Builds a mark at one character, either from a laid-out chapter or from a stored record, and
 * leaves excerpt, date and storage to epubMark. What it adds is the test for the page that shows
 * it.
 */
#include "engine/marks/epubBookmark.h"

#include "engine/pages/DIZIdaPage.h"

namespace lumentra {

epubBookmark::epubBookmark(Passkey, const DIZIdaChapter& chapter, size_t location, fnd::Date date)
    : epubMark(kBookmarkType, chapter, location, date, std::nullopt, 0)
{
}

epubBookmark::epubBookmark(Passkey, const fnd::Value& record, const ChaptersByReadOrder& chapters)
    : epubMark(kBookmarkType, record, chapters)
{
}

std::shared_ptr<epubBookmark> epubBookmark::initWithChapter(
    const DIZIdaChapter& chapter, size_t location, fnd::Date date)
{
    return std::make_shared<epubBookmark>(Passkey(), chapter, location, date);
}

std::shared_ptr<epubBookmark> epubBookmark::initWithDictionary(
    const fnd::Value& record, const ChaptersByReadOrder& chapters)
{
    return std::make_shared<epubBookmark>(Passkey(), record, chapters);
}

bool epubBookmark::belongsToPage(const DIZIdaPage& page) const
{
    // The range is half-open: with a page covering 200 to 300, a mark at 200 is on it and one at
    // 300 is not.
    const txt::Range range = page.rangeInChapter();
    const long at = long(location());
    return range.location <= at && at < range.end();
}

} // namespace lumentra
