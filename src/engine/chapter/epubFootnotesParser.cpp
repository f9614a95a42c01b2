/*
 * Collects a file's notes while the XML parser reports its events, all within create(). A start
 * tag with an id makes a note current, character events add to one shared text buffer, and the
 * next note, the matching end tag or the end of the document stores the buffer under the current
 * id.
 */
#include "engine/chapter/epubFootnotesParser.h"

#include "engine/xml/BookXMLNormalization.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"
#include "foundation/xml/XMLReferences.h"

namespace lumentra {

std::unique_ptr<epubFootnotesParser> epubFootnotesParser::create(const std::string& path)
{
    if (path.empty()) return nullptr;
    std::unique_ptr<epubFootnotesParser> notes(new epubFootnotesParser(path));
    if (auto source = normalizedBookXMLFile(path)) {
        // The chapter reader reads a name that nobody defines as nothing; the platform parser would stop at it
        // and lose every note after it.
        if (fnd::isAsciiCompatibleXML(*source))
            source = fnd::rewriteEntityReferences(
                *source, fnd::BareAmpersand::Keep, fnd::UnknownEntityInAttribute::Drop, fnd::UnknownEntityInText::Drop);
        fnd::XMLParser parser(std::move(*source));
        parser.setDelegate(notes.get());
        parser.parse();
    }
    return notes;
}

void epubFootnotesParser::didStartElement(fnd::XMLParser&, const std::string& name, const std::string&,
    const std::string&, const fnd::XMLAttributes& attributes)
{
    if (name == "a") {
        const std::string* id = attributes.find("id");
        if (!id) id = attributes.find("name");
        if (id) open(*id, 0);
    } else if (name == "div") {
        if (const std::string* id = attributes.find("id")) open(*id, 1);
    }
}

void epubFootnotesParser::didEndElement(
    fnd::XMLParser&, const std::string& name, const std::string&, const std::string&)
{
    // An empty anchor stays open past its end tag, so the text behind it becomes the note: <a
    // id="n1"/>One<a id="n2"/>Two gives n1 "One" and n2 "Two".
    if (m_footnoteText.empty()) return;
    if ((name == "a" && m_lastFootnoteParsingStyle == 0) || (name == "div" && m_lastFootnoteParsingStyle == 1)) close();
}

void epubFootnotesParser::foundCharacters(fnd::XMLParser&, std::string_view characters)
{
    // Text is gathered even when no note is open; the next open() discards it, because flush()
    // stores only under a current id.
    m_footnoteText += fnd::toUtf16(characters);
}

void epubFootnotesParser::parserDidEndDocument(fnd::XMLParser&)
{
    if (m_lastFootnoteId) m_footnotes[*m_lastFootnoteId] = m_footnoteText;
}

void epubFootnotesParser::open(const std::string& id, int style)
{
    // Must run before the id changes, or the previous note's text would be stored under the new
    // id.
    flush();
    m_lastFootnoteId = id;
    m_lastFootnoteParsingStyle = style;
}

void epubFootnotesParser::flush()
{
    // A repeated id replaces the text stored earlier.
    if (m_lastFootnoteId) m_footnotes[*m_lastFootnoteId] = m_footnoteText;
    m_footnoteText.clear();
}

void epubFootnotesParser::close()
{
    flush();
    m_lastFootnoteId.reset();
}

} // namespace lumentra
