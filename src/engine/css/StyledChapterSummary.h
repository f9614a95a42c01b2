#pragma once
// A styled chapter as plain values, for tools and tests.
#include "foundation/Value.h"
#include "text/Forward.h"

namespace lumentra {

class epubXMLParser;

// The maximal runs of a styled text: [{"location", "length", "font" (the name asked for), "size" (pixels),
// "color": [r, g, b, a], "superscript", "paragraph": {"alignment", "firstLineHeadIndent", "headIndent",
// "tailIndent", "paragraphSpacing", "paragraphSpacingBefore"}}], positions in UTF-16 code units; an attribute a
// run does not carry is left out.
fnd::Value styledRunsSummary(const txt::AttributedString& text);

// chapterSummary() with the runs of the styled text ("runs", absent when the chapter was not styled) and each
// picture's "margins": [top, right, bottom, left].
fnd::Value styledChapterSummary(const epubXMLParser& chapter);

} // namespace lumentra
