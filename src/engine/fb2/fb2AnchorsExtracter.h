#pragma once
// Where every element id of an FB2 book will lie once the book is converted, so that the converter can rewrite
// internal links into "file#id" form. It reads the book file before the conversion and numbers the sections
// exactly as the converter numbers its section files.
#include <map>
#include <string>

#include "engine/xml/QVXMLParserDelegate.h"

namespace lumentra {

struct fb2AnchoredPosition {
    std::string filename; // "section%d.xml" or "notes.xml"
    std::string tagId;
};

class fb2AnchorsExtracter final : private QVXMLParserDelegate {
public:
    fb2AnchorsExtracter();

    // Maps the ids of the FB2 file at `path`, replacing what an earlier call found. False (and logged) when the
    // reader reported an error; the ids met before it stay mapped.
    bool parseFb2(const std::string& path);
    // The same over a reader of the book that the caller parses again afterwards: the file is read once.
    // Leaves this extracter as the reader's delegate.
    bool parseFb2(QVXMLParser& reader);

    // "file#id" for a mapped id, "#id" otherwise.
    std::string fullHrefForAnchor(const std::string& anchor) const;
    const std::map<std::string, fb2AnchoredPosition>& positionsByIds() const { return m_positionsByIds; }

private:
    void parserDidStartDocument(QVXMLParser&) override;
    void didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes) override;
    void didEndElement(QVXMLParser&, const std::string& elementName) override;
    void parseErrorOccurred(QVXMLParser&, const fnd::Error&) override;

    std::map<std::string, fb2AnchoredPosition> m_positionsByIds;
    int m_sectionIndex = 0;
    bool m_parsingSection = false;
    bool m_parsingNotes = false;
    bool m_parserFailed = false;
};

} // namespace lumentra
