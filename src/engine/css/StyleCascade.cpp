#include "engine/css/StyleCascade.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>

#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/CSSBoxSides.h"
#include "engine/css/epubCSSParser.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/ParagraphStyle.h"

namespace lumentra {

namespace {

using fnd::isNewline;

bool isTag(const epubTagNode& node, std::string_view name)
{
    return node.tagInfo().tagName() == name;
}

// Ends the text's editing batch however the run ends.
class EditingBatch {
public:
    explicit EditingBatch(txt::AttributedString& text)
        : m_text(text)
    {
        m_text.beginEditing();
    }
    ~EditingBatch() { m_text.endEditing(); }
    EditingBatch(const EditingBatch&) = delete;
    EditingBatch& operator=(const EditingBatch&) = delete;

private:
    txt::AttributedString& m_text;
};

} // namespace

StyleCascade::StyleCascade(epubCSSParser& parser, txt::AttributedString& text)
    : m_parser(parser)
    , m_currentString(text)
{
}

void StyleCascade::run(epubTagNode* rootNode)
{
    EditingBatch batch(m_currentString);
    if (m_currentString.length() > 0) {
        const fnd::ColorComponents color = SettingsManager::manager().textColor();
        m_currentString.addAttribute(txt::AttributeKey::ForegroundColor,
            gfx::Color(color.red, color.green, color.blue, color.alpha), { 0, m_currentString.length() });
    }
    if (!rootNode) return;
    const std::u16string& text = m_currentString.string();
    for (size_t i = 0; i < text.size(); ++i)
        if (isNewline(text[i])) m_lineBreaks.push_back(long(i));

    // The path from the root to the node being visited, each with the index of its next child to visit, so that
    // going on to a sibling never searches the parent's children.
    struct PathEntry {
        epubNode* node;
        size_t nextChild;
    };
    std::vector<PathEntry> path;
    // Each character is written once, with what the deepest element over it gives (inheriting the rest): the
    // characters of an element before a child are written when the child is entered, those after its last child
    // when the element is left. Writing each element over its whole range would cost the depth of the tree per
    // character.
    long written = 0;
    auto writeUpTo = [&](long end) {
        if (end <= written) return;
        if (!m_styles.empty()) writeStyle(m_styles.back(), { written, end - written });
        written = end;
    };
    auto enter = [&](epubNode& node) {
        if (epubTagNode* element = node.asTagNode()) {
            writeUpTo(rangeOf(*element).location);
            pushRules();
            processNode(*element);
        }
        path.push_back({ &node, 0 });
    };
    enter(*rootNode);
    while (!path.empty()) {
        PathEntry& top = path.back();
        const epubNode::Children& children = top.node->children();
        if (top.nextChild < children.size()) {
            epubNode* child = children[top.nextChild++].get();
            if (child) enter(*child);
        } else {
            if (const epubTagNode* element = top.node->asTagNode()) {
                writeUpTo(rangeOf(*element).end());
                popRules();
            }
            path.pop_back();
        }
    }
}

void StyleCascade::writeStyle(const ElementStyle& style, txt::Range range)
{
    if (!style.pieces) {
        m_currentString.addAttributes(style.attributes, range);
        return;
    }
    const ParagraphPieces& pieces = *style.pieces;
    auto write = [&](long from, long to, const txt::ParagraphStyleRef& paragraphStyle) {
        from = std::max(from, range.location);
        to = std::min(to, range.end());
        if (to <= from) return;
        txt::Attributes attributes = style.attributes;
        attributes.set(txt::AttributeKey::ParagraphStyle, paragraphStyle);
        m_currentString.addAttributes(attributes, { from, to - from });
    };
    write(range.location, pieces.firstEnd, pieces.first);
    write(pieces.firstEnd, pieces.lastStart, pieces.middle);
    write(pieces.lastStart, range.end(), pieces.last);
}

void StyleCascade::pushRules()
{
    if (m_fontStack.empty())
        m_fontStack.push_back(epubFontInfo::defaultFontInfo());
    else
        m_fontStack.push_back(m_fontStack.back().copy());
    if (m_paragraphStack.empty())
        m_paragraphStack.push_back(epubParagraphInfo::defaultParagraphInfo());
    else
        m_paragraphStack.push_back(m_paragraphStack.back().copy());
    m_marginChains.emplace_back();
}

void StyleCascade::popRules()
{
    m_fontStack.pop_back();
    m_paragraphStack.pop_back();
    m_marginChains.pop_back();
    if (!m_styles.empty()) m_styles.pop_back();
}

// Worked out from the parent's chain (the entry below the element's own), so that no element walks its ancestors.
StyleCascade::MarginChain StyleCascade::marginChainOf(const epubTagNode& node) const
{
    MarginChain chain { node.marginTop(), node.marginBottom() };
    const epubTagNode* parent = node.parent() ? node.parent()->asTagNode() : nullptr;
    if (!parent || m_marginChains.size() < 2) return chain;
    const MarginChain& above = m_marginChains[m_marginChains.size() - 2];
    if (parent->location() == node.location()) chain.before += above.before;
    if (parent->location() + parent->length() == node.location() + node.length()) chain.after += above.after;
    return chain;
}

txt::Range StyleCascade::rangeOf(const epubTagNode& node) const
{
    const long length = m_currentString.length();
    const long location = static_cast<long>(std::min<size_t>(node.location(), static_cast<size_t>(length)));
    const long end = static_cast<long>(std::min<size_t>(node.location() + node.length(), static_cast<size_t>(length)));
    return { location, std::max(0L, end - location) };
}

void StyleCascade::processNode(epubTagNode& node)
{
    m_pieces.reset();
    const epubTagStyleArray rules = m_parser.rulesForNode(node.tagInfo());
    currentFontInfo().modifyWith(node.tagInfo());
    if (node.isParagraph()) currentParagraphInfo().modifyWith(node, m_parser.targetSize(), m_parser.baseFontSize());
    m_currentAttributes = epubCSSParser::attributesForNode(node);
    if (isTag(node, "a")) m_currentAttributes.set(txt::AttributeKey::ForegroundColor, m_parser.linkColor());

    // Operations that set a value let the later rule win; those that add let every rule count.
    for (const epubTagStyleRef& rule : rules) {
        for (const auto& [property, value] : rule->attributes()) {
            if (const Operation operation = operationFor(property)) (this->*operation)(value, node);
        }
    }
    if (isTag(node, "img")) placeImage(node);
    m_marginChains.back() = marginChainOf(node);
    if (node.isParagraph()) applyParagraphStyle(node);
    m_currentAttributes.set(txt::AttributeKey::Font, currentFontInfo().getFont());

    // What the element writes over its characters: its parent's style with its own attributes over it.
    ElementStyle style = m_styles.empty() ? ElementStyle() : m_styles.back();
    style.attributes.merge(m_currentAttributes);
    if (node.isParagraph()) style.pieces = std::move(m_pieces);
    m_styles.push_back(std::move(style));
}

// A picture at the start of its parent's text takes the spacing before and the left indent; one at the end (before
// the parent's closing line feed) the spacing after and the right indent.
void StyleCascade::placeImage(epubTagNode& node)
{
    const std::shared_ptr<epubImage>& image = node.image();
    const epubTagNode* parent = node.parent() ? node.parent()->asTagNode() : nullptr;
    if (!image || !parent) return;
    const epubParagraphInfo& paragraph = currentParagraphInfo();
    if (node.location() == parent->location()) {
        image->setMarginTop(image->marginTop() + paragraph.paragraphSpaceBefore());
        image->setMarginLeft(image->marginLeft() + paragraph.leftIndent());
    }
    if (node.location() + node.length() + 1 == parent->location() + parent->length()) {
        image->setMarginBottom(image->marginBottom() + paragraph.paragraphSpace());
        image->setMarginRight(image->marginRight() + paragraph.rightIndent());
    }
}

void StyleCascade::applyParagraphStyle(epubTagNode& node)
{
    epubParagraphInfo style = currentParagraphInfo().copy();
    // The element's own margins, and those of the enclosing elements that start or end with it.
    const MarginChain& chain = m_marginChains.back();
    style.setParagraphSpaceBefore(chain.before);
    style.setParagraphSpace(chain.after);

    // An element whose text holds line breaks before its last character is styled piece by piece: the first piece
    // keeps the spacing before, the last (with the element's own closing break) the spacing after.
    const txt::Range range = rangeOf(node);
    const auto breakIn = [&](long from, long to) {
        auto found = std::lower_bound(m_lineBreaks.begin(), m_lineBreaks.end(), from);
        return found != m_lineBreaks.end() && *found < to ? *found : -1L;
    };
    const long last = range.end() - 1;
    const long lineBreak = breakIn(range.location, last);
    if (range.length == 0 || lineBreak < 0) {
        m_currentAttributes.set(txt::AttributeKey::ParagraphStyle,
            sharedParagraphStyle(style.getParagraphStyleWithModificator(ParagraphVariant::Whole)));
        return;
    }
    // The last break before the last character starts the last piece; the pieces between are the middle ones.
    const long lastBreak = *std::prev(std::lower_bound(m_lineBreaks.begin(), m_lineBreaks.end(), last));
    auto pieces = std::make_shared<ParagraphPieces>();
    pieces->firstEnd = lineBreak + 1;
    pieces->lastStart = lastBreak + 1;
    pieces->first = sharedParagraphStyle(style.getParagraphStyleWithModificator(ParagraphVariant::First));
    if (pieces->lastStart > pieces->firstEnd)
        pieces->middle = sharedParagraphStyle(style.getParagraphStyleWithModificator(ParagraphVariant::Middle));
    pieces->last = sharedParagraphStyle(style.getParagraphStyleWithModificator(ParagraphVariant::Last));
    m_pieces = std::move(pieces);
}

txt::ParagraphStyleRef StyleCascade::sharedParagraphStyle(txt::ParagraphStyleRef style)
{
    // The settings as they are, in their order and to the bit: styles that only read back the same stay apart.
    const auto same = [](const txt::ParagraphStyle& a, const txt::ParagraphStyle& b) {
        return std::equal(a.settings().begin(), a.settings().end(), b.settings().begin(), b.settings().end(),
            [](const txt::ParagraphStyleSetting& x, const txt::ParagraphStyleSetting& y) {
                return x.specifier == y.specifier
                    && std::bit_cast<uint64_t>(x.value) == std::bit_cast<uint64_t>(y.value);
            });
    };
    // A chapter has a handful; one with many more keeps its further styles unshared rather than search long.
    constexpr size_t kMaxShared = 32;
    for (const txt::ParagraphStyleRef& known : m_paragraphStyles)
        if (same(*known, *style)) return known;
    if (m_paragraphStyles.size() < kMaxShared) m_paragraphStyles.push_back(style);
    return style;
}

float StyleCascade::pixels(std::string_view value) const
{
    return epubPPIConvertor::pointsToPixels(epubCSSParser::sizeWithString(value, m_parser.baseFontSize()));
}

StyleCascade::Operation StyleCascade::operationFor(std::string_view property)
{
    static const std::unordered_map<std::string_view, Operation> table = {
        { "text-align", &StyleCascade::applyTextAlign },
        { "text-indent", &StyleCascade::applyTextIndent },
        { "margin-top", &StyleCascade::applyMarginTop },
        { "padding-top", &StyleCascade::applyMarginTop },
        { "margin-bottom", &StyleCascade::applyMarginBottom },
        { "padding-bottom", &StyleCascade::applyMarginBottom },
        { "margin-left", &StyleCascade::applyMarginLeft },
        { "padding-left", &StyleCascade::applyMarginLeft },
        { "margin-right", &StyleCascade::applyMarginRight },
        { "padding-right", &StyleCascade::applyMarginRight },
        { "margin", &StyleCascade::applyMargin },
        { "padding", &StyleCascade::applyMargin },
        { "font-family", &StyleCascade::applyFontFamily },
        { "font-weight", &StyleCascade::applyFontWeight },
        { "font-style", &StyleCascade::applyFontStyle },
        { "font-size", &StyleCascade::applyFontSize },
        { "color", &StyleCascade::applyColor },
        { "float", &StyleCascade::applyFloat },
    };
    const auto found = table.find(property);
    return found == table.end() ? nullptr : found->second;
}

void StyleCascade::applyTextAlign(std::string_view value, epubTagNode&)
{
    static constexpr std::array<std::pair<std::string_view, uint8_t>, 4> alignments { {
        { "left", 0 },
        { "right", 1 },
        { "center", 2 },
        { "justify", 3 },
    } };
    for (const auto& [name, alignment] : alignments) {
        if (name == value) return currentParagraphInfo().setAlignment(alignment);
    }
}

void StyleCascade::applyTextIndent(std::string_view value, epubTagNode&)
{
    currentParagraphInfo().setHeadIndent(pixels(value));
}

void StyleCascade::applyMarginTop(std::string_view value, epubTagNode& node)
{
    const float margin = pixels(value);
    if (isTag(node, "img")) {
        if (node.image()) node.image()->setMarginTop(margin);
        return;
    }
    epubParagraphInfo& paragraph = currentParagraphInfo();
    paragraph.setParagraphSpaceBefore(paragraph.paragraphSpaceBefore() + margin);
    node.setMarginTop(margin);
}

void StyleCascade::applyMarginBottom(std::string_view value, epubTagNode& node)
{
    const float margin = pixels(value);
    if (isTag(node, "img")) {
        if (node.image()) node.image()->setMarginBottom(margin);
        return;
    }
    epubParagraphInfo& paragraph = currentParagraphInfo();
    paragraph.setParagraphSpace(paragraph.paragraphSpace() + margin);
    node.setMarginBottom(margin);
}

void StyleCascade::applyMarginLeft(std::string_view value, epubTagNode& node)
{
    const float margin = pixels(value);
    if (isTag(node, "img")) {
        if (node.image()) node.image()->setMarginLeft(margin);
        return;
    }
    epubParagraphInfo& paragraph = currentParagraphInfo();
    paragraph.setLeftIndent(paragraph.leftIndent() + margin);
}

void StyleCascade::applyMarginRight(std::string_view value, epubTagNode& node)
{
    const float margin = pixels(value);
    if (isTag(node, "img")) {
        if (node.image()) node.image()->setMarginRight(margin);
        return;
    }
    epubParagraphInfo& paragraph = currentParagraphInfo();
    paragraph.setRightIndent(paragraph.rightIndent() + margin);
}

// One to four lengths, spread over the sides as CSS spreads them. A picture takes them as its margins; any other
// element adds them to its spacing, its indents and its node margins.
void StyleCascade::applyMargin(std::string_view value, epubTagNode& node)
{
    const std::optional<CSSBoxSides> sides
        = CSSBoxSides::withString(value, [this](std::string_view piece) { return pixels(piece); });
    if (!sides) return;
    const auto [top, right, bottom, left] = *sides;
    if (isTag(node, "img")) {
        if (const std::shared_ptr<epubImage>& image = node.image()) {
            image->setMarginTop(top);
            image->setMarginRight(right);
            image->setMarginBottom(bottom);
            image->setMarginLeft(left);
        }
        return;
    }
    epubParagraphInfo& paragraph = currentParagraphInfo();
    paragraph.setParagraphSpaceBefore(paragraph.paragraphSpaceBefore() + top);
    paragraph.setRightIndent(paragraph.rightIndent() + right);
    paragraph.setParagraphSpace(paragraph.paragraphSpace() + bottom);
    paragraph.setLeftIndent(paragraph.leftIndent() + left);
    node.setMarginTop(node.marginTop() + top);
    node.setMarginBottom(node.marginBottom() + bottom);
}

void StyleCascade::applyFontFamily(std::string_view value, epubTagNode&)
{
    std::string name;
    for (char c : value)
        if (c != '"') name += c;
    currentFontInfo().setCustomName(std::move(name));
}

void StyleCascade::applyFontWeight(std::string_view value, epubTagNode&)
{
    if (value == "bold")
        currentFontInfo().setBold(true);
    else if (value == "normal")
        currentFontInfo().setBold(false);
}

void StyleCascade::applyFontStyle(std::string_view value, epubTagNode&)
{
    if (value == "italic")
        currentFontInfo().setItalic(true);
    else if (value == "normal")
        currentFontInfo().setItalic(false);
}

void StyleCascade::applyFontSize(std::string_view value, epubTagNode&)
{
    const float size = epubCSSParser::sizeWithString(value, m_parser.baseFontSize());
    if (size > 0) currentFontInfo().setSize(size);
}

// A link keeps the link colour; an element inside a link may still take a colour of its own.
void StyleCascade::applyColor(std::string_view value, epubTagNode& node)
{
    if (isTag(node, "a")) return;
    if (const std::optional<gfx::Color> color = epubCSSParser::colorWithString(value))
        m_currentAttributes.set(txt::AttributeKey::ForegroundColor, *color);
}

void StyleCascade::applyFloat(std::string_view value, epubTagNode& node)
{
    if (epubXMLParser* chapter = m_parser.xmlParser()) chapter->setImageFloating(value, node.range());
}

} // namespace lumentra
