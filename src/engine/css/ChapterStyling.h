#pragma once
// The end of a chapter parse: the chapter's style parser, built by the shared style-sheet cache from the chapter's
// style sheet and inline style, styles its text, and the chapter keeps the styled text (attributedText()).
namespace lumentra {

class epubXMLParser;

// Makes every chapter parse that reaches the end of its document run styleChapter. Start-up, tools and tests call
// it once before parsing; calling it again changes nothing.
void installChapterStyling();

// Styles a parsed chapter now (nothing for a chapter without text). Safe on several threads at once, each with a
// chapter of its own.
void styleChapter(epubXMLParser& chapter);

} // namespace lumentra
