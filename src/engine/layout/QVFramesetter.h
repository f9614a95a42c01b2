#pragma once
// The layout engine: a framesetter is made once per laid-out text (a chapter's styled text, an excerpt) and
// cuts ranges of it into frames of justified, hyphenated lines (QVFrame.h), one rectangle at a time.
//
// `QVFramesetterRef` is a reference-counted handle. A framesetter is used by one thread at a time: layout
// writes the first-line indent it used back into the framesetter's paragraph table, so later frames of the
// same text depend on earlier ones. Frames it made are independent of it and may be read anywhere.
//
// Line breaking reads each paragraph's indents and spacing from the paragraph style at its first character;
// the style's own alignment is not used: the reading settings choose left or justified for every paragraph.
// A paragraph whose text runs right to left (its first strong character does) starts at the right instead:
// its lines sit flush right. A line, hyphen included, stays within its width (the rectangle's less the
// paragraph's indents, but never under 100 units), unless its first character alone is wider.
//
// A broken precondition (a frame attribute, a path that is not one rectangle, a range outside the text) is a
// programming error of the caller: it is logged with the function, source file and line and raised as
// NSInternalInconsistencyException.
#include <memory>

#include "engine/layout/QVFrame.h"
#include "graphics/Forward.h"
#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra {

namespace fnd {
class Value;
}

struct QVFramesetter;
using QVFramesetterRef = std::shared_ptr<QVFramesetter>;

enum class QVHyphenation : bool { Off, On };
enum class QVAlignment : bool { Left, Justified };
enum class QVOverrun : bool { Forbidden, Allowed };

// What the reading settings say about layout.
struct QVLayoutSettings {
    QVHyphenation hyphenation = QVHyphenation::On;
    QVAlignment alignment = QVAlignment::Justified;

    // The user defaults' "hyphenationEnabled" and the reading settings' alignment (justified unless 0).
    static QVLayoutSettings current();
};

// A framesetter over `string`, with the reading settings as they are now. Never returns null; a null string
// is taken as the empty text. The text must not change while the framesetter lives (it keeps it).
QVFramesetterRef QVFramesetterCreateWithAttributedString(std::shared_ptr<const txt::AttributedString> string);
// The same with the settings given (tools, tests, excerpts laid out apart from the reader's choice).
QVFramesetterRef QVFramesetterCreateWithAttributedString(
    std::shared_ptr<const txt::AttributedString> string, QVLayoutSettings settings);

// Lays out the characters from range.location for range.length characters (0: to the end of the text) into
// the rectangle `path`. Returns a new frame, or null when not even one line fits (or nothing is left to lay
// out): the caller tries another area. `frameAttributes` must be null and `path` one rectangle.
// `extraHeight` lets the last line overrun the bottom of the rectangle by up to that much (the frame's path
// then reaches below the rectangle); `allowOverrun` lets the last line run past the end of the range.
QVFrameRef QVFramesetterCreateFrameExt(const QVFramesetterRef& framesetter, txt::Range range, const gfx::PathRef& path,
    const fnd::Value* frameAttributes, double extraHeight, QVOverrun allowOverrun);
// QVFramesetterCreateFrameExt without overrun of either kind.
QVFrameRef QVFramesetterCreateFrame(
    const QVFramesetterRef& framesetter, txt::Range range, const gfx::PathRef& path, const fnd::Value* frameAttributes);

} // namespace lumentra
