/*
 * Parses a document held in memory by feeding it to a push parser and passing the events on to the
 * delegate. Each parse() builds a session on its stack, which translates libxml2's names and
 * errors into the delegate's terms and keeps the error that ended the parse. While it runs,
 * m_session points to it, and this is how abortParsing() and the position methods reach the parse
 * from inside a delegate call. Afterwards the error is copied to the parser, where it stays until
 * the next parse().
 */
#include "foundation/xml/XMLParser.h"

#include "foundation/FileManager.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParserDelegate.h"
#include "foundation/xml/XMLPushParser.h"
#include "foundation/xml/XMLReferences.h"

namespace lumentra::fnd {

namespace {

constexpr size_t chunkSize = 64 * 1024;

std::string text(const xmlChar* s)
{
    // The null check matters because libxml2 passes null for an absent prefix or namespace URI,
    // and a std::string must not be built from a null pointer.
    return s ? reinterpret_cast<const char*>(s) : std::string();
}

} // namespace

// One `parse`: the shared libxml2 session, whose events go to the delegate, and the error that ended it.
class XMLParserSession final : private XMLPushParser::Events {
public:
    explicit XMLParserSession(XMLParser& parser)
        : m_parser(parser)
        , m_push(*this)
    {
    }

    void run()
    {
        const std::string& document = m_parser.m_document;
        // Entity references are rewritten in the text before parsing only where the encoding is
        // ASCII-compatible; other documents go in unchanged and rely on entityText() below.
        if (isAsciiCompatibleXML(document)) {
            std::string rewritten
                = rewriteEntityReferences(document, BareAmpersand::Keep, UnknownEntityInAttribute::Keep);
            m_push.parse(rewritten, chunkSize);
        } else {
            m_push.parse(document, chunkSize);
        }
    }

    void abort()
    {
        // Once the push parser has stopped, an abort changes nothing, so an error already recorded
        // is not replaced by the abort code.
        if (m_push.stopped()) return;
        m_error = Error(NSXMLParserErrorDomain, NSXMLParserDelegateAbortedParseError);
        m_push.stop();
    }

    const std::optional<Error>& error() const { return m_error; }
    const XMLPushParser& push() const { return m_push; }

private:
    bool processesNamespaces() const { return m_parser.m_namespaces == NamespaceProcessing::On; }
    // Read afresh for each event, so a delegate replaced during the parse gets the events that
    // follow; with none set, they are dropped.
    XMLParserDelegate* delegate() const { return m_parser.m_delegate; }

    // Entities declared in the document are never expanded; only the XHTML names are known (they reach this point
    // only in documents whose encoding kept them from being rewritten up front).
    std::optional<std::string> entityText(std::string_view name) override { return xhtmlEntityText(name); }

    void startDocument() override
    {
        if (XMLParserDelegate* d = delegate()) d->parserDidStartDocument(m_parser);
    }

    void endDocument() override
    {
        if (XMLParserDelegate* d = delegate()) d->parserDidEndDocument(m_parser);
    }

    void startElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
        const xmlChar** namespaces, int attributeCount, const xmlChar** attributes) override
    {
        XMLParserDelegate* d = delegate();
        if (!d) return;
        XMLAttributes list = XMLPushParser::startTagAttributes(namespaceCount, namespaces, attributeCount, attributes,
            processesNamespaces() ? NamespaceDeclarations::Omit : NamespaceDeclarations::AsAttributes);
        // For <dc:title> the delegate gets "title", the namespace URI and "dc:title" with
        // processing on, but "dc:title" and two empty strings with it off. endElement() makes the
        // same choice, so start and end names match.
        if (processesNamespaces())
            d->didStartElement(
                m_parser, text(localName), text(uri), XMLPushParser::qualifiedName(prefix, localName), list);
        else
            d->didStartElement(m_parser, XMLPushParser::qualifiedName(prefix, localName), {}, {}, list);
    }

    void endElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) override
    {
        XMLParserDelegate* d = delegate();
        if (!d) return;
        if (processesNamespaces())
            d->didEndElement(m_parser, text(localName), text(uri), XMLPushParser::qualifiedName(prefix, localName));
        else
            d->didEndElement(m_parser, XMLPushParser::qualifiedName(prefix, localName), {}, {});
    }

    void characters(std::string_view characters) override
    {
        if (XMLParserDelegate* d = delegate()) d->foundCharacters(m_parser, characters);
    }

    // Without namespace processing a prefix is part of the name, so an undeclared one is no fault.
    bool isFatal(const xmlError& error) const override
    {
        return processesNamespaces() || error.domain != XML_FROM_NAMESPACE;
    }

    void error(const xmlError& error) override
    {
        Value info = Value::dictionary();
        info.set(NSXMLParserErrorMessageKey, XMLPushParser::errorMessage(error));
        info.set(NSXMLParserErrorLineNumberKey, Value::integer(error.line));
        // For parser errors libxml2 puts the column in int2, as xmlError has no column field of
        // its own.
        info.set(NSXMLParserErrorColumnKey, Value::integer(error.int2));
        // Kept before the delegate hears of it. During that callback the parser's own
        // parserError() is still empty, since parse() fills it when the run is over.
        m_error = Error(NSXMLParserErrorDomain, error.code, info);
        if (XMLParserDelegate* d = delegate()) d->parseErrorOccurred(m_parser, *m_error);
    }

    XMLParser& m_parser;
    XMLPushParser m_push;
    std::optional<Error> m_error;
};

std::optional<XMLParser> XMLParser::withContentsOfFile(const std::string& path)
{
    auto bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    return XMLParser(std::string(bytes->begin(), bytes->end()));
}

// The session lives on this stack frame, so both ways out clear m_session before it is destroyed;
// otherwise a later abortParsing() or lineNumber() would follow a dangling pointer.
bool XMLParser::parse()
{
    m_error.reset();
    XMLParserSession session(*this);
    m_session = &session;
    try {
        session.run();
    } catch (...) {
        // A delegate's exception goes on to the caller, but an error recorded before it remains
        // readable through parserError().
        m_session = nullptr;
        m_error = session.error();
        throw;
    }
    m_session = nullptr;
    m_error = session.error();
    return !m_error;
}

void XMLParser::abortParsing()
{
    // Outside a parse there is no session and the call does nothing; it is not remembered for the
    // next parse().
    if (m_session) m_session->abort();
}

int XMLParser::lineNumber() const
{
    return m_session ? m_session->push().lineNumber() : 0;
}

int XMLParser::columnNumber() const
{
    return m_session ? m_session->push().columnNumber() : 0;
}

} // namespace lumentra::fnd
