#pragma once
// Turns a book's NCX into its flat contents list: every navPoint, in document order (a parent before its
// children), with its nesting level, reading order, title and chapter file, and the anchors that slice a file
// shared by several entries.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/epub/CommonBookCache.h"
#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

class epubNcxParser : private fnd::XMLParserDelegate {
public:
    // Reads the NCX at `path`; chapter files lie inside `bookRoot`. Raises InvalidBookException with
    // "STRING_NOTOC" when the file cannot be read, "STRING_TOC_READORDER_CHECK_FAIL" when two entries share a
    // reading order and "STRING_BADTOC" when it yields no entry; an XML error sets `failed` instead.
    epubNcxParser(const std::string& path, const std::string& bookRoot);

    const ContentsList& contents() const { return m_contents; }
    bool failed() const { return m_failed; }

private:
    void didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName, const fnd::XMLAttributes& attributes) override;
    void didEndElement(fnd::XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName) override;
    void foundCharacters(fnd::XMLParser&, std::string_view characters) override;
    void parseErrorOccurred(fnd::XMLParser&, const fnd::Error&) override;
    void parserDidEndDocument(fnd::XMLParser&) override;

    // The NCX element that a name as written stands for: "navPoint" for "navPoint" and for "ncx:navPoint" when
    // "ncx" is bound to the NCX namespace; the empty text for an element of another namespace.
    std::string ncxName(const std::string& qualifiedName) const;

    std::string m_bookRoot;
    std::string m_epubFolder;
    ContentsList m_contents;
    std::map<std::string, int> m_filesUseCount;
    std::vector<std::shared_ptr<epubContentsElement>> m_elementsStack;
    // The prefixes declared in scope, innermost last, each with the depth of the element that declared it; and
    // the depth of the element being read.
    struct NamespaceDeclaration {
        std::string prefix;
        std::string uri;
        size_t depth;
    };
    std::vector<NamespaceDeclaration> m_namespaces;
    size_t m_depth = 0;
    // The character data of the "text" element being read: a run may come in several pieces.
    std::optional<std::string> m_text;
    bool m_didFailToSetReadOrder = false;
    bool m_readOrderClash = false;
    bool m_failed = false;
};

} // namespace lumentra
