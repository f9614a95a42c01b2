/*
 * Walks the book once and files each id under the output file that will hold it. A section counter
 * and two flags, in a section or in the notes, carry the position between callbacks; a start tag
 * updates them before its own id is filed, so a section's id belongs to that section's file. Links
 * are looked up after the walk.
 */
#include "engine/fb2/fb2AnchorsExtracter.h"

#include "engine/fb2/FB2Names.h"
#include "engine/xml/QVXMLParser.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"

namespace lumentra {

fb2AnchorsExtracter::fb2AnchorsExtracter() = default;

bool fb2AnchorsExtracter::parseFb2(const std::string& path)
{
    QVXMLParser reader(path);
    reader.setResolveExternalEntities(false);
    return parseFb2(reader);
}

bool fb2AnchorsExtracter::parseFb2(QVXMLParser& reader)
{
    // The counter and flags are reset when the document starts, so one object can read several
    // books in turn.
    m_positionsByIds.clear();
    m_parserFailed = false;
    reader.setDelegate(this);
    reader.parse();
    if (m_parserFailed) fnd::log(fnd::LogLevel::Error, "fb2AnchorsExtracter failed");
    return !m_parserFailed;
}

std::string fb2AnchorsExtracter::fullHrefForAnchor(const std::string& anchor) const
{
    auto found = m_positionsByIds.find(anchor);
    if (found == m_positionsByIds.end()) return "#" + anchor;
    return found->second.filename + "#" + found->second.tagId;
}

void fb2AnchorsExtracter::parserDidStartDocument(QVXMLParser&)
{
    m_sectionIndex = 0;
    m_parsingSection = false;
    m_parsingNotes = false;
}

void fb2AnchorsExtracter::didStartElement(
    QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes)
{
    if (fb2::isNotesBody(elementName, attributes)) m_parsingNotes = true;
    // A nested section takes a new number too: an outer "section1.xml" is followed by
    // "section2.xml" for the inner one. Sections inside the notes take none.
    if (elementName == "section" && !m_parsingNotes) {
        ++m_sectionIndex;
        m_parsingSection = true;
    }
    const std::string* id = attributes.find("id");
    if (!id) return;
    // A repeated id keeps its last position. An id outside both places, as in the description,
    // stays unmapped.
    if (m_parsingNotes)
        m_positionsByIds[*id] = { fb2::kNotesFile, *id };
    else if (m_parsingSection)
        m_positionsByIds[*id] = { fb2::sectionFileName(m_sectionIndex), *id };
}

void fb2AnchorsExtracter::didEndElement(QVXMLParser&, const std::string& elementName)
{
    if (elementName == "section" && !m_parsingNotes) {
        // What follows a nested section in its outer section is not converted, so its ids lead nowhere.
        m_parsingSection = false;
    } else if (elementName == "body" && m_parsingNotes) {
        // Every note lies in the notes file, and the notes entry takes a number of its own, as the converter
        // gives it.
        m_parsingNotes = false;
        // With two sections before the notes, the notes take 3 and the next section becomes
        // "section4.xml".
        ++m_sectionIndex;
    }
}

void fb2AnchorsExtracter::parseErrorOccurred(QVXMLParser&, const fnd::Error&)
{
    m_parserFailed = true;
}

} // namespace lumentra
