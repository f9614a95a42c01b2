/*
 * Gathers the package facts in one streaming pass that the constructor runs to its end, so the
 * getters hold their final values once it returns. Start tags either store an attribute value at
 * once or open an empty title or author, which foundCharacters fills until the end tag; two
 * waiting flags carry that state between callbacks. An XML error only marks the object failed, and
 * what was read before it stays.
 */
#include "engine/epub/epubOpfParser.h"

#include "engine/book/InvalidBookException.h"
#include "engine/epub/EpubDescriptionFile.h"
#include "engine/epub/EpubHref.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"

namespace lumentra {

namespace {

constexpr const char* kNcxMediaType = "application/x-dtbncx+xml";

// EPUB 3 books, and many EPUB 2 books, give their author no role at all; an editor or an illustrator has
// a role of its own and is no author.
bool isAuthor(const fnd::XMLAttributes& attributes)
{
    const std::string* role = attributes.find("opf:role");
    return !role || role->empty() || *role == "aut";
}

} // namespace

epubOpfParser::epubOpfParser(const std::string& path, const std::string& bookRoot)
    : m_bookRoot(bookRoot)
    , m_epubFolder(fnd::deletingLastPathComponent(path))
{
    std::optional<fnd::XMLParser> parser = openEpubDescriptionFile(path);
    if (!parser) throw InvalidBookException::withKey(InvalidBookKey::NoOpf);
    parser->setDelegate(this);
    // Package elements are prefixed ("dc:title") or not, as each book pleases: compare local names.
    parser->setShouldProcessNamespaces(fnd::NamespaceProcessing::On);
    parser->parse();
}

void epubOpfParser::didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string&,
    const std::string&, const fnd::XMLAttributes& attributes)
{
    if (elementName == "item") {
        std::string mediaType = attributes.get("media-type");
        // The id counts only for "text/xml", a type too general to mark an NCX by itself: such an
        // item with the id "toc" is passed over.
        if (mediaType == kNcxMediaType || (mediaType == "text/xml" && attributes.get("id") == "ncx"))
            m_ncxFile = resolveEpubHref(m_epubFolder, attributes.get("href"), m_bookRoot);
    } else if (elementName == "spine") {
        m_pageProgressionRightToLeft = attributes.get("page-progression-direction") == "rtl";
    } else if (elementName == "title") {
        // A title that was opened but stayed empty counts as found: after an empty "title"
        // element, a second one holding "B" is ignored and the name stays "".
        if (m_bookName) return;
        m_bookName.emplace();
        m_waitingForName = true;
    } else if (elementName == "creator") {
        if (m_bookAuthor || !isAuthor(attributes)) return;
        m_bookAuthor.emplace();
        m_waitingForAuthor = true;
    }
}

void epubOpfParser::didEndElement(
    fnd::XMLParser&, const std::string& elementName, const std::string&, const std::string&)
{
    if (elementName == "title")
        m_waitingForName = false;
    else if (elementName == "creator")
        m_waitingForAuthor = false;
}

void epubOpfParser::foundCharacters(fnd::XMLParser&, std::string_view characters)
{
    // Text may come in pieces, so it is appended. A flag is raised only after its optional was
    // emplaced, which keeps the dereference valid.
    if (m_waitingForName)
        m_bookName->append(characters);
    else if (m_waitingForAuthor)
        m_bookAuthor->append(characters);
}

void epubOpfParser::parseErrorOccurred(fnd::XMLParser&, const fnd::Error&)
{
    m_failed = true;
}

} // namespace lumentra
