#pragma once
// A frame: the lines that a framesetter cut from a range of text to fill one rectangle, the origin of each
// line, the rectangle they actually take and the characters they hold.
//
// `QVFrameRef` is a reference-counted handle; a frame is made only by the framesetter (QVFramesetter.h).
// Apart from QVFrameSetOrigin, which a caller uses right after making a frame, a frame never changes, so a
// frame handed to another thread (pages to the renderer) is read-only there.
//
// Lengths are drawing units of the page bitmap; y points up. A hyphen is a line of its own (a line of the
// text "-"), stored just before the text line it ends, with the same baseline.
#include <memory>
#include <string>
#include <vector>

#include "graphics/Forward.h"
#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra {

struct QVFrame;
using QVFrameRef = std::shared_ptr<QVFrame>;

// Draws every line at the origin of the path's bounding box plus the line's origin, through the context's
// text position; the caller sets up the text matrix, flipping and colours. The frame must not be null.
void QVFrameDraw(const QVFrameRef& frame, gfx::BitmapContext& context);

// The lines, top to bottom (borrowed); null for a null frame.
const std::vector<txt::LineRef>* QVFrameGetLines(const QVFrameRef& frame);

// Copies the origins (the baseline start of each line, relative to the origin of the path's bounding box) of
// the lines range.location to range.end() - 1 into `origins`. A length below 1 copies nothing; indexes past the
// last line are not written.
void QVFrameGetLineOrigins(const QVFrameRef& frame, txt::Range range, gfx::Point* origins);

// The rectangle the lines take; null for a null frame.
gfx::PathRef QVFrameGetPath(const QVFrameRef& frame);

// The characters the frame holds: from where it was asked to start to the end of its last text line, never
// inside a hyphen line. {0, 0} for a null frame.
txt::Range QVFrameGetStringRange(const QVFrameRef& frame);

// Moves the frame: the path becomes a rectangle of the same size at `origin`; line origins, being relative,
// move with it. Does nothing to a null frame.
void QVFrameSetOrigin(const QVFrameRef& frame, gfx::Point origin);

// "Frame:\n", "range:(%d, %d)\n" and "rect: %@\n" with the path's bounding box.
std::string QVFrameCopyDescription(const QVFrameRef& frame);

} // namespace lumentra
