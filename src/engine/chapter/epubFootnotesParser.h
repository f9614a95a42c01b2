#pragma once
// The notes of a notes file, by id, so that a tapped note link can show its note. A note starts at an "a"
// element with an "id" (or else a "name") or at a "div" element with an "id"; it ends at the next note's start,
// or at the end of its own element once it has text.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

class epubFootnotesParser final : private fnd::XMLParserDelegate {
public:
    // Reads the file's notes at once, from the same normalised text that the chapter parser reads; null for an
    // empty path. A file that cannot be read has no notes; a parse error keeps the notes stored before it.
    static std::unique_ptr<epubFootnotesParser> create(const std::string& path);

    const std::string& footnotesFile() const { return m_footnotesFile; }
    // Note id to note text, as written (white space kept).
    const std::map<std::string, std::u16string>& footnotes() const { return m_footnotes; }
    const std::optional<std::string>& lastFootnoteId() const { return m_lastFootnoteId; }

private:
    explicit epubFootnotesParser(std::string path)
        : m_footnotesFile(std::move(path))
    {
    }

    void didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string&, const std::string&,
        const fnd::XMLAttributes& attributes) override;
    void didEndElement(
        fnd::XMLParser&, const std::string& elementName, const std::string&, const std::string&) override;
    void foundCharacters(fnd::XMLParser&, std::string_view characters) override;
    void parserDidEndDocument(fnd::XMLParser&) override;

    void open(const std::string& id, int style);
    // Stores the note being read and starts on an empty text; the note stays open.
    void flush();
    // Stores the note being read and closes it.
    void close();

    std::string m_footnotesFile;
    std::map<std::string, std::u16string> m_footnotes;
    std::u16string m_footnoteText;
    std::optional<std::string> m_lastFootnoteId;
    // 0 when the note was opened by an "a" element, 1 by a "div".
    int m_lastFootnoteParsingStyle = 0;
};

} // namespace lumentra
