#pragma once
// The typesetter over an attributed string: the text is shaped once, then cut into lines. Lines are laid out
// in visual order by the Unicode bidirectional algorithm, each paragraph in the direction of its first strong
// character; breaks are found in logical order. Immutable once made; safe to share between threads. A long
// text is shaped on helper threads in pieces: the constructor returns before the last piece is shaped, and a
// break or line further on waits for its piece (or shapes it). The answers are the same either way.
//
// Both break suggestions answer a count of characters from `start`: at least one cluster whenever characters
// remain (whatever the width), 0 at the end of the text, and they never run past a line separator ("\n",
// "\r", "\r\n", U+2028, U+2029, U+0085), which they include.
#include <memory>
#include <string>

#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra::txt {

class Typesetter {
public:
    // The text must not change while the typesetter lives.
    explicit Typesetter(std::shared_ptr<const AttributedString> text);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    const AttributedString& attributedString() const;

    // Gets ready, on a thread of its own (once per program), what the first typesetter of a program would wait
    // for: fontconfig and the font table, the layout tables of the face named `fontName`, and the break
    // iterators' rules. The main bundle's path must be set. Nothing on a single processor, where no thread can
    // get ahead of the first typesetter.
    static void prepareInBackground(const std::string& fontName);

    // Ends at the last line-break opportunity (Unicode line breaking) whose text fits the width; white space
    // before it hangs past the width. When no opportunity fits, the cluster break.
    long suggestLineBreak(long start, double width) const;
    // As many whole grapheme clusters as fit the width.
    long suggestClusterBreak(long start, double width) const;

    // The line of the range; a length of 0 runs to the end of the text. Never returns null; throws
    // fnd::Exception (NSRangeException) for a range outside the text. The glyphs shaped with the whole text
    // are reused; a ligature or other shaping cut by the range is shaped again. Right-to-left runs are
    // reordered within the line, the line's trailing white space taking its paragraph's direction.
    LineRef createLine(Range range) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// While one lives, the helper threads that shape long texts wait for the next text when they run out of work,
// instead of ending: work that typesets one text after another (a book's chapters) starts them once. The last
// one to go waits for those threads to end (a busy one first finishes its share of the text in hand), unless
// other work or another keeper has them by then; at most BackgroundWork::kFinishSeconds, logging an error past
// that. Any thread; never on a typesetter's own helper.
class KeepShapingHelpers {
public:
    KeepShapingHelpers();
    ~KeepShapingHelpers();
    KeepShapingHelpers(const KeepShapingHelpers&) = delete;
    KeepShapingHelpers& operator=(const KeepShapingHelpers&) = delete;
};

} // namespace lumentra::txt
