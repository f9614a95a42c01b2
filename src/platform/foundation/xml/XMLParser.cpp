#include "foundation/xml/XMLParser.h"

#include "foundation/FileManager.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParserDelegate.h"
#include "foundation/xml/XMLPushParser.h"
#include "foundation/xml/XMLReferences.h"

#include <exception>

namespace lumentra::fnd {

namespace {

constexpr size_t chunkSize = 64 * 1024;

std::string text(const xmlChar* s)
{
    return s ? reinterpret_cast<const char*>(s) : std::string();
}

} // namespace

// The state of one `parse`: the libxml2 context and what its callbacks found.
class XMLParserSession {
public:
    explicit XMLParserSession(XMLParser& parser)
        : m_parser(parser)
        , m_push(handler(), this)
    {
    }

    void run()
    {
        const std::string& document = m_parser.m_document;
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
        if (m_push.stopped()) return;
        m_error = Error(NSXMLParserErrorDomain, NSXMLParserDelegateAbortedParseError);
        m_push.stop();
    }

    const std::optional<Error>& error() const { return m_error; }
    std::exception_ptr exception() const { return m_exception; }
    const XMLPushParser& push() const { return m_push; }

private:
    static XMLParserSession& of(void* context) { return *static_cast<XMLParserSession*>(context); }
    bool processesNamespaces() const { return m_parser.m_namespaces == NamespaceProcessing::On; }

    // Calls the delegate unless the parse has stopped; an exception stops it and waits until libxml2 returned.
    template <typename Call> void deliver(Call&& call)
    {
        XMLParserDelegate* delegate = m_parser.m_delegate;
        if (m_push.stopped() || !delegate) return;
        try {
            call(*delegate);
        } catch (...) {
            m_exception = std::current_exception();
            m_push.stop();
        }
    }

    static xmlSAXHandler handler()
    {
        xmlSAXHandler sax {};
        sax.initialized = XML_SAX2_MAGIC;
        sax.getEntity = getEntity;
        sax.startDocument = startDocument;
        sax.endDocument = endDocument;
        sax.startElementNs = startElement;
        sax.endElementNs = endElement;
        sax.characters = characters;
        sax.cdataBlock = characters;
        sax.serror = structuredError;
        return sax;
    }

    static xmlEntityPtr getEntity(void* context, const xmlChar* name)
    {
        auto& self = of(context);
        // Entities declared in the document are never expanded; only the XHTML names are known (they reach this
        // point only in documents whose encoding kept them from being rewritten up front).
        if (self.m_push.inDocumentTypeDeclaration() || !name) return nullptr;
        auto character = xhtmlEntityText(reinterpret_cast<const char*>(name));
        if (!character) return nullptr;
        return self.m_push.characterEntity(reinterpret_cast<const char*>(name), *character);
    }

    static void startDocument(void* context)
    {
        auto& self = of(context);
        self.deliver([&](XMLParserDelegate& d) { d.parserDidStartDocument(self.m_parser); });
    }

    static void endDocument(void* context)
    {
        auto& self = of(context);
        self.deliver([&](XMLParserDelegate& d) { d.parserDidEndDocument(self.m_parser); });
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes)
    {
        auto& self = of(context);
        self.deliver([&](XMLParserDelegate& d) {
            XMLAttributes list
                = XMLPushParser::startTagAttributes(namespaceCount, namespaces, attributeCount, attributes,
                    self.processesNamespaces() ? NamespaceDeclarations::Omit : NamespaceDeclarations::AsAttributes);
            if (self.processesNamespaces())
                d.didStartElement(
                    self.m_parser, text(localName), text(uri), XMLPushParser::qualifiedName(prefix, localName), list);
            else
                d.didStartElement(self.m_parser, XMLPushParser::qualifiedName(prefix, localName), {}, {}, list);
        });
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        auto& self = of(context);
        self.deliver([&](XMLParserDelegate& d) {
            if (self.processesNamespaces())
                d.didEndElement(
                    self.m_parser, text(localName), text(uri), XMLPushParser::qualifiedName(prefix, localName));
            else
                d.didEndElement(self.m_parser, XMLPushParser::qualifiedName(prefix, localName), {}, {});
        });
    }

    static void characters(void* context, const xmlChar* characters, int length)
    {
        if (length <= 0) return;
        auto& self = of(context);
        self.deliver([&](XMLParserDelegate& d) {
            d.foundCharacters(self.m_parser, std::string_view(reinterpret_cast<const char*>(characters), length));
        });
    }

    static void structuredError(void* context, xmlErrorPtr error)
    {
        auto& self = of(context);
        if (self.m_push.stopped() || !error || error->level == XML_ERR_WARNING) return;
        // Without namespace processing a prefix is part of the name, so an undeclared one is no fault.
        if (!self.processesNamespaces() && error->domain == XML_FROM_NAMESPACE) return;
        Value info = Value::dictionary();
        info.set(NSXMLParserErrorMessageKey, XMLPushParser::errorMessage(*error));
        info.set(NSXMLParserErrorLineNumberKey, Value::integer(error->line));
        info.set(NSXMLParserErrorColumnKey, Value::integer(error->int2));
        self.m_error = Error(NSXMLParserErrorDomain, error->code, info);
        XMLParserDelegate* delegate = self.m_parser.m_delegate;
        self.m_push.stop();
        if (!delegate) return;
        try {
            delegate->parseErrorOccurred(self.m_parser, *self.m_error);
        } catch (...) {
            self.m_exception = std::current_exception();
        }
    }

    XMLParser& m_parser;
    XMLPushParser m_push;
    std::optional<Error> m_error;
    std::exception_ptr m_exception;
};

std::optional<XMLParser> XMLParser::withContentsOfFile(const std::string& path)
{
    auto bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    return XMLParser(std::string(bytes->begin(), bytes->end()));
}

bool XMLParser::parse()
{
    m_error.reset();
    XMLParserSession session(*this);
    m_session = &session;
    try {
        session.run();
    } catch (...) {
        m_session = nullptr;
        throw;
    }
    m_session = nullptr;
    m_error = session.error();
    if (session.exception()) std::rethrow_exception(session.exception());
    return !m_error;
}

void XMLParser::abortParsing()
{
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
