/*
 * Reads a finished frame's fields, each function tolerating a null handle; only QVFrameSetOrigin
 * writes, and it touches the path alone.
 */
#include "engine/layout/QVFrame.h"

#include <algorithm>

#include "engine/layout/QVAssert.h"
#include "engine/layout/QVFrameImpl.h"
#include "foundation/Text.h"
#include "text/Line.h"

namespace lumentra {

const std::vector<txt::LineRef>* QVFrameGetLines(const QVFrameRef& frame)
{
    return frame ? &frame->lines : nullptr;
}

void QVFrameGetLineOrigins(const QVFrameRef& frame, txt::Range range, gfx::Point* origins)
{
    if (!frame || !origins || range.length < 1 || range.location < 0) return;
    long count = static_cast<long>(frame->linesOrigins.size());
    // Clamped to the stored lines: with 10 lines, location 8 and length 5, end is 10, so only
    // origins[0] and origins[1] are written and the rest of the caller's buffer keeps its
    // contents.
    long end = std::min(range.end(), count);
    for (long i = range.location; i < end; ++i) origins[i - range.location] = frame->linesOrigins[size_t(i)];
}

gfx::PathRef QVFrameGetPath(const QVFrameRef& frame)
{
    return frame ? frame->path : nullptr;
}

txt::Range QVFrameGetStringRange(const QVFrameRef& frame)
{
    return frame ? frame->stringRange : txt::Range();
}

void QVFrameSetOrigin(const QVFrameRef& frame, gfx::Point origin)
{
    if (!frame) return;
    gfx::Size size = frame->path ? frame->path->boundingBox().size : gfx::Size();
    // Installs a new path instead of altering the old one, because a frame filled to its exact
    // height shares the path object its caller passed to the framesetter.
    frame->path = gfx::Path::createWithRect({ origin, size });
}

std::string QVFrameCopyDescription(const QVFrameRef& frame)
{
    txt::Range range = QVFrameGetStringRange(frame);
    gfx::PathRef path = QVFrameGetPath(frame);
    // A null frame is described with range (0, 0) and the null rectangle.
    gfx::Rect box = path ? path->boundingBox() : gfx::Rect::null();
    return fnd::format(
        "Frame:\nrange:(%d, %d)\nrect: %s\n", int(range.location), int(range.length), box.description().c_str());
}

} // namespace lumentra
