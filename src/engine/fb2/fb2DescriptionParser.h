#pragma once
// Reads the title and the author back from a converted FB2 book's "description.xml": the first "book-title"
// and the first author's first and last names ("first-name", a space, "last-name"; middle names and nicknames
// are not read, and an author without a first name gives none).
#include <optional>
#include <string>

#include "engine/xml/QVXMLParserDelegate.h"

namespace lumentra {

class EMBook;

class fb2DescriptionParser final : private QVXMLParserDelegate {
public:
    // Reads the book folder's "description.xml" now. A missing or malformed file sets `failed`.
    explicit fb2DescriptionParser(const EMBook& book);

    const std::optional<std::string>& bookName() const { return m_bookName; }
    const std::optional<std::string>& bookAuthor() const { return m_bookAuthor; }
    bool failed() const { return m_failed; }

private:
    void didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes) override;
    void didEndElement(QVXMLParser&, const std::string& elementName) override;
    void foundCharacters(QVXMLParser&, std::string_view characters) override;
    void parseErrorOccurred(QVXMLParser&, const fnd::Error&) override;

    std::optional<std::string> m_bookName;
    std::optional<std::string> m_bookAuthor;
    bool m_failed = false;
    bool m_bookTitle = false;
    bool m_firstName = false;
    bool m_lastName = false;
    bool m_alreadyHaveBookName = false;
    bool m_alreadyHaveAuthorName = false;
};

} // namespace lumentra
