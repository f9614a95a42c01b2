#pragma once
// One entry of the dictionary's reply, turned into styled text for drawing into a bitmap of pixels (sizes are
// points times the screen scale at the time the entry is made):
//
//   heading (Verdana-Bold 16), then ", " and the lexical category in grey (Verdana 16) or a line end;
//   the transcription, singular and plural (Verdana 14), on a line of its own;
//   each sense that has a description, numbered by its place among all senses (a sense without one keeps its
//   number unused): "N. ", its tags in green (Verdana-Italic 14), the description (Verdana 14) and its
//   examples in blue (Verdana-Italic 14) as " ◆ text(author, title, date)", ending in a line end.
//
// A member of the wrong JSON type counts as absent, as a null does, and so do elements of the wrong type in
// the arrays.
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "text/Forward.h"

namespace lumentra {

class epubWiktionaryPage {
public:
    // `entry` is one element of the reply; anything but an object gives an entry without text.
    explicit epubWiktionaryPage(const fnd::Value& entry);

    // "requestid" as a number or as numeric text; 0 when absent.
    int requestId() const { return m_requestId; }
    // "keyword", "source", "link" (UTF-8; empty when absent).
    const std::string& pageTitle() const { return m_pageTitle; }
    const std::string& source() const { return m_source; }
    const std::string& sourceLink() const { return m_sourceLink; }
    // Never filled by the service.
    int pageId() const { return m_pageId; }
    // Never null.
    const std::shared_ptr<const txt::AttributedString>& formattedText() const { return m_formattedText; }

private:
    int m_requestId = 0;
    std::string m_pageTitle;
    std::string m_source;
    int m_pageId = 0;
    std::string m_sourceLink;
    std::shared_ptr<const txt::AttributedString> m_formattedText;
};

} // namespace lumentra
