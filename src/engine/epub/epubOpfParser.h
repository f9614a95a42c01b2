#pragma once
// Reads a book's package (OPF) file for the path of its NCX, its title, its author and the direction its pages
// run in. The manifest and the spine's items are not kept: the NCX alone gives the reading order.
#include <optional>
#include <string>

#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

class epubOpfParser : private fnd::XMLParserDelegate {
public:
    // Reads the package file at `path`; hrefs lead only to files inside `bookRoot`. Raises
    // InvalidBookException ("STRING_NOOPF") when it cannot be read; an XML error sets `failed` instead.
    epubOpfParser(const std::string& path, const std::string& bookRoot);

    // The full path of the NCX: the last manifest item of its media type (or a "text/xml" item with the id
    // "ncx") whose href names a file inside the book.
    const std::optional<std::string>& ncxFile() const { return m_ncxFile; }
    // The first "title" element's text; none when there is no such element.
    const std::optional<std::string>& bookName() const { return m_bookName; }
    // The first "creator" element that is an author (its "opf:role" is "aut", or it has none); none when no
    // creator is.
    const std::optional<std::string>& bookAuthor() const { return m_bookAuthor; }
    // The spine's "page-progression-direction" is "rtl": the book's pages run from right to left.
    bool pageProgressionRightToLeft() const { return m_pageProgressionRightToLeft; }
    // The package file's folder.
    const std::string& epubFolder() const { return m_epubFolder; }
    bool failed() const { return m_failed; }

private:
    void didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName, const fnd::XMLAttributes& attributes) override;
    void didEndElement(fnd::XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName) override;
    void foundCharacters(fnd::XMLParser&, std::string_view characters) override;
    void parseErrorOccurred(fnd::XMLParser&, const fnd::Error&) override;

    std::string m_bookRoot;
    std::string m_epubFolder;
    std::optional<std::string> m_ncxFile;
    std::optional<std::string> m_bookName;
    std::optional<std::string> m_bookAuthor;
    bool m_waitingForName = false;
    bool m_waitingForAuthor = false;
    bool m_pageProgressionRightToLeft = false;
    bool m_failed = false;
};

} // namespace lumentra
