/*
 * Pulls a title and an author out of the description by running an XML reader in the constructor,
 * with this object as its delegate. Start tags raise a flag for the field being read, text goes to
 * the field whose flag is up, and end tags lower the flag and lock a finished field against later
 * elements.
 */
#include "engine/fb2/fb2DescriptionParser.h"

#include "engine/book/EMBook.h"
#include "engine/fb2/FB2Names.h"
#include "engine/xml/QVXMLParser.h"
#include "foundation/Text.h"

namespace lumentra {

fb2DescriptionParser::fb2DescriptionParser(const EMBook& book)
{
    QVXMLParser reader(fnd::appendingPathComponent(book.bookFolder(), fb2::kDescriptionFile));
    reader.setDelegate(this);
    reader.parse();
}

void fb2DescriptionParser::didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes&)
{
    if (elementName == "book-title" && !m_alreadyHaveBookName) {
        m_bookTitle = true;
        // An empty string from here on, so a title element without text gives an empty name rather
        // than none.
        m_bookName.emplace();
    } else if (elementName == "first-name" && !m_alreadyHaveAuthorName) {
        m_firstName = true;
        m_bookAuthor.emplace();
    } else if (elementName == "last-name" && !m_alreadyHaveAuthorName) {
        m_lastName = true;
        // Once per last name, however many pieces its text comes in.
        if (m_bookAuthor) m_bookAuthor->append(" ");
    }
}

void fb2DescriptionParser::didEndElement(QVXMLParser&, const std::string& elementName)
{
    if (elementName == "book-title") {
        if (m_bookTitle) m_alreadyHaveBookName = true;
        m_bookTitle = false;
    } else if (elementName == "first-name") {
        m_firstName = false;
    } else if (elementName == "last-name") {
        // The last name locks the author; locking at the end of "first-name" would shut out the
        // last name that follows.
        if (m_lastName) m_alreadyHaveAuthorName = true;
        m_lastName = false;
    }
}

void fb2DescriptionParser::foundCharacters(QVXMLParser&, std::string_view characters)
{
    if (m_bookTitle)
        m_bookName->append(characters);
    else if (m_firstName)
        m_bookAuthor->append(characters);
    else if (m_lastName && m_bookAuthor)
        m_bookAuthor->append(characters);
}

void fb2DescriptionParser::parseErrorOccurred(QVXMLParser&, const fnd::Error&)
{
    m_failed = true;
}

} // namespace lumentra
