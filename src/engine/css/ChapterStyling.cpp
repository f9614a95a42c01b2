#include "engine/css/ChapterStyling.h"

#include <memory>

#include "engine/chapter/epubXMLParser.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"
#include "text/AttributedString.h"

namespace lumentra {

const ChapterStyling& ChapterStyling::shared()
{
    static const ChapterStyling* styling = new ChapterStyling;
    return *styling;
}

void ChapterStyling::styleChapter(epubXMLParser& chapter) const
{
    if (!chapter.text()) return;
    // The chapter's own path goes with the request, so that chapters parsed at once never swap style sheets.
    std::unique_ptr<epubCSSParser> parser = epubCSSManager::sharedManager().parserWithFilename(
        chapter.cssFile(), chapter.inlineStyle(), chapter.baseFontSize(), chapter.xmlPath());
    if (!parser) return;
    // Styled in place: the chapter's text is not copied.
    const std::shared_ptr<txt::AttributedString> text = chapter.startAttributedText();
    parser->setXmlParser(&chapter);
    try {
        parser->applyToAttributedString(*text, chapter.rootNode().get(), chapter.targetSize());
    } catch (...) {
        chapter.setAttributedText(nullptr);
        throw;
    }
}

} // namespace lumentra
