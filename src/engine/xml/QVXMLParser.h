#pragma once
// The event-driven XML reader under every book file that the engine parses itself (chapters, FB2 books and their
// converted files). It reads the file's normalised text (BookXMLNormalization.h) into libxml2's push parser in
// 1024-byte chunks and reports it to a QVXMLParserDelegate.
//
// - Predefined entities, character references and the XHTML named entities read as their characters. Another
//   named entity, in delegate mode (`resolveExternalEntities`, the default), reads as what the delegate answers;
//   otherwise it reads as nothing.
// - Entities declared in the document are never expanded, so no entity can blow up; no DTD, external entity or
//   network resource is ever loaded.
// - The first error is logged and reported, and stops the parse: no event follows it.
// - An exception thrown by the delegate stops the parse and leaves `parse` once libxml2 has returned.
#include <optional>
#include <string>

namespace lumentra {

class QVXMLParserDelegate;

// The domain of the reader's parse errors: code 0, libxml2's message and the line in the user info, under the
// keys of fnd::XMLParser's errors (NSXMLParserErrorMessageKey, NSXMLParserErrorLineNumberKey).
inline constexpr const char* QVXMLParserErrorDomain = "Parser error";

class QVXMLParser {
public:
    // Reads and normalises the file now. A file that cannot be read gives a reader without source, whose parse
    // reports the empty document as an error.
    explicit QVXMLParser(const std::string& path);

    // Not owned; must outlive `parse`.
    void setDelegate(QVXMLParserDelegate* delegate) { m_delegate = delegate; }
    QVXMLParserDelegate* delegate() const { return m_delegate; }
    void setResolveExternalEntities(bool resolve) { m_resolveExternalEntities = resolve; }
    bool resolveExternalEntities() const { return m_resolveExternalEntities; }
    // The normalised text being read, or nothing when the file could not be read.
    const std::optional<std::string>& sourceFile() const { return m_source; }

    // Parses the whole text synchronously on the calling thread.
    void parse();
    // From inside a delegate method: no further event, not even the end of the document.
    void abortParsing();

private:
    friend class QVXMLParserSession;

    QVXMLParserDelegate* m_delegate = nullptr;
    std::optional<std::string> m_source;
    bool m_resolveExternalEntities = true;
    class QVXMLParserSession* m_session = nullptr;
};

} // namespace lumentra
