#pragma once
// Shared by the layout tests: styled text built directly (one font, one paragraph style), the monospaced face
// whose equal advances make breaks exact, frames cut one after another, and the chapters of corpus books.
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/QVFramesetter.h"
#include "text/AttributedString.h"
#include "text/Forward.h"

namespace lumentra::test {

// DejaVu Sans Mono at `size` pixels, through a font table of its own.
txt::FontRef monoFont(double size);

struct ParagraphSettings {
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;
    double spacingBefore = 0;
    double spacingAfter = 0;
    double lineSpacing = 0;
};

// The text in one font and one paragraph style (justified, with the settings given).
std::shared_ptr<const txt::AttributedString> styledText(
    std::u16string text, const txt::FontRef& font, const ParagraphSettings& paragraph = {});

// Frames of width × height cut from the start of the text, each from the last one's end, until the text ends
// or a frame is null (then retried once with `height` of extra room; a second null stops).
std::vector<QVFrameRef> frameWholeText(
    const QVFramesetterRef& framesetter, long textLength, double width, double height);

// The text lines of a frame (hyphen lines left out), and how many hyphen lines it holds. A hyphen line is the
// one just before a text line on the same baseline.
std::vector<txt::LineRef> textLines(const QVFrameRef& frame);
size_t hyphenLineCount(const QVFrameRef& frame);

struct ChapterText {
    std::string file;
    std::u16string text;
};

// The distinct chapter files of a corpus EPUB, in contents order, with their plain text: the book is opened as
// the library opens it, in a temporary app home.
std::vector<ChapterText> novelChapters(const std::string& epubName);

} // namespace lumentra::test
