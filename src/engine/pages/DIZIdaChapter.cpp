/*
 * Keeps one chapter's pages in reading order together with its styled text, and answers which page
 * a text position falls on. The factory links the pages back to the chapter, and setPageOffset
 * later passes book numbers down to them. Purging drops the pages' frames and, in one variant, the
 * text as well; loadFramesFrom takes both over from another chapter object. The text and the
 * neighbour links share one mutex, while each page locks its own frames, so a purge or a load goes
 * page by page and not as one step.
 */
#include "engine/pages/DIZIdaChapter.h"

#include <algorithm>
#include <cstdint>

#include "engine/pages/epubSearchResult.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextSearch.h"
#include "text/AttributedString.h"

namespace lumentra {

namespace {

// One left-to-right pass, as a plain replace does it: "   " (three spaces) becomes "  ".
std::string foldDoubleSpaces(const std::string& title)
{
    return fnd::replaceAll(title, "  ", " ");
}

// Keeps the low bits that fit an unsigned, to match the %x in description(). The result tells
// chapters apart in a log and cannot be turned back into a pointer.
unsigned pointerText(const void* p)
{
    return unsigned(reinterpret_cast<uintptr_t>(p));
}

} // namespace

DIZIdaChapter::DIZIdaChapter(Passkey, int chapterNumber, std::string title, Pages pages, TextRef sourceText)
    : m_chapterNumber(chapterNumber)
    , m_chapterTitle(std::move(title))
    , m_pages(std::move(pages))
    , m_sourceText(std::move(sourceText))
{
}

DIZIdaChapter::~DIZIdaChapter() = default;

std::shared_ptr<DIZIdaChapter> DIZIdaChapter::initWithChapterNumber(
    int chapterNumber, const std::string& title, Pages pages, TextRef sourceText)
{
    // The other methods call through the pages without a null test, so null entries must go first.
    // Later pages move down: {A, null, B} becomes {A, B}, and B gets index 1.
    pages.erase(std::remove(pages.begin(), pages.end(), nullptr), pages.end());
    auto chapter = std::make_shared<DIZIdaChapter>(
        Passkey(), chapterNumber, foldDoubleSpaces(title), std::move(pages), std::move(sourceText));
    // This cannot move into the constructor: the pages need a shared_ptr to the chapter, which
    // exists only once make_shared returns.
    for (const DIZIdaPageRef& page : chapter->m_pages) page->setChapter(chapter);
    return chapter;
}

DIZIdaPageRef DIZIdaChapter::getPageWithNumber(int index) const
{
    fnd::logf(fnd::LogLevel::Debug, "getPageWithNumber: %d", index);
    if (index < 0 || index >= pagesCount()) return nullptr;
    return m_pages[size_t(index)];
}

std::vector<std::shared_ptr<epubSearchResult>> DIZIdaChapter::locationsOfString(
    const std::u16string& string, unsigned, long startingAt, int resultCountLimit) const
{
    std::vector<std::shared_ptr<epubSearchResult>> hits;
    // This counted reference keeps the text alive through the scan, even if a purge drops the
    // chapter's own.
    const TextRef text = sourceText();
    if (!text || resultCountLimit <= 0) return hits;
    for (const fnd::Range& found : fnd::rangesOfStringCaseInsensitive(
             text->string(), string, size_t(std::max(0L, startingAt)), size_t(resultCountLimit)))
        hits.push_back(epubSearchResult::initWithChapter(*this, found.location, string));
    return hits;
}

void DIZIdaChapter::setPageOffset(int offset)
{
    m_pageOffset.store(offset, std::memory_order_release);
    for (size_t k = 0; k < m_pages.size(); ++k) m_pages[k]->setPageNumberInBook(offset + int(k) + 1);
}

DIZIdaChapter::TextRef DIZIdaChapter::sourceText() const
{
    std::lock_guard lock(m_mutex);
    return m_sourceText;
}

void DIZIdaChapter::setSourceText(TextRef text)
{
    std::lock_guard lock(m_mutex);
    m_sourceText = std::move(text);
}

std::shared_ptr<DIZIdaChapter> DIZIdaChapter::nextChapter() const
{
    std::lock_guard lock(m_mutex);
    return m_nextChapter.lock();
}

void DIZIdaChapter::setNextChapter(const std::shared_ptr<DIZIdaChapter>& chapter)
{
    std::lock_guard lock(m_mutex);
    // Stored weakly, since two neighbours that owned each other would never be freed.
    m_nextChapter = chapter;
}

std::shared_ptr<DIZIdaChapter> DIZIdaChapter::previousChapter() const
{
    std::lock_guard lock(m_mutex);
    return m_previousChapter.lock();
}

void DIZIdaChapter::setPreviousChapter(const std::shared_ptr<DIZIdaChapter>& chapter)
{
    std::lock_guard lock(m_mutex);
    m_previousChapter = chapter;
}

DIZIdaPageRef DIZIdaChapter::pageForStringRange(long location) const
{
    long total = 0;
    for (const DIZIdaPageRef& page : m_pages) {
        total += page->sizeInFile();
        // With page sizes 100 and 50, location 100 gives the first page, 101 the second and 151
        // null.
        if (total >= location) return page;
    }
    return nullptr;
}

DIZIdaPageRef DIZIdaChapter::pageHoldingLocation(long location) const
{
    if (location < 0 || m_pages.empty()) return nullptr;
    long total = 0;
    for (const DIZIdaPageRef& page : m_pages) {
        total += page->sizeInFile();
        // The strict test moves a boundary to the later page: with sizes 100 and 50, location 100
        // gives the second page. A page of size 0 never matches here.
        if (location < total) return page;
    }
    return location == total ? m_pages.back() : nullptr;
}

bool DIZIdaChapter::framesLoaded() const
{
    // The first page stands for all of them, because purging and loading both start from it.
    return m_pages.empty() || m_pages.front()->frames() != nullptr;
}

void DIZIdaChapter::purgeFrames()
{
    if (!purgable()) return;
    for (const DIZIdaPageRef& page : m_pages) page->purgeFrames();
    std::lock_guard lock(m_mutex);
    m_sourceText = nullptr;
}

void DIZIdaChapter::purgeFramesKeepingText()
{
    if (!purgable()) return;
    for (const DIZIdaPageRef& page : m_pages) page->purgeFrames();
}

void DIZIdaChapter::loadFramesFrom(const DIZIdaChapter& twin)
{
    if (&twin == this || !twin.framesLoaded()) return;
    // The two layouts may differ in page count. Pages are paired by index, and any beyond the
    // shorter list keep what they hold.
    const size_t count = std::min(m_pages.size(), twin.m_pages.size());
    for (size_t k = 0; k < count; ++k) m_pages[k]->setFrames(twin.m_pages[k]->frames());
    // Read before this chapter's mutex is taken, so two chapters loading from each other never
    // hold one lock while waiting for the other.
    TextRef text = twin.sourceText();
    std::lock_guard lock(m_mutex);
    m_sourceText = std::move(text);
}

std::string DIZIdaChapter::description() const
{
    std::string text = fnd::format("Chapter %d. Title: %s; pages count: %d, prevChapter: %x, nextChapter: %x",
        m_chapterNumber, m_chapterTitle.c_str(), pagesCount(), pointerText(previousChapter().get()),
        pointerText(nextChapter().get()));
    for (size_t k = 0; k < m_pages.size(); ++k) {
        const QVFrameRef frame = m_pages[k]->text();
        text += fnd::format("\nPage %zu from chapter %d:\n %s\n", k, m_chapterNumber,
            frame ? QVFrameCopyDescription(frame).c_str() : "(null)");
    }
    return text;
}

} // namespace lumentra
