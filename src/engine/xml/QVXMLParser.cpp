/*
 * Feeds a book's normalised text to libxml2 and turns its events into delegate calls. A
 * QVXMLParser holds the text, the delegate and the option for unknown entities; each parse builds
 * a session on the stack that owns the push parser. The reader points to that session only while
 * parse runs, which is how abortParsing reaches it from inside a delegate method.
 */
#include "engine/xml/QVXMLParser.h"

#include "engine/xml/BookXMLNormalization.h"
#include "engine/xml/QVXMLEntityCache.h"
#include "engine/xml/QVXMLParserDelegate.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLPushParser.h"
#include "foundation/xml/XMLReferences.h"

#include <typeindex>
#include <typeinfo>

namespace lumentra {

namespace {

constexpr size_t chunkSize = 1024;

} // namespace

// One `parse`: the shared libxml2 session, whose events go to the delegate.
class QVXMLParserSession final : private fnd::XMLPushParser::Events {
public:
    explicit QVXMLParserSession(QVXMLParser& reader)
        : m_reader(reader)
        , m_push(*this)
    {
    }

    void run()
    {
        // The session parses a view of the reader's own string, so the reader must stay alive
        // until this returns. An unreadable file is parsed as empty text.
        m_push.parse(m_reader.m_source ? std::string_view(*m_reader.m_source) : std::string_view(), chunkSize);
    }
    void abort() { m_push.stop(); }

private:
    QVXMLParserDelegate* delegate() const { return m_reader.m_delegate; }

    // Only names that are neither predefined nor XHTML come here (normalisation turned the XHTML ones into
    // character references), except in documents whose encoding kept normalisation from rewriting them.
    std::optional<std::string> entityText(std::string_view name) override
    {
        if (auto character = fnd::xhtmlEntityText(name)) return character;
        QVXMLParserDelegate* d = delegate();
        if (!m_reader.m_resolveExternalEntities || !d) return std::string();
        const std::string key(name);
        // On a dereferenced pointer typeid gives the delegate's most derived type, so two
        // subclasses have separate answers.
        std::type_index kind = typeid(*d);
        auto& cache = QVXMLEntityCache::shared();
        // An empty answer counts as known too, so a delegate without a text for the name is not
        // asked again.
        if (auto known = cache.answer(kind, key)) return *known;
        // The cache's lock is not held during this call, so the delegate may itself parse another
        // file without a deadlock on the cache.
        std::string answer = d->resolveExternalEntityName(m_reader, key);
        cache.remember(kind, key, answer);
        return answer;
    }

    void startDocument() override
    {
        if (QVXMLParserDelegate* d = delegate()) d->parserDidStartDocument(m_reader);
    }

    void endDocument() override
    {
        if (QVXMLParserDelegate* d = delegate()) d->parserDidEndDocument(m_reader);
    }

    void startElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int namespaceCount,
        const xmlChar** namespaces, int attributeCount, const xmlChar** attributes) override
    {
        QVXMLParserDelegate* d = delegate();
        if (!d) return;
        // As written in the file: namespace declarations are attributes like any other.
        fnd::XMLAttributes list = fnd::XMLPushParser::startTagAttributes(
            namespaceCount, namespaces, attributeCount, attributes, fnd::NamespaceDeclarations::AsAttributes);
        d->didStartElement(m_reader, fnd::XMLPushParser::qualifiedName(prefix, localName), list);
    }

    void endElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar*) override
    {
        if (QVXMLParserDelegate* d = delegate())
            d->didEndElement(m_reader, fnd::XMLPushParser::qualifiedName(prefix, localName));
    }

    void characters(std::string_view characters) override
    {
        if (QVXMLParserDelegate* d = delegate()) d->foundCharacters(m_reader, characters);
    }

    // Names are taken as written, so an undeclared prefix is no fault.
    bool isFatal(const xmlError& error) const override { return error.domain != XML_FROM_NAMESPACE; }

    void error(const xmlError& error) override
    {
        // Logged before the delegate is looked up, so a failure leaves a trace even without one.
        fnd::logf(fnd::LogLevel::Error, "parser error: %s (line %d)", fnd::XMLPushParser::errorMessage(error).c_str(),
            error.line);
        if (QVXMLParserDelegate* d = delegate()) d->parseErrorOccurred(m_reader, fnd::Error(QVXMLParserErrorDomain, 0));
    }

    QVXMLParser& m_reader;
    fnd::XMLPushParser m_push;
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
        // Cleared on this way out too: the session dies with this call, and a later abortParsing
        // must not reach it.
        m_session = nullptr;
        throw;
    }
    m_session = nullptr;
}

void QVXMLParser::abortParsing()
{
    // Outside parse there is no session and the call does nothing.
    if (m_session) m_session->abort();
}

} // namespace lumentra
