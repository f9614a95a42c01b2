#pragma once
// A parsed chapter as plain values, for tools and logs.
#include "foundation/Value.h"

namespace lumentra {

class epubXMLParser;

// {"text", "anchors": {id: position}, "footnotes": [{"location", "length", "target"}], "images": [{"src",
// "position", "width", "height", "floating"}]}: positions in UTF-16 code units of the text, picture paths relative
// to the book folder. "text" is null when the chapter did not parse to its end.
fnd::Value chapterSummary(const epubXMLParser& chapter);

} // namespace lumentra
