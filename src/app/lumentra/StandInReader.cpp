/*
 * Handles what the reader taps and marks on the page by changing the notes manager of the shared
 * book cache, or by writing a log line where no screen answers the request. A changed mark goes to
 * the manager first and is then copied back onto the pages of its chapter through the stage's
 * pager. The stage may be unset: marks are still kept and saved then, but no page is refreshed and
 * no reading position is stored.
 */
#include "StandInReader.h"

#include "app/stage/BookStage.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubMark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra::app {

namespace {

void logRequest(const char* what, const gfx::Rect& rect)
{
    fnd::logf(fnd::LogLevel::Info, "%s at %s", what, rect.description().c_str());
}

} // namespace

StandInReader::StandInReader(CommonBookCache& cache)
    : m_cache(cache)
{
}

void StandInReader::saveBookState()
{
    if (m_stage) {
        std::shared_ptr<epubContentsElement> entry;
        long offset = 0;
        // Both the call's success and a non-null entry are required; otherwise the book keeps the
        // position it had.
        if (m_stage->pager().getCurrentChapterDescription(entry, offset) && entry) {
            m_cache.currentBook()->setSymbolOffset(offset);
            m_cache.currentBook()->setChapterNumber(entry->readOrder());
        }
    }
    // Outside the stage check, so marks are saved even without a stage.
    if (m_cache.notes()) m_cache.notes()->saveMarks();
}

void StandInReader::footnoteTappedInPage(EMEAGLPageView&, const gfx::Rect& rect, const std::string& linksTo)
{
    fnd::logf(fnd::LogLevel::Info, "footnote %s at %s", linksTo.c_str(), rect.description().c_str());
}

void StandInReader::fontButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    logRequest("fonts", rect);
}

void StandInReader::libraryButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    logRequest("library", rect);
    if (m_cache.notes()) m_cache.notes()->saveMarks();
}

void StandInReader::searchButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    logRequest("search", rect);
}

void StandInReader::contentsButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    logRequest("contents", rect);
}

void StandInReader::brightnessButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    logRequest("brightness", rect);
}

void StandInReader::addMark(const std::shared_ptr<epubMark>& mark)
{
    fnd::logf(fnd::LogLevel::Info, "add %s", mark->description().c_str());
    if (!m_cache.notes()) return;
    m_cache.notes()->addMark(mark);
    // Must follow the manager's change, since the pages are filled from what the manager holds.
    reloadMarks(*mark);
}

void StandInReader::removeMark(const std::shared_ptr<epubMark>& mark)
{
    fnd::logf(fnd::LogLevel::Info, "remove %s", mark->description().c_str());
    if (!m_cache.notes()) return;
    m_cache.notes()->removeMark(mark);
    reloadMarks(*mark);
    // Comes last, so that the surface updates from pages that have already dropped the mark.
    if (m_stage) m_stage->surface().updateMarks();
}

void StandInReader::reloadMarks(const epubMark& mark)
{
    // Callers have checked that the notes manager exists; it is used below without another check.
    if (!m_stage || !mark.chapter()) return;
    const DIZIdaChapterRef chapter = m_stage->pager().chapterForEntry(*mark.chapter());
    if (!chapter) return;
    for (const DIZIdaPageRef& page : chapter->pages()) page->setMarks(m_cache.notes()->marksForPage(*page));
}

void StandInReader::customizeNote(
    const std::shared_ptr<epubLocalNote>&, txt::Range range, const gfx::Rect& topRect, const gfx::Rect&)
{
    // The pair is location and length, not start and end: (120, 15) covers 120 up to but excluding
    // 135.
    fnd::logf(fnd::LogLevel::Info, "note over (%ld, %ld)", range.location, range.length);
    logRequest("note editor", topRect);
}

void StandInReader::searchDictionaryForText(const std::u16string& text, const gfx::Rect& topRect, const gfx::Rect&)
{
    fnd::logf(fnd::LogLevel::Info, "dictionary: %s", fnd::toUtf8(text).c_str());
    logRequest("dictionary", topRect);
}

void StandInReader::translateString(const std::u16string& text)
{
    fnd::logf(fnd::LogLevel::Info, "translate: %s", fnd::toUtf8(text).c_str());
}

} // namespace lumentra::app
