#pragma once
// One libxml2 push-parser session for one parse, shared by every XML reader of the system: the document comes from
// memory, no DTD is loaded, no external entity is resolved, nothing goes to the network, and SAX2 callbacks are
// used (this libxml2 ignores SAX1 element callbacks in a push parser). The session turns libxml2's callbacks into
// calls of its Events; a reader implements those.
//
// - An exception thrown by an event stops the parse; `parse` throws it once libxml2 has returned, never through
//   libxml2's frames.
// - The first error that the events take as fatal stops the parse; no event but that error follows it.
// - Entities declared in the document are never expanded; a named entity that is not predefined reads as what
//   `entityText` answers.
//
// Only sources that use libxml2 directly include this header.
#include <libxml/parser.h>

#include "foundation/xml/XMLAttributes.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumentra::fnd {

// Whether a start tag's namespace declarations are reported among its attributes.
enum class NamespaceDeclarations { Omit, AsAttributes };

class XMLPushParser {
public:
    // Called on the parsing thread, in document order, until the parse stops.
    class Events {
    public:
        virtual ~Events() = default;
        virtual void startDocument() { }
        virtual void endDocument() { }
        // libxml2's SAX2 start tag (XMLPushParser::startTagAttributes reads its attributes).
        virtual void startElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
            int namespaceCount, const xmlChar** namespaces, int attributeCount, const xmlChar** attributes)
            = 0;
        virtual void endElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) = 0;
        // Never empty.
        virtual void characters(std::string_view text) = 0;
        // The text of a named entity that XML does not predefine, or nothing for an undeclared entity (an error).
        virtual std::optional<std::string> entityText(std::string_view name) = 0;
        // Whether an error (never a warning) stops the parse; one that does not is ignored.
        virtual bool isFatal(const xmlError& error) const = 0;
        // The fatal error, once; the parse has stopped already.
        virtual void error(const xmlError& error) = 0;
    };

    // `events` must outlive the parser.
    explicit XMLPushParser(Events& events);
    ~XMLPushParser();
    XMLPushParser(const XMLPushParser&) = delete;
    XMLPushParser& operator=(const XMLPushParser&) = delete;

    // Feeds `source` in pieces of `chunkSize` bytes, then ends the document; stops early once `stop` was called.
    // Throws what an event threw.
    void parse(std::string_view source, size_t chunkSize);
    // Called from an event: libxml2 makes no further callback for this document.
    void stop();
    bool stopped() const { return m_stopped; }

    // True while libxml2 reads the document type declaration (where entities are declared, never resolved).
    bool inDocumentTypeDeclaration() const;
    int lineNumber() const;
    int columnNumber() const;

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
    struct Callbacks;
    // Calls the event unless the parse has stopped; an exception stops the parse, to be thrown by `parse`.
    template <typename Call> void deliver(Call&& call);
    // An entity that libxml2 hands to the characters callback as it stands, never parsing it again. The record
    // belongs to this parser and stays valid until it goes; asking twice for a name answers the first record.
    xmlEntityPtr characterEntity(std::string_view name, std::string_view content);

    Events& m_events;
    xmlParserCtxtPtr m_context = nullptr;
    bool m_stopped = false;
    std::exception_ptr m_exception;
    // The thread's handler for messages that libxml2 cannot tie to a context, kept to be put back.
    xmlGenericErrorFunc m_savedGenericError = nullptr;
    void* m_savedGenericErrorContext = nullptr;
    std::unordered_map<std::string, std::unique_ptr<CharacterEntity>> m_entities;
};

} // namespace lumentra::fnd
