#include "engine/epub/epubNcxParser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/EpubHref.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"

namespace lumentra {

namespace {

// The leading decimal integer of `text` after white space, as the platform reads one: 0 when there is none,
// clamped to the 32-bit range.
constexpr const char* kNcxNamespace = "http://www.daisy.org/z3986/2005/ncx/";

int32_t intValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

epubNcxParser::epubNcxParser(const std::string& path, const std::string& bookRoot)
    : m_bookRoot(bookRoot)
    , m_epubFolder(fnd::deletingLastPathComponent(path))
{
    std::optional<fnd::XMLParser> parser = fnd::XMLParser::withContentsOfFile(path);
    if (!parser) throw InvalidBookException::withKey(InvalidBookKey::NoToc);
    parser->setDelegate(this);
    parser->parse();
    // Found at the end of the document, raised here: never through the XML library.
    if (m_readOrderClash) throw InvalidBookException::withKey(InvalidBookKey::TocReadOrderCheckFail);
    if (m_contents.empty()) throw InvalidBookException::withKey(InvalidBookKey::BadToc);
}

// An element is known by its local name when it is written without a prefix (as ever, whatever the default
// namespace) or with a prefix bound to the NCX namespace. The parser reads names as written and hands namespace
// declarations over as attributes; a prefix bound elsewhere, or not at all, names no NCX element and is no error.
std::string epubNcxParser::ncxName(const std::string& qualifiedName) const
{
    size_t colon = qualifiedName.find(':');
    if (colon == std::string::npos) return qualifiedName;
    std::string_view prefix(qualifiedName.data(), colon);
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it)
        if (it->prefix == prefix) return it->uri == kNcxNamespace ? qualifiedName.substr(colon + 1) : std::string();
    return std::string();
}

void epubNcxParser::didStartElement(fnd::XMLParser&, const std::string& writtenName, const std::string&,
    const std::string&, const fnd::XMLAttributes& attributes)
{
    ++m_depth;
    for (const auto& [name, value] : attributes)
        if (fnd::hasPrefix(name, "xmlns:")) m_namespaces.push_back({ name.substr(6), value, m_depth });
    const std::string elementName = ncxName(writtenName);
    if (elementName == "navPoint") {
        auto entry = std::make_shared<epubContentsElement>();
        if (const std::string* id = attributes.find("id")) entry->setNumber(*id);
        if (const std::string* playOrder = attributes.find("playOrder"))
            entry->setReadOrder(intValue(*playOrder));
        else
            m_didFailToSetReadOrder = true;
        entry->setLevel(static_cast<int32_t>(m_elementsStack.size()));
        m_elementsStack.push_back(entry);
        m_contents.push_back(std::move(entry));
    } else if (elementName == "text") {
        m_text.emplace();
    } else if (elementName == "content") {
        std::string src = attributes.get("src");
        size_t hash = src.find('#');
        std::optional<std::string> file = resolveEpubHref(m_epubFolder, src.substr(0, hash), m_bookRoot);
        // A content outside any navPoint (a page list's) still marks its file as shared.
        if (file) ++m_filesUseCount[*file];
        if (m_elementsStack.empty()) return;
        epubContentsElement& entry = *m_elementsStack.back();
        entry.setFileName(file);
        if (hash != std::string::npos) entry.setStartAnchor(src.substr(hash + 1));
    }
}

void epubNcxParser::didEndElement(
    fnd::XMLParser&, const std::string& writtenName, const std::string&, const std::string&)
{
    const std::string elementName = ncxName(writtenName);
    while (!m_namespaces.empty() && m_namespaces.back().depth == m_depth) m_namespaces.pop_back();
    if (m_depth > 0) --m_depth;
    if (elementName == "navPoint") {
        if (!m_elementsStack.empty()) m_elementsStack.pop_back();
    } else if (elementName == "text" && m_text) {
        // The document's own title has no navPoint around it and names no entry.
        if (!m_elementsStack.empty()) m_elementsStack.back()->setTitle(fnd::replaceAll(*m_text, " /", "."));
        m_text.reset();
    }
}

void epubNcxParser::foundCharacters(fnd::XMLParser&, std::string_view characters)
{
    if (m_text) m_text->append(characters);
}

void epubNcxParser::parseErrorOccurred(fnd::XMLParser&, const fnd::Error&)
{
    m_failed = true;
}

void epubNcxParser::parserDidEndDocument(fnd::XMLParser&)
{
    std::set<int32_t> readOrders;
    for (size_t i = 0; i < m_contents.size(); ++i) {
        epubContentsElement& entry = *m_contents[i];
        entry.setIndex(static_cast<int32_t>(i));
        if (m_didFailToSetReadOrder) entry.setReadOrder(static_cast<int32_t>(i));
        if (!readOrders.insert(entry.readOrder()).second) m_readOrderClash = true;

        const std::optional<std::string>& file = entry.fileName();
        auto count = file ? m_filesUseCount.find(*file) : m_filesUseCount.end();
        if (count == m_filesUseCount.end() || count->second < 2) continue;
        entry.setSharesFileWithOtherChapters(true);
        if (i + 1 < m_contents.size()) {
            const epubContentsElement& next = *m_contents[i + 1];
            if (next.startAnchor() && next.fileName() == file) entry.setFinishAnchor(next.startAnchor());
        }
    }
}

} // namespace lumentra
