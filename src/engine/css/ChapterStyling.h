#pragma once
// The CSS cascade as a chapter parser's styler: the chapter's style parser, built by the shared style-sheet cache
// from the chapter's style sheet and inline style, styles its text, and the chapter keeps the styled text
// (attributedText()). Whoever creates a chapter parser that is to be laid out hands it `shared()`.
#include "engine/chapter/ChapterStyler.h"

namespace lumentra {

class ChapterStyling final : public ChapterStyler {
public:
    // Holds no state; never destroyed.
    static const ChapterStyling& shared();

    // Styles a parsed chapter now (nothing for a chapter without text). Safe on several threads at once, each
    // with a chapter of its own.
    void styleChapter(epubXMLParser& chapter) const override;
};

} // namespace lumentra
