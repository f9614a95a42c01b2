#pragma once
// What the book engine's XML reader reports, in document order. Every method has an empty default.
#include <string>
#include <string_view>

namespace lumentra {

namespace fnd {
class Error;
class XMLAttributes;
} // namespace fnd

class QVXMLParser;

class QVXMLParserDelegate {
public:
    virtual ~QVXMLParserDelegate() = default;

    virtual void parserDidStartDocument(QVXMLParser&) { }
    // Names as written, prefixes included ("l:href"); an element without attributes has an empty list.
    virtual void didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes) { }
    virtual void didEndElement(QVXMLParser&, const std::string& elementName) { }
    // UTF-8, never empty. One run of text may come in several pieces (libxml2 splits runs at references and at
    // its buffer boundaries).
    virtual void foundCharacters(QVXMLParser&, std::string_view characters) { }
    // The first error; nothing follows it, not even the end of the document.
    virtual void parseErrorOccurred(QVXMLParser&, const fnd::Error&) { }
    // The text of a named entity that neither XML nor XHTML defines, as UTF-8; empty for none. Asked in delegate
    // mode only, once per name and kind of delegate in the process.
    virtual std::string resolveExternalEntityName(QVXMLParser&, const std::string& name) { return {}; }
    virtual void parserDidEndDocument(QVXMLParser&) { }
};

} // namespace lumentra
