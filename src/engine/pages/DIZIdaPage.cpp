#include "engine/pages/DIZIdaPage.h"

#include <algorithm>

#include "engine/chapter/epubImage.h"
#include "engine/marks/epubMark.h"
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
    return m_text;
}

void DIZIdaPage::setText(QVFrameRef text)
{
    std::lock_guard lock(m_mutex);
    m_text.swap(text);
}

DIZIdaPage::Frames DIZIdaPage::framesForRange(txt::Range range) const
{
    Frames result;
    FramesRef all = frames();
    if (!all) return result;
    for (const QVFrameRef& frame : *all) {
        const txt::Range r = QVFrameGetStringRange(frame);
        if (std::max(r.location, range.location) < std::min(r.end(), range.end())) result.push_back(frame);
    }
    return result;
}

long DIZIdaPage::firstContentLocation() const
{
    long location = -1;
    if (!m_images.empty()) location = long(m_images.front()->textPosition());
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

void DIZIdaPage::setMarks(const Marks& marks)
{
    Marks bookmarks, notes;
    for (const auto& mark : marks) {
        if (!mark) continue;
        if (mark->type() == epubMark::kBookmarkType)
            bookmarks.push_back(mark);
        else if (mark->type() == epubMark::kNoteType)
            notes.push_back(mark);
    }
    std::lock_guard lock(m_mutex);
    m_bookmarks = std::move(bookmarks);
    m_notes = std::move(notes);
}

DIZIdaPage::Marks DIZIdaPage::bookmarks() const
{
    std::lock_guard lock(m_mutex);
    return m_bookmarks;
}

DIZIdaPage::Marks DIZIdaPage::notes() const
{
    std::lock_guard lock(m_mutex);
    return m_notes;
}

} // namespace lumentra
