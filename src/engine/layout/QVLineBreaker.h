#pragma once
// Where a line ends: the typesetter's suggestion, or, with hyphenation, a cluster break moved to white space
// nearby or into a word at its last hyphenation point that fits. Internal to the layout folder.
#include <string>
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
};

class QVLineBreaker {
public:
    // Without a hyphenator, breaks are the typesetter's line breaks. `frameLocation` is where the frame starts
    // and `endPosition` where its range ends. `hyphenRoom` is the room a hyphenated line keeps for its hyphen, in
    // hyphen widths; justified lines narrow their spaces to make it, others must leave it.
    QVLineBreaker(const txt::Typesetter& typesetter, const epubHyphenator* hyphenator, long frameLocation,
        long endPosition, QVAlignment alignment, double hyphenRoom);

    // A line from `position` that fits `availableWidth`, its hyphen included; only a first cluster wider than
    // the width runs past it.
    QVLineBreak findBreak(long position, double availableWidth);

private:
    long whiteSpaceBreak(long position, long clusterBreak) const;
    QVLineBreak hyphenate(long position, long clusterBreak, double availableWidth);
    bool canNarrow(long position, long wordStart) const;
    txt::LineRef hyphenLine(long index);

    const txt::Typesetter& m_typesetter;
    const std::u16string& m_text;
    const epubHyphenator* m_hyphenator;
    long m_frameLocation;
    long m_endPosition;
    QVAlignment m_alignment;
    double m_hyphenRoom;
    std::vector<int> m_points;
    // Hyphens repeat the attributes of a few runs: the last one made is kept with the attributes it was made of.
    txt::AttributesRef m_hyphenAttributes;
    txt::LineRef m_hyphen;
};

} // namespace lumentra
