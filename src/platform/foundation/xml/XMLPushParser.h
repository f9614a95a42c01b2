#pragma once
// One libxml2 push-parser context for one parse, set up the same way for every XML reader of the system: the
// document comes from memory, no DTD is loaded, no external entity is resolved, nothing goes to the network, and
// SAX2 callbacks are used (this libxml2 ignores SAX1 element callbacks in a push parser).
//
// Only sources that use libxml2 directly include this header.
#include <libxml/parser.h>

#include "foundation/xml/XMLAttributes.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumentra::fnd {

// Whether a start tag's namespace declarations are reported among its attributes.
enum class NamespaceDeclarations { Omit, AsAttributes };

class XMLPushParser {
public:
    // `sax` is copied; `userData` is what every callback receives.
    XMLPushParser(const xmlSAXHandler& sax, void* userData);
    ~XMLPushParser();
    XMLPushParser(const XMLPushParser&) = delete;
    XMLPushParser& operator=(const XMLPushParser&) = delete;

    // Feeds `source` in pieces of `chunkSize` bytes, then ends the document; stops early once `stop` was called.
    // Every failure reaches the structured error callback, even one that libxml2 halts on without a word.
    void parse(std::string_view source, size_t chunkSize);
    // Called from a callback: libxml2 makes no further callback for this document.
    void stop();
    bool stopped() const { return m_stopped; }

    // True while libxml2 reads the document type declaration (where entities are declared, never resolved).
    bool inDocumentTypeDeclaration() const;
    int lineNumber() const;
    int columnNumber() const;

    // An entity that libxml2 hands to the characters callback as it stands, never parsing it again. The record
    // belongs to this parser and stays valid until it goes; asking twice for a name answers the first record.
    xmlEntityPtr characterEntity(std::string_view name, std::string_view content);

    // An attribute value as SAX2 hands it over. Without entity substitution libxml2 writes every "&" of a value as
    // "&#38;" (for a tree builder to decode later); no other "&" can be in it, so this gives the value back.
    static std::string attributeValue(const xmlChar* begin, const xmlChar* end);
    // A SAX2 start tag's attributes by qualified name, in document order; declarations reported as attributes
    // come first, as the "xmlns" and "xmlns:prefix" attributes they were written as.
    static XMLAttributes startTagAttributes(int namespaceCount, const xmlChar** namespaces, int attributeCount,
        const xmlChar** attributes, NamespaceDeclarations declarations);
    // "prefix:local", or "local" without a prefix.
    static std::string qualifiedName(const xmlChar* prefix, const xmlChar* localName);
    // libxml2's message without its trailing line feed.
    static std::string errorMessage(const xmlError& error);

private:
    struct CharacterEntity;
    void checkChunk(int result);

    xmlParserCtxtPtr m_context = nullptr;
    bool m_stopped = false;
    // The thread's handler for messages that libxml2 cannot tie to a context, kept to be put back.
    xmlGenericErrorFunc m_savedGenericError = nullptr;
    void* m_savedGenericErrorContext = nullptr;
    std::unordered_map<std::string, std::unique_ptr<CharacterEntity>> m_entities;
};

} // namespace lumentra::fnd
