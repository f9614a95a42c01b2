#pragma once
// Where a line ends: the typesetter's suggestion, or, with hyphenation, a cluster break moved to white space
// nearby or into a word at its last hyphenation point that fits. Internal to the layout folder.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/QVFramesetter.h"
#include "text/Forward.h"
#include "text/Line.h"

namespace lumentra {

class epubHyphenator;

struct QVLineBreak {
    // The index after the line's last character; always past the line's start.
    long position = 0;
    // The line of "-" that ends a hyphenated line, and its typographic width; null and 0 otherwise.
    txt::LineRef hyphen;
    double hyphenWidth = 0;
    // The line of the text, when finding the break made it already; null otherwise.
    txt::LineRef line;
    // With hyphenation, the cluster break that the break was found from; 0 without.
    long clusterBreak = 0;
};

class QVLineBreaker {
public:
    // The lines of "-" that end hyphenated lines, by the attributes they are set in: every frame of a text ends
    // its lines with the same few. Shared by the frames of one framesetter, on any thread.
    class HyphenLines {
    public:
        txt::LineRef lineFor(const txt::AttributesRef& attributes);

    private:
        std::mutex m_mutex;
        std::vector<std::pair<txt::AttributesRef, txt::LineRef>> m_lines;
    };

    // Without a hyphenator, breaks are the typesetter's line breaks. `frameLocation` is where the frame starts
    // and `endPosition` where its range ends. `hyphenRoom` is the room a hyphenated line keeps for its hyphen, in
    // hyphen widths; justified lines narrow their spaces to make it, others must leave it.
    QVLineBreaker(const txt::Typesetter& typesetter, const epubHyphenator* hyphenator, HyphenLines& hyphens,
        long frameLocation, long endPosition, QVAlignment alignment, double hyphenRoom);

    // A line from `position` that fits `availableWidth`, its hyphen included; only a first cluster wider than
    // the width runs past it.
    QVLineBreak findBreak(long position, double availableWidth);
    // Whether findBreak, given the same position and width, answers `found` (a break that a breaker with the
    // same end position, alignment and hyphenation found) again: the frame's start is all that may differ.
    bool wouldFind(const QVLineBreak& found, long foundFrameLocation) const;

private:
    long whiteSpaceBreak(long position, long clusterBreak) const;
    QVLineBreak hyphenate(long position, long clusterBreak, double availableWidth);
    bool canNarrow(long position, long wordStart) const;
    txt::LineRef hyphenLine(long index);

    const txt::Typesetter& m_typesetter;
    const std::u16string& m_text;
    const epubHyphenator* m_hyphenator;
    HyphenLines& m_hyphens;
    long m_frameLocation;
    long m_endPosition;
    QVAlignment m_alignment;
    double m_hyphenRoom;
    std::vector<int> m_points;
    // The last hyphen taken, with the attributes it was made of: most lines of a frame take the same.
    txt::AttributesRef m_hyphenAttributes;
    txt::LineRef m_hyphen;
};

} // namespace lumentra
