#include "engine/css/StyleCascade.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/CSSBoxSides.h"
#include "engine/css/epubCSSParser.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/settings/SettingsManager.h"
#include "text/AttributedString.h"

namespace lumentra {

namespace {

// The platform's newline set.
bool isNewline(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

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

    // The path from the root to the node being visited, each with the index of its next child to visit, so that
    // going on to a sibling never searches the parent's children.
    struct PathEntry {
        epubNode* node;
        size_t nextChild;
    };
    std::vector<PathEntry> path;
    auto enter = [&](epubNode& node) {
        if (epubTagNode* element = node.asTagNode()) {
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
            if (top.node->asTagNode()) popRules();
            path.pop_back();
        }
    }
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
}

void StyleCascade::popRules()
{
    m_fontStack.pop_back();
    m_paragraphStack.pop_back();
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
    if (node.isParagraph()) applyParagraphStyle(node);
    m_currentAttributes.set(txt::AttributeKey::Font, currentFontInfo().getFont());

    const txt::Range range = rangeOf(node);
    if (range.length > 0) m_currentString.addAttributes(m_currentAttributes, range);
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
    float before = node.marginTop();
    float after = node.marginBottom();
    const size_t start = node.location();
    const size_t end = node.location() + node.length();
    for (const epubNode* ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        const epubTagNode* element = ancestor->asTagNode();
        if (!element || element->location() != start) break;
        before += element->marginTop();
    }
    for (const epubNode* ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        const epubTagNode* element = ancestor->asTagNode();
        if (!element || element->location() + element->length() != end) break;
        after += element->marginBottom();
    }
    style.setParagraphSpaceBefore(before);
    style.setParagraphSpace(after);

    // An element whose text holds line breaks before its last character is styled piece by piece: the first piece
    // keeps the spacing before, the last (with the element's own closing break) the spacing after.
    const txt::Range range = rangeOf(node);
    const std::u16string& text = m_currentString.string();
    const auto breakIn = [&](long from, long to) {
        for (long i = from; i < to; ++i)
            if (isNewline(text[static_cast<size_t>(i)])) return i;
        return -1L;
    };
    const long last = range.end() - 1;
    long lineBreak = breakIn(range.location, last);
    if (range.length == 0 || lineBreak < 0) {
        m_currentAttributes.set(
            txt::AttributeKey::ParagraphStyle, style.getParagraphStyleWithModificator(ParagraphVariant::Whole));
        return;
    }
    using txt::AttributeKey;
    m_currentString.addAttribute(AttributeKey::ParagraphStyle,
        style.getParagraphStyleWithModificator(ParagraphVariant::First),
        { range.location, lineBreak + 1 - range.location });
    long pieceStart = lineBreak + 1;
    while ((lineBreak = breakIn(pieceStart, last)) >= 0) {
        m_currentString.addAttribute(AttributeKey::ParagraphStyle,
            style.getParagraphStyleWithModificator(ParagraphVariant::Middle),
            { pieceStart, lineBreak + 1 - pieceStart });
        pieceStart = lineBreak + 1;
    }
    m_currentString.addAttribute(AttributeKey::ParagraphStyle,
        style.getParagraphStyleWithModificator(ParagraphVariant::Last), { pieceStart, range.end() - pieceStart });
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
