/*
 * Turns a search hit into coloured rectangles for one page, by measuring the hit's chapter range
 * against each text frame that shares characters with it.
 */
#include "renderer/selection/SearchHighlight.h"

#include "engine/book/epubContentsElement.h"
#include "engine/pages/DIZIdaChapter.h"
#include "renderer/textgeometry/FrameRects.h"

namespace lumentra {

std::unique_ptr<EMEAGLTextSelection> makeSearchHighlight(const DIZIdaPageRef& page, const SearchHit* hit)
{
    if (!page || !hit || !hit->chapterDescription()) return nullptr;
    const auto chapter = page->chapter();
    if (!chapter || !chapter->info() || chapter->info()->readOrder() != hit->chapterDescription()->readOrder())
        return nullptr;
    const DIZIdaPage::FramesRef frames = page->frames();
    if (!frames) return nullptr;
    auto highlight = std::make_unique<EMEAGLTextSelection>(kFoundColor);
    const txt::Range found = hit->rangeInChapter();
    for (const QVFrameRef& frame : *frames) {
        const txt::Range range = QVFrameGetStringRange(frame);
        // Ranges are half open: a hit at 95 of length 10 ends at 105, so it touches a frame over 0
        // to 100 and the next over 100 to 200, and may get an entry in both.
        if (!(found.location < range.end() && range.location < found.end())) continue;
        if (CGRectPathRef path = frameRectsForRange(frame, found.location, found.length))
            highlight->addRectPath(*path, range);
    }
    return highlight;
}

} // namespace lumentra
