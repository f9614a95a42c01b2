#include "foundation/xml/XMLPushParser.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/tree.h>

#include "foundation/Log.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <new>
#include <utility>

namespace lumentra::fnd {

namespace {

// Encoding conversion failures are told without a context (and then reported on the context as well): they go
// to the log, never to standard error, where they would mix with a tool's output.
void logGenericError(void*, const char* message, ...)
{
    va_list arguments;
    va_start(arguments, message);
    std::string text = vformat(message, arguments);
    va_end(arguments);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) log(LogLevel::Debug, "libxml2: " + text);
}

} // namespace

struct XMLPushParser::CharacterEntity {
    xmlEntity entity {};
    std::string name;
    std::string content;
};

// libxml2's callbacks, each handing on to the session's events.
struct XMLPushParser::Callbacks {
    static XMLPushParser& of(void* context) { return *static_cast<XMLPushParser*>(context); }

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
        XMLPushParser& self = of(context);
        // Declarations in the document are read past, never used: nothing to resolve there.
        if (self.inDocumentTypeDeclaration() || self.m_stopped || !name) return nullptr;
        const std::string_view key(reinterpret_cast<const char*>(name));
        std::optional<std::string> text;
        self.deliver([&] { text = self.m_events.entityText(key); });
        return text && !self.m_stopped ? self.characterEntity(key, *text) : nullptr;
    }

    static void startDocument(void* context)
    {
        XMLPushParser& self = of(context);
        self.deliver([&] { self.m_events.startDocument(); });
    }

    static void endDocument(void* context)
    {
        XMLPushParser& self = of(context);
        self.deliver([&] { self.m_events.endDocument(); });
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes)
    {
        XMLPushParser& self = of(context);
        self.deliver([&] {
            self.m_events.startElement(localName, prefix, uri, namespaceCount, namespaces, attributeCount, attributes);
        });
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        XMLPushParser& self = of(context);
        self.deliver([&] { self.m_events.endElement(localName, prefix, uri); });
    }

    static void characters(void* context, const xmlChar* characters, int length)
    {
        // An entity that stands for nothing arrives as an empty run; it is no text.
        if (length <= 0) return;
        XMLPushParser& self = of(context);
        self.deliver(
            [&] { self.m_events.characters(std::string_view(reinterpret_cast<const char*>(characters), length)); });
    }

    static void structuredError(void* context, xmlErrorPtr error)
    {
        XMLPushParser& self = of(context);
        if (self.m_stopped || !error || error->level == XML_ERR_WARNING) return;
        bool fatal = true;
        self.deliver([&] { fatal = self.m_events.isFatal(*error); });
        if (!fatal || self.m_stopped) return;
        self.stop();
        // Told after the stop, which the events may count on.
        try {
            self.m_events.error(*error);
        } catch (...) {
            self.m_exception = std::current_exception();
        }
    }
};

template <typename Call> void XMLPushParser::deliver(Call&& call)
{
    if (m_stopped) return;
    try {
        call();
    } catch (...) {
        m_exception = std::current_exception();
        stop();
    }
}

XMLPushParser::XMLPushParser(Events& events)
    : m_events(events)
{
    // libxml2 wants its global tables built once before threads parse at the same time.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });

    // libxml2 keeps this handler per thread.
    m_savedGenericError = xmlGenericError;
    m_savedGenericErrorContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, logGenericError);

    xmlSAXHandler handler = Callbacks::handler();
    m_context = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
    if (!m_context) {
        xmlSetGenericErrorFunc(m_savedGenericErrorContext, m_savedGenericError);
        throw std::bad_alloc();
    }
    // Without DTD loading, entity substitution or validation options no external subset or entity is read;
    // NONET also refuses any network fetch.
    xmlCtxtUseOptions(m_context, XML_PARSE_NONET);
}

XMLPushParser::~XMLPushParser()
{
    // libxml2 keeps a document of its own when a DTD declares entities in SAX mode; the context does not free it.
    if (m_context->myDoc) xmlFreeDoc(m_context->myDoc);
    m_context->myDoc = nullptr;
    xmlFreeParserCtxt(m_context);
    xmlSetGenericErrorFunc(m_savedGenericErrorContext, m_savedGenericError);
}

void XMLPushParser::parse(std::string_view source, size_t chunkSize)
{
    chunkSize = std::max<size_t>(chunkSize, 1);
    for (size_t at = 0; at < source.size() && !m_stopped; at += chunkSize) {
        size_t size = std::min(chunkSize, source.size() - at);
        xmlParseChunk(m_context, source.data() + at, static_cast<int>(size), 0);
    }
    if (!m_stopped) xmlParseChunk(m_context, nullptr, 0, 1);
    if (m_exception) std::rethrow_exception(std::exchange(m_exception, nullptr));
}

void XMLPushParser::stop()
{
    if (m_stopped) return;
    m_stopped = true;
    xmlStopParser(m_context);
}

bool XMLPushParser::inDocumentTypeDeclaration() const
{
    return m_context->inSubset != 0;
}

int XMLPushParser::lineNumber() const
{
    return xmlSAX2GetLineNumber(m_context);
}

int XMLPushParser::columnNumber() const
{
    return xmlSAX2GetColumnNumber(m_context);
}

xmlEntityPtr XMLPushParser::characterEntity(std::string_view name, std::string_view content)
{
    auto& slot = m_entities[std::string(name)];
    if (!slot) {
        slot = std::make_unique<CharacterEntity>();
        slot->name = name;
        slot->content = content;
        xmlEntity& entity = slot->entity;
        entity.type = XML_ENTITY_DECL;
        entity.name = reinterpret_cast<const xmlChar*>(slot->name.c_str());
        // The predefined type makes libxml2 pass the content to the characters callback without parsing it.
        entity.etype = XML_INTERNAL_PREDEFINED_ENTITY;
        entity.content = reinterpret_cast<xmlChar*>(slot->content.data());
        // A record with `orig` set is never given a string to own.
        entity.orig = entity.content;
        entity.length = static_cast<int>(slot->content.size());
    }
    return &slot->entity;
}

std::string XMLPushParser::attributeValue(const xmlChar* begin, const xmlChar* end)
{
    std::string_view raw(reinterpret_cast<const char*>(begin), end - begin);
    std::string value;
    value.reserve(raw.size());
    for (size_t at = 0; at < raw.size();) {
        if (raw.compare(at, 5, "&#38;") == 0) {
            value += '&';
            at += 5;
        } else {
            value += raw[at++];
        }
    }
    return value;
}

XMLAttributes XMLPushParser::startTagAttributes(int namespaceCount, const xmlChar** namespaces, int attributeCount,
    const xmlChar** attributes, NamespaceDeclarations declarations)
{
    XMLAttributes list;
    if (declarations == NamespaceDeclarations::AsAttributes) {
        for (int i = 0; i < namespaceCount; ++i) {
            const auto* declared = reinterpret_cast<const char*>(namespaces[2 * i]);
            const auto* uri = reinterpret_cast<const char*>(namespaces[2 * i + 1]);
            list.append(declared ? std::string("xmlns:") + declared : "xmlns", uri ? uri : "");
        }
    }
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        list.append(qualifiedName(attribute[1], attribute[0]), attributeValue(attribute[3], attribute[4]));
    }
    return list;
}

std::string XMLPushParser::qualifiedName(const xmlChar* prefix, const xmlChar* localName)
{
    std::string name;
    if (prefix) {
        name = reinterpret_cast<const char*>(prefix);
        name += ':';
    }
    if (localName) name += reinterpret_cast<const char*>(localName);
    return name;
}

std::string XMLPushParser::errorMessage(const xmlError& error)
{
    std::string message = error.message ? error.message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

} // namespace lumentra::fnd
