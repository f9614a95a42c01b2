#include "engine/xml/QVXMLParser.h"

#include "engine/xml/BookXMLNormalization.h"
#include "engine/xml/QVXMLEntityCache.h"
#include "engine/xml/QVXMLParserDelegate.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"
#include "foundation/xml/XMLPushParser.h"
#include "foundation/xml/XMLReferences.h"

#include <exception>
#include <typeindex>
#include <typeinfo>

namespace lumentra {

namespace {

constexpr size_t chunkSize = 1024;

std::string text(const xmlChar* s)
{
    return s ? reinterpret_cast<const char*>(s) : std::string();
}

} // namespace

// The state of one `parse`: the libxml2 context and what its callbacks found.
class QVXMLParserSession {
public:
    explicit QVXMLParserSession(QVXMLParser& reader)
        : m_reader(reader)
        , m_push(handler(), this)
    {
    }

    void run()
    {
        m_push.parse(m_reader.m_source ? std::string_view(*m_reader.m_source) : std::string_view(), chunkSize);
    }
    void abort() { m_push.stop(); }
    std::exception_ptr exception() const { return m_exception; }

private:
    static QVXMLParserSession& of(void* context) { return *static_cast<QVXMLParserSession*>(context); }

    // Calls the delegate unless the parse has stopped; an exception stops it and waits until libxml2 returned.
    template <typename Call> void deliver(Call&& call)
    {
        QVXMLParserDelegate* delegate = m_reader.m_delegate;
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

    // Only names that are neither predefined nor XHTML come here (normalisation turned the XHTML ones into
    // character references), except in documents whose encoding kept normalisation from rewriting them.
    static xmlEntityPtr getEntity(void* context, const xmlChar* name)
    {
        auto& self = of(context);
        // Declarations in the document are read past, never used: nothing to resolve there.
        if (self.m_push.inDocumentTypeDeclaration() || self.m_push.stopped() || !name) return nullptr;
        std::string key = text(name);
        try {
            return self.m_push.characterEntity(key, self.resolve(key));
        } catch (...) {
            self.m_exception = std::current_exception();
            self.m_push.stop();
            return nullptr;
        }
    }

    std::string resolve(const std::string& name)
    {
        if (auto character = fnd::xhtmlEntityText(name)) return *character;
        QVXMLParserDelegate* delegate = m_reader.m_delegate;
        if (!m_reader.m_resolveExternalEntities || !delegate) return {};
        std::type_index kind = typeid(*delegate);
        auto& cache = QVXMLEntityCache::shared();
        if (auto known = cache.answer(kind, name)) return *known;
        std::string answer = delegate->resolveExternalEntityName(m_reader, name);
        cache.remember(kind, name, answer);
        return answer;
    }

    static void startDocument(void* context)
    {
        auto& self = of(context);
        self.deliver([&](QVXMLParserDelegate& d) { d.parserDidStartDocument(self.m_reader); });
    }

    static void endDocument(void* context)
    {
        auto& self = of(context);
        self.deliver([&](QVXMLParserDelegate& d) { d.parserDidEndDocument(self.m_reader); });
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes)
    {
        auto& self = of(context);
        self.deliver([&](QVXMLParserDelegate& d) {
            // As written in the file: namespace declarations are attributes like any other.
            fnd::XMLAttributes list = fnd::XMLPushParser::startTagAttributes(
                namespaceCount, namespaces, attributeCount, attributes, fnd::NamespaceDeclarations::AsAttributes);
            d.didStartElement(self.m_reader, fnd::XMLPushParser::qualifiedName(prefix, localName), list);
        });
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*)
    {
        auto& self = of(context);
        self.deliver([&](QVXMLParserDelegate& d) {
            d.didEndElement(self.m_reader, fnd::XMLPushParser::qualifiedName(prefix, localName));
        });
    }

    static void characters(void* context, const xmlChar* characters, int length)
    {
        // An entity that stands for nothing arrives as an empty run; it is no text.
        if (length <= 0) return;
        auto& self = of(context);
        self.deliver([&](QVXMLParserDelegate& d) {
            d.foundCharacters(self.m_reader, std::string_view(reinterpret_cast<const char*>(characters), length));
        });
    }

    static void structuredError(void* context, xmlErrorPtr error)
    {
        auto& self = of(context);
        if (self.m_push.stopped() || !error || error->level == XML_ERR_WARNING) return;
        // Names are taken as written, so an undeclared prefix is no fault.
        if (error->domain == XML_FROM_NAMESPACE) return;
        fnd::logf(fnd::LogLevel::Error, "parser error: %s (line %d)", fnd::XMLPushParser::errorMessage(*error).c_str(),
            error->line);
        QVXMLParserDelegate* delegate = self.m_reader.m_delegate;
        self.m_push.stop();
        if (!delegate) return;
        fnd::Value info = fnd::Value::dictionary();
        info.set(fnd::NSXMLParserErrorMessageKey, fnd::XMLPushParser::errorMessage(*error));
        info.set(fnd::NSXMLParserErrorLineNumberKey, fnd::Value::integer(error->line));
        try {
            delegate->parseErrorOccurred(self.m_reader, fnd::Error(QVXMLParserErrorDomain, 0, info));
        } catch (...) {
            self.m_exception = std::current_exception();
        }
    }

    QVXMLParser& m_reader;
    fnd::XMLPushParser m_push;
    std::exception_ptr m_exception;
};

QVXMLParser::QVXMLParser(const std::string& path)
    : m_source(normalizedBookXMLFile(path))
{
}

void QVXMLParser::parse()
{
    QVXMLParserSession session(*this);
    m_session = &session;
    try {
        session.run();
    } catch (...) {
        m_session = nullptr;
        throw;
    }
    m_session = nullptr;
    if (session.exception()) std::rethrow_exception(session.exception());
}

void QVXMLParser::abortParsing()
{
    if (m_session) m_session->abort();
}

} // namespace lumentra
