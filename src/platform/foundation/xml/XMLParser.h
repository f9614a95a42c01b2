#pragma once
// The platform's event-driven XML parser: reads one document from memory, synchronously, and reports it to a
// delegate (XMLParserDelegate.h).
//
// - Namespace processing is off by default: element names as written ("dc:title"). On, element names are local
//   names ("title"). Attribute keys are qualified names ("opf:role") either way.
// - The XHTML named entities (nbsp, mdash, laquo, hellip, …) read as their characters, without any error; any
//   other undeclared entity is an error.
// - The first error stops the parse: the delegate hears `parseErrorOccurred` and nothing after it, not even the
//   end of the document. Warnings are not errors.
// - No DTD, no external entity and nothing from the network is ever loaded.
// - An exception thrown by the delegate stops the parse and leaves `parse` once libxml2 has returned.
#include <optional>
#include <string>

#include "foundation/Error.h"

namespace lumentra::fnd {

class XMLParserDelegate;

inline constexpr const char* NSXMLParserErrorDomain = "NSXMLParserErrorDomain";
// The codes of parse errors are libxml2's; this one says that the delegate aborted the parse.
inline constexpr long NSXMLParserDelegateAbortedParseError = 512;
// Keys of a parse error's user info.
inline constexpr const char* NSXMLParserErrorMessageKey = "NSXMLParserErrorMessage";
inline constexpr const char* NSXMLParserErrorLineNumberKey = "NSXMLParserErrorLineNumber";
inline constexpr const char* NSXMLParserErrorColumnKey = "NSXMLParserErrorColumn";

enum class NamespaceProcessing { Off, On };

class XMLParser {
public:
    explicit XMLParser(std::string document)
        : m_document(std::move(document))
    {
    }
    // A parser over the file's bytes, or nothing when the file cannot be read.
    static std::optional<XMLParser> withContentsOfFile(const std::string& path);

    // Not owned; must outlive `parse`.
    void setDelegate(XMLParserDelegate* delegate) { m_delegate = delegate; }
    XMLParserDelegate* delegate() const { return m_delegate; }
    void setShouldProcessNamespaces(NamespaceProcessing processing) { m_namespaces = processing; }
    NamespaceProcessing shouldProcessNamespaces() const { return m_namespaces; }

    // Reads the whole document; true when it was read to its end without error or abort.
    bool parse();
    // From inside a delegate method: no further event; `parse` answers false.
    void abortParsing();
    // What ended the last parse early, if anything did.
    const std::optional<Error>& parserError() const { return m_error; }
    // The position being read, while parsing (1-based; 0 outside a parse).
    int lineNumber() const;
    int columnNumber() const;

private:
    friend class XMLParserSession;

    std::string m_document;
    XMLParserDelegate* m_delegate = nullptr;
    NamespaceProcessing m_namespaces = NamespaceProcessing::Off;
    std::optional<Error> m_error;
    class XMLParserSession* m_session = nullptr;
};

} // namespace lumentra::fnd
