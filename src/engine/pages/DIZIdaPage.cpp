/*
 * Holds what one page shows and works out where its characters lie in the chapter. Frames, the
 * extra text frame and the marks can change at any time, so they are reached under the page's
 * mutex; pictures and footnotes are read without it and must be set before the page is shared. The
 * two side records are allocated on first use, and their getters answer with empty values until
 * then. rangeInChapter starts from the page's own content and falls back on the pages before it,
 * reached through the owning chapter.
 */
#include "engine/pages/DIZIdaPage.h"

#include <algorithm>

#include "engine/chapter/epubImage.h"
#include "engine/pages/DIZIdaChapter.h"

namespace lumentra {

DIZIdaPage::DIZIdaPage(Frames frames, long size)
    : m_frames(std::make_shared<const Frames>(std::move(frames)))
    , m_sizeInFile(size)
{
}

DIZIdaPage::~DIZIdaPage() = default;

DIZIdaPage::FramesRef DIZIdaPage::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void DIZIdaPage::setFrames(FramesRef frames)
{
    std::lock_guard lock(m_mutex);
    m_frames = std::move(frames);
}

void DIZIdaPage::purgeFrames()
{
    setFrames(nullptr);
}

QVFrameRef DIZIdaPage::text() const
{
    std::lock_guard lock(m_mutex);
    return m_marked ? m_marked->text : nullptr;
}

void DIZIdaPage::setText(QVFrameRef text)
{
    std::lock_guard lock(m_mutex);
    if (!m_marked) {
        // Clearing a frame that was never set must not allocate the record.
        if (!text) return;
        m_marked = std::make_unique<Marked>();
    }
    // The old frame goes once the lock is let go.
    m_marked->text.swap(text);
}

const DIZIdaPage::Images& DIZIdaPage::images() const
{
    // The getter returns a reference, so a page without the record needs an empty list that
    // outlives the call; all such pages share this one.
    static const Images none;
    return m_placed ? m_placed->images : none;
}

void DIZIdaPage::addImage(std::shared_ptr<epubImage> image)
{
    if (!m_placed) m_placed = std::make_unique<Placed>();
    m_placed->images.push_back(std::move(image));
}

const DIZIdaPage::Footnotes& DIZIdaPage::footnotes() const
{
    static const Footnotes none;
    return m_placed ? m_placed->footnotes : none;
}

void DIZIdaPage::setFootnotes(Footnotes footnotes)
{
    if (!m_placed) {
        if (footnotes.empty()) return;
        m_placed = std::make_unique<Placed>();
    }
    m_placed->footnotes = std::move(footnotes);
}

DIZIdaPage::Frames DIZIdaPage::framesForRange(txt::Range range) const
{
    Frames result;
    FramesRef all = frames();
    if (!all) return result;
    for (const QVFrameRef& frame : *all) {
        const txt::Range r = QVFrameGetStringRange(frame);
        // Both ranges are half-open: a frame over 10 to 20 does not match a range starting at 20,
        // since 20 < 20 fails. An empty range matches nothing.
        if (std::max(r.location, range.location) < std::min(r.end(), range.end())) result.push_back(frame);
    }
    return result;
}

long DIZIdaPage::firstContentLocation() const
{
    // -1 marks "nothing found yet", as 0 is a real position. A picture at 120 and a first frame at
    // 118 give 118.
    long location = -1;
    if (const Images& placed = images(); !placed.empty()) location = long(placed.front()->textPosition());
    if (FramesRef all = frames(); all && !all->empty()) {
        const long frameLocation = QVFrameGetStringRange(all->front()).location;
        location = location < 0 ? frameLocation : std::min(location, frameLocation);
    }
    return location;
}

txt::Range DIZIdaPage::rangeInChapter() const
{
    long location = firstContentLocation();
    if (location < 0) {
        // Pages follow each other without gaps: the nearest page before that still shows where it starts,
        // plus the sizes of the pages in between, is where this one starts. Walking (rather than asking each
        // page in turn) keeps a purged chapter of many pages linear.
        location = 0;
        if (std::shared_ptr<DIZIdaChapter> owner = chapter()) {
            const DIZIdaChapter::Pages& pages = owner->pages();
            // The page's number serves as a zero-based index, so the walk begins at the page
            // before it. For page 3, with sizes 100, 80 and 50 before it and only page 1 showing a
            // start, at 100, the sum is 50 + 80 + 100 = 230. If no page shows a start, the sizes
            // are summed from the chapter's beginning.
            for (int k = std::min(m_pageNumberInChapter, int(pages.size())) - 1; k >= 0; --k) {
                location += pages[size_t(k)]->sizeInFile();
                if (long start = pages[size_t(k)]->firstContentLocation(); start >= 0) {
                    location += start;
                    break;
                }
            }
        }
    }
    return { location, m_sizeInFile };
}

void DIZIdaPage::setMarks(Marks bookmarks, Marks notes)
{
    std::lock_guard lock(m_mutex);
    if (!m_marked) {
        // Two empty lists need no record on a page that has none; on a page that has one they
        // clear the old marks.
        if (bookmarks.empty() && notes.empty()) return;
        m_marked = std::make_unique<Marked>();
    }
    m_marked->bookmarks = std::move(bookmarks);
    m_marked->notes = std::move(notes);
}

DIZIdaPage::Marks DIZIdaPage::bookmarks() const
{
    std::lock_guard lock(m_mutex);
    return m_marked ? m_marked->bookmarks : Marks {};
}

DIZIdaPage::Marks DIZIdaPage::notes() const
{
    std::lock_guard lock(m_mutex);
    return m_marked ? m_marked->notes : Marks {};
}

} // namespace lumentra
