#include "engine/chapter/epubXMLParser.h"

#include "engine/chapter/BookPaths.h"
#include "engine/chapter/ChapterStyler.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParserDelegate.h"
#include "engine/xml/QVXMLParser.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"
#include "text/AttributedString.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace lumentra {

namespace {

enum class Element : uint8_t {
    Other,
    Title,
    Link,
    Style,
    Body,
    LineBreak,
    Inline,
    Block,
    Image,
    Anchor,
};

using fnd::isNewline;
using fnd::isWhitespace;

// A no-break space is text, not white space to collapse.
bool isContent(char16_t c)
{
    return c == 0xA0 || !(isWhitespace(c) || isNewline(c));
}
bool isLineEnd(char16_t c)
{
    return isNewline(c) || c == 0xFFFD;
}
bool isBlank(char16_t c)
{
    return isWhitespace(c) || isNewline(c) || c == 0xFFFD;
}
// What a page collapses, as XHTML's normal white space does: spaces, tabs and line ends, never a no-break space.
bool isCollapsible(char16_t c)
{
    return c == u' ' || c == u'\t' || isNewline(c);
}

constexpr char16_t objectReplacement = 0xFFFD;

// Room for the text of a chapter file, so that it is not copied as it grows: no more UTF-16 units than the
// source has characters (a four-byte one gives two), markup included; every break and space the parser adds
// stands for markup.
size_t textCapacityFor(std::string_view source)
{
    size_t units = 0;
    for (const char c : source) {
        const auto b = static_cast<unsigned char>(c);
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}
constexpr std::u16string_view threeNoBreakSpaces = u"\u00A0\u00A0\u00A0";

Element elementNamed(const std::string& name)
{
    static const std::unordered_map<std::string_view, Element> table = {
        { "title", Element::Title },
        { "link", Element::Link },
        { "style", Element::Style },
        { "body", Element::Body },
        { "br", Element::LineBreak },
        { "em", Element::Inline },
        { "i", Element::Inline },
        { "b", Element::Inline },
        { "sub", Element::Inline },
        { "sup", Element::Inline },
        { "span", Element::Inline },
        { "p", Element::Block },
        { "div", Element::Block },
        { "h1", Element::Block },
        { "h2", Element::Block },
        { "h3", Element::Block },
        { "h4", Element::Block },
        { "h5", Element::Block },
        { "h6", Element::Block },
        { "blockquote", Element::Block },
        { "ul", Element::Block },
        { "ol", Element::Block },
        { "li", Element::Block },
        { "img", Element::Image },
        { "a", Element::Anchor },
    };
    auto found = table.find(name);
    return found == table.end() ? Element::Other : found->second;
}

// Elements that open a node of the tree (the body opens its root).
bool opensNode(Element element)
{
    switch (element) {
    case Element::Body:
    case Element::LineBreak:
    case Element::Inline:
    case Element::Block:
    case Element::Image:
    case Element::Anchor:
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<epubXMLParser> epubXMLParser::create(const std::string& path, gfx::Size targetSize, float baseFontSize,
    const ChapterStyler& styler, const std::string& bookFolder, epubXMLParserDelegate* delegate)
{
    return make(path, targetSize, baseFontSize, &styler, bookFolder, delegate);
}

std::unique_ptr<epubXMLParser> epubXMLParser::createUnstyled(const std::string& path, gfx::Size targetSize,
    float baseFontSize, const std::string& bookFolder, epubXMLParserDelegate* delegate)
{
    return make(path, targetSize, baseFontSize, nullptr, bookFolder, delegate);
}

std::unique_ptr<epubXMLParser> epubXMLParser::make(const std::string& path, gfx::Size targetSize, float baseFontSize,
    const ChapterStyler* styler, const std::string& bookFolder, epubXMLParserDelegate* delegate)
{
    if (path.empty()) return nullptr;
    auto absolute = [](const std::string& p) {
        std::error_code error;
        auto full = std::filesystem::absolute(p, error);
        return fnd::standardizePath(error ? p : full.string());
    };
    std::string xmlPath = absolute(path);
    std::string folder = bookFolder.empty() ? bookFolderOfChapter(xmlPath) : absolute(bookFolder);
    std::unique_ptr<epubXMLParser> parser(new epubXMLParser(xmlPath, targetSize, baseFontSize, folder));
    parser->m_delegate = delegate;
    parser->parse(styler);
    return parser;
}

epubXMLParser::epubXMLParser(std::string path, gfx::Size targetSize, float baseFontSize, std::string bookFolder)
    : m_xmlPath(std::move(path))
    , m_bookFolder(std::move(bookFolder))
    , m_targetSize(targetSize)
    , m_baseFontSize(baseFontSize)
{
    m_rawText.reserve(1024);
}

epubXMLParser::~epubXMLParser() = default;

void epubXMLParser::parse(const ChapterStyler* styler)
{
    m_parsing = true;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(m_xmlPath, error);
    if (!error && size > kMaxChapterFileSize) {
        m_failed = true;
        m_failure
            = fnd::format("the file holds %ju bytes, more than the %ju a chapter may hold", size, kMaxChapterFileSize);
        return;
    }
    QVXMLParser reader(m_xmlPath);
    if (const std::optional<std::string>& source = reader.sourceFile()) m_rawText.reserve(textCapacityFor(*source));
    reader.setDelegate(this);
    reader.parse();
    // The cascade and the delegate run after libxml2 has returned, never inside its callbacks.
    if (m_text) {
        if (styler) styler->styleChapter(*this);
        if (m_delegate) m_delegate->parserDidFinishLoading(*this);
    }
}

const std::u16string* epubXMLParser::text() const
{
    if (m_text) return &*m_text;
    return m_textHolder ? &m_textHolder->string() : nullptr;
}

std::shared_ptr<txt::AttributedString> epubXMLParser::startAttributedText()
{
    std::shared_ptr<txt::AttributedString> text;
    if (m_text) {
        text = std::make_shared<txt::AttributedString>(std::move(*m_text));
        m_text.reset();
        m_textHolder = text;
    } else if (m_textHolder) {
        text = std::make_shared<txt::AttributedString>(m_textHolder->string());
    } else {
        return nullptr;
    }
    m_attributedText = text;
    return text;
}

const std::map<std::string, std::u16string>& epubXMLParser::entityMap()
{
    static const std::map<std::string, std::u16string> map = {
        { "nbsp", u"\u00A0" },
        { "mdash", u"\u2014" },
        { "lsquo", u"\u2018" },
        { "rsquo", u"\u2019" },
        { "ldquo", u"\u201C" },
        { "rdquo", u"\u201D" },
        { "shy", u"\u00AD" },
    };
    return map;
}

std::string epubXMLParser::resolveExternalEntityName(QVXMLParser&, const std::string& name)
{
    const auto found = entityMap().find(name);
    return found == entityMap().end() ? std::string() : fnd::toUtf8(found->second);
}

void epubXMLParser::didStartElement(QVXMLParser&, const std::string& name, const fnd::XMLAttributes& attributes)
{
    flushCharacters();
    // Markup inside a style block is part of the style.
    if (m_bodyStyleDepth > 0) {
        ++m_bodyStyleDepth;
        return;
    }
    Element element = elementNamed(name);
    bool opened = false;
    switch (element) {
    case Element::Title:
        m_chapterTitlePos = m_rawText.size();
        break;
    case Element::Link:
        if (attributes.get("type") == "text/css" && attributes.get("rel") == "stylesheet") {
            const std::string* href = attributes.find("href");
            m_cssFile = href ? std::optional<std::string>(*href) : std::nullopt;
        }
        break;
    case Element::Style:
        m_inlineStyleIsValid = attributes.get("type") == "text/css";
        m_styleStartPos = m_rawText.size();
        if (m_rootNode) m_bodyStyleDepth = 1;
        break;
    case Element::Body:
        startBody(attributes);
        opened = true;
        break;
    case Element::LineBreak:
        opened = push(name, attributes);
        break;
    case Element::Inline:
        opened = push(name == "i" ? "em" : name, attributes);
        break;
    case Element::Block:
        paragraphBreak();
        opened = push(name, attributes);
        break;
    case Element::Image:
        opened = push(name, attributes);
        if (const std::string* src = attributes.find("src"); src && opened) {
            if (auto file = resolveBookPath(fnd::deletingLastPathComponent(m_xmlPath), *src, m_bookFolder))
                m_currentNode->setSrc(*file);
        }
        break;
    case Element::Anchor: {
        m_footnoteStartIndex = m_rawText.size();
        m_footnoteHref.reset();
        if (const std::string* href = attributes.find("href")) {
            std::string target = fnd::hasPrefix(*href, "#") ? fnd::lastPathComponent(m_xmlPath) + *href : *href;
            if (resolveLink(target)) m_footnoteHref = std::move(target);
        }
        opened = push(name, attributes);
        break;
    }
    case Element::Other:
        break;
    }
    if (opened && m_currentNode) {
        m_currentNode->setLocation(m_rawText.size());
        if (!m_currentNode->src().empty()) {
            auto image = epubImage::imageWithSrc(m_currentNode->src(), m_rawText.size());
            m_currentNode->setImage(image);
            m_images.push_back(std::move(image));
        }
    }
    if (const std::string* id = attributes.find("id")) m_anchors[*id] = m_rawText.size();
}

void epubXMLParser::didEndElement(QVXMLParser& reader, const std::string& name)
{
    if (m_abort.load()) return reader.abortParsing();
    flushCharacters();
    if (m_bodyStyleDepth > 0 && --m_bodyStyleDepth > 0) return;
    Element element = elementNamed(name);
    // Past the deepest level an element that would open a node opened none: it leaves the node above alone.
    epubTagNode* noted = opensNode(element) && m_unopened == 0 ? m_currentNode : nullptr;
    switch (element) {
    case Element::Title:
        if (m_chapterTitlePos <= m_rawText.size()) m_chapterTitle = textFrom(m_chapterTitlePos);
        break;
    case Element::Style:
        if (m_inlineStyleIsValid && m_rawText.size() > m_styleStartPos) m_inlineStyle = textFrom(m_styleStartPos);
        // A style block in the body (an SVG's, say) is no chapter text.
        if (m_rootNode && m_rawText.size() > m_styleStartPos) m_rawText.resize(m_styleStartPos);
        break;
    case Element::LineBreak:
        m_rawText += u'\n';
        pop();
        break;
    case Element::Inline:
    case Element::Image:
        pop();
        break;
    case Element::Block:
        paragraphBreak();
        pop();
        break;
    case Element::Anchor:
        if (m_footnoteHref && m_footnoteStartIndex <= m_rawText.size())
            m_footnotes[{ m_footnoteStartIndex, m_rawText.size() - m_footnoteStartIndex }] = *m_footnoteHref;
        pop();
        break;
    case Element::Body:
    case Element::Link:
    case Element::Other:
        break;
    }
    if (noted) {
        size_t length = m_rawText.size();
        noted->setLength(length >= noted->location() ? length - noted->location() : 0);
        // The picture's character follows the node's range, so an image node covers no character.
        if (noted->image()) {
            noted->image()->setTextPosition(m_rawText.size());
            m_rawText += objectReplacement;
        }
    }
}

void epubXMLParser::foundCharacters(QVXMLParser&, std::string_view characters)
{
    m_pendingCharacters += characters;
}

void epubXMLParser::parseErrorOccurred(QVXMLParser&, const fnd::Error& error)
{
    m_failed = true;
    const std::string message = error.userInfo().get(fnd::NSXMLParserErrorMessageKey).asString();
    const long line = error.userInfo().get(fnd::NSXMLParserErrorLineNumberKey).asInt();
    m_failure
        = message.empty() ? "the file is not well-formed XML" : fnd::format("%s (line %ld)", message.c_str(), line);
}

void epubXMLParser::parserDidEndDocument(QVXMLParser&)
{
    flushCharacters();
    // Nothing is added to the text after the end of the document.
    // Room kept for markup that gave no text is given back when it is most of it.
    if (m_rawText.capacity() > 2 * m_rawText.size() + 4096) m_rawText.shrink_to_fit();
    m_text = std::move(m_rawText);
    m_rawText.clear();
    // A picture takes its position when its element ends, so one nested in another ends first: text order is
    // what every lookup by position needs.
    std::stable_sort(m_images.begin(), m_images.end(),
        [](const auto& a, const auto& b) { return a->textPosition() < b->textPosition(); });
    m_parsing = false;
}

// The reader may hand one run of text over in pieces (at references, at its buffer ends); the white-space rules
// apply to the whole run between two tags, so the same chapter always reads the same.
void epubXMLParser::flushCharacters()
{
    if (m_pendingCharacters.empty()) return;
    const size_t start = m_rawText.size();
    fnd::appendUtf16(m_rawText, m_pendingCharacters);
    m_pendingCharacters.clear();
    settleRun(start);
}

// The run appended at `start`: white space alone shrinks to one space (none after a line end, a picture or another
// space); otherwise three no-break spaces in a row (taken from the left) read "\t" and each stretch of spaces, tabs
// and line ends reads one space, none where the text already has a space or a line end (an indented source would
// otherwise open holes in its lines).
void epubXMLParser::settleRun(size_t start)
{
    if (std::none_of(m_rawText.begin() + ptrdiff_t(start), m_rawText.end(), isContent)) {
        m_rawText.resize(start);
        if (!m_rawText.empty() && !isBlank(m_rawText.back())) m_rawText += u' ';
        return;
    }
    bool spaceStands = start == 0 || m_rawText[start - 1] == u' ' || isNewline(m_rawText[start - 1]);
    size_t out = start;
    int noBreakSpaces = 0;
    for (size_t at = start; at < m_rawText.size(); ++at) {
        const char16_t c = m_rawText[at];
        if (isCollapsible(c)) {
            if (!spaceStands) m_rawText[out++] = u' ';
            spaceStands = true;
            noBreakSpaces = 0;
            continue;
        }
        spaceStands = false;
        if (c == threeNoBreakSpaces[0] && ++noBreakSpaces == int(threeNoBreakSpaces.size())) {
            out -= threeNoBreakSpaces.size() - 1;
            m_rawText[out++] = u'\t';
            noBreakSpaces = 0;
            continue;
        }
        if (c != threeNoBreakSpaces[0]) noBreakSpaces = 0;
        m_rawText[out++] = c;
    }
    m_rawText.resize(out);
}

void epubXMLParser::paragraphBreak()
{
    if (!m_rawText.empty() && !isLineEnd(m_rawText.back())) m_rawText += u'\n';
}

bool epubXMLParser::push(const std::string& nodeName, const fnd::XMLAttributes& attributes)
{
    if (m_depth >= kMaxElementDepth) {
        ++m_unopened;
        return false;
    }
    ++m_depth;
    auto node = epubTagNode::node();
    node->setParent(m_currentNode);
    node->setNodeId(m_nextNodeId++);
    node->setTagInfo(tagInfoWithName(nodeName, attributes));
    if (m_currentNode) m_currentNode->addTextChild(node);
    m_currentNode = node.get();
    m_nodes.push_back(std::move(node));
    return true;
}

void epubXMLParser::pop()
{
    if (m_unopened > 0) {
        --m_unopened;
        return;
    }
    if (m_depth > 0) --m_depth;
    if (!m_currentNode) return;
    epubNode* parent = m_currentNode->parent();
    m_currentNode = parent ? parent->asTagNode() : nullptr;
}

void epubXMLParser::startBody(const fnd::XMLAttributes& attributes)
{
    m_rawText.clear();
    // Whatever was placed before the body pointed into text that is gone.
    m_images.clear();
    m_footnotes.clear();
    for (auto& anchor : m_anchors) anchor.second = 0;
    m_depth = 0;
    m_unopened = 0;
    auto root = epubTagNode::node();
    root->setNodeId(m_nextNodeId++);
    root->setTagInfo(tagInfoWithName("body", attributes));
    m_rootNode = root;
    m_currentNode = root.get();
    m_nodes.push_back(std::move(root));
}

std::u16string epubXMLParser::textFrom(size_t start) const
{
    return m_rawText.substr(std::min(start, m_rawText.size()));
}

// Pictures are kept in text order: each one's position is the text's length when its element ended.
epubXMLParser::Images::const_iterator epubXMLParser::firstImageAtOrAfter(size_t position) const
{
    return std::lower_bound(m_images.begin(), m_images.end(), position,
        [](const std::shared_ptr<epubImage>& image, size_t p) { return image->textPosition() < p; });
}

std::shared_ptr<epubImage> epubXMLParser::firstImageFromPosition(size_t position) const
{
    auto found = firstImageAtOrAfter(position);
    return found == m_images.end() ? nullptr : *found;
}

std::shared_ptr<epubImage> epubXMLParser::firstImageInCFRange(size_t location, size_t length) const
{
    auto found = firstImageAtOrAfter(location);
    return found == m_images.end() || (*found)->textPosition() > location + length ? nullptr : *found;
}

void epubXMLParser::setImageFloating(std::string_view floatValue, fnd::Range range)
{
    int floating = floatValue == "left" ? 1 : floatValue == "right" ? 2 : 0;
    for (auto it = firstImageAtOrAfter(range.location);
         it != m_images.end() && (*it)->textPosition() <= range.location + range.length; ++it)
        (*it)->setFloating(floating);
}

std::optional<epubXMLParser::LinkTarget> epubXMLParser::resolveLink(const std::string& target) const
{
    auto file = resolveBookPath(fnd::deletingLastPathComponent(m_xmlPath), target, m_bookFolder);
    if (!file) return std::nullopt;
    LinkTarget link { *file, std::nullopt };
    size_t hash = target.find('#');
    if (hash != std::string::npos) link.fragment = target.substr(hash + 1);
    return link;
}

} // namespace lumentra
