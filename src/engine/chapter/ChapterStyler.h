#pragma once
// What styles a parsed chapter into attributed text. The style side (the CSS cascade) implements it; whoever creates
// a chapter parser hands one over (epubXMLParser::create), or makes an unstyled parser.
namespace lumentra {

class epubXMLParser;

class ChapterStyler {
public:
    virtual ~ChapterStyler() = default;
    // Called once at the end of every parse that reached the end of its document, on the parsing thread, after
    // libxml2 has returned; it sets the chapter's attributed text. Runs on several threads at once, each with a
    // chapter of its own.
    virtual void styleChapter(epubXMLParser& chapter) const = 0;
};

} // namespace lumentra
