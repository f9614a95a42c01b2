#pragma once
// What the platform's XML parser reports, in document order. Every method has an empty default.
#include <string>
#include <string_view>

namespace lumentra::fnd {

class Error;
class XMLAttributes;
class XMLParser;

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;

    virtual void parserDidStartDocument(XMLParser&) { }
    // With namespace processing on, `elementName` is the local name and `namespaceURI` and `qualifiedName` are
    // filled in; off, `elementName` is the name as written and the other two are empty. Attribute keys are
    // qualified names either way.
    virtual void didStartElement(XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName, const XMLAttributes& attributes)
    {
    }
    virtual void didEndElement(
        XMLParser&, const std::string& elementName, const std::string& namespaceURI, const std::string& qualifiedName)
    {
    }
    // UTF-8. One run of text may come in several pieces.
    virtual void foundCharacters(XMLParser&, std::string_view characters) { }
    // The first error; nothing follows it.
    virtual void parseErrorOccurred(XMLParser&, const Error&) { }
    virtual void parserDidEndDocument(XMLParser&) { }
};

} // namespace lumentra::fnd
