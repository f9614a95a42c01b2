#pragma once
// A chapter's style parser. This part is its rule store: the rules of the chapter's style sheet and inline
// style block, filed by the one selector part they are found by, and the rules that match an element in the
// order they apply. Its styling run (StyleCascade) walks a chapter's element tree once and writes fonts, colours,
// superscripts and paragraph styles into the chapter's text, and margins and floating into its pictures.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/css/epubTagStyle.h"
#include "graphics/Color.h"
#include "graphics/Size.h"
#include "text/Forward.h"

namespace lumentra {

class epubTagNode;
class epubXMLParser;

class epubCSSParser {
public:
    explicit epubCSSParser(float baseFontSize);

    // No style sheet, file or inline, is read past this many characters (bytes, for a file): a book's sheets are
    // far smaller, and the rules of a larger one would cost memory and time without bound.
    static constexpr size_t kMaxStyleSheetLength = size_t(4) << 20;
    // Nor does one sheet give more rules than this; the rules after them are not read.
    static constexpr size_t kMaxRulesPerSheet = 10000;

    // The rules of a style sheet's text, in the order of the text. Text that does not fit gives fewer
    // rules or none, silently; a text longer than kMaxStyleSheetLength gives none and one past
    // kMaxRulesPerSheet its first rules, both said in the log.
    static epubTagStyleArray rulesForRawCSS(std::u16string_view css);
    // The same reading through the regular expressions alone (without the length check). rulesForRawCSS gives the
    // same rules, and reads a plain sheet without them (PlainCSSReader).
    static epubTagStyleArray rulesByPatterns(std::u16string_view css);

    float baseFontSize() const { return m_baseFontSize; }

    // Files each rule under its tag name, else its class, else its id. The parser keeps a reference to
    // every rule it files.
    void appendRules(const epubTagStyleArray& rules);
    // The rules that match an element with this tag information: name rules, then class rules, then id
    // rules, stably sorted by ascending specificity, so the later rule wins.
    epubTagStyleArray rulesForNode(const epubTagInfo& element) const;
    // The margins and paddings that the element's rules declare, added up side by side, in pixels ("em" and "%"
    // of the base font size): every single-side declaration and every shorthand of every matching rule counts.
    void marginForNode(const epubTagNode& node, float& top, float& right, float& bottom, float& left) const;

    // The chapter parser whose pictures the styling run floats (not owned); without one, "float" does nothing.
    void setXmlParser(epubXMLParser* parser) { m_xmlParser = parser; }
    epubXMLParser* xmlParser() const { return m_xmlParser; }

    // Styles the whole text of a chapter in place: the settings' text colour everywhere, then each element of the
    // tree under `rootNode` (parents before children, so an element's attributes win inside its range) by its tag
    // and its rules. `targetSize` is the page size in pixels. A null root leaves the text with its colour only.
    void applyToAttributedString(txt::AttributedString& text, epubTagNode* rootNode, gfx::Size targetSize);
    gfx::Size targetSize() const { return m_targetSize; }

    // The colour of links: 0.6 of the settings' text colour and 0.4 of their background colour, made once.
    gfx::Color linkColor();

    // A CSS length in points: "em" and "%" of `parentSize`, "pt", "px" (through the screen density), "auto" 0, a
    // bare number as points, and `parentSize` itself for a value without a number. Always finite.
    static float sizeWithString(std::string_view value, float parentSize);
    // The colour a value names (see CSSColorTable); nothing for anything else.
    static std::optional<gfx::Color> colorWithString(std::string_view value);
    static std::map<std::string, gfx::Color> colors();
    // What an element's tag itself marks: superscript -1 for "sub", +1 for "sup", nothing for any other tag.
    static txt::Attributes attributesForNode(const epubTagNode& node);

private:
    // Keyed by the text of the selector part itself, so two names never share a list.
    using RuleMap = std::unordered_map<std::string, epubTagStyleArray>;

    float m_baseFontSize;
    RuleMap m_rulesByName;
    RuleMap m_rulesByClass;
    RuleMap m_rulesById;

    epubXMLParser* m_xmlParser = nullptr;
    gfx::Size m_targetSize;
    std::optional<gfx::Color> m_linkColor;
};

} // namespace lumentra
