#pragma once
// One styling run of a chapter parser over a chapter's text: a depth-first walk of the element tree that carries a
// font and a paragraph description down from each element to its children, applies each element's tag and rules
// to them, and merges the result into the text over the element's range. Used by epubCSSParser only.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/css/epubFontInfo.h"
#include "engine/css/epubParagraphInfo.h"
#include "text/Attributes.h"
#include "text/Range.h"

namespace lumentra {

class epubCSSParser;
class epubTagNode;

class StyleCascade {
public:
    StyleCascade(epubCSSParser& parser, txt::AttributedString& text);
    void run(epubTagNode* rootNode);

    // A property's operation, with the declared value and the element.
    using Operation = void (StyleCascade::*)(std::string_view value, epubTagNode& node);

private:
    void pushRules();
    void popRules();
    void processNode(epubTagNode& node);
    void placeImage(epubTagNode& node);
    void applyParagraphStyle(epubTagNode& node);
    // The paragraph style already given to an earlier paragraph with exactly the same settings, or this one, so
    // that a chapter's paragraphs share their few styles instead of holding one each.
    txt::ParagraphStyleRef sharedParagraphStyle(txt::ParagraphStyleRef style);
    txt::Range rangeOf(const epubTagNode& node) const;

    // The spacing an element's paragraph takes from the elements that start (end) where it does: its own
    // margin plus that of its parent when the parent starts (ends) at the same character, and so on upward.
    struct MarginChain {
        float before = 0;
        float after = 0;
    };
    MarginChain marginChainOf(const epubTagNode& node) const;

    // The paragraph styles of an element whose text holds line breaks before its last character: the first
    // piece (up to its first break) keeps the spacing before, the last (from its last such break) the spacing
    // after, and the pieces between take the middle style.
    struct ParagraphPieces {
        long firstEnd = 0;
        long lastStart = 0;
        txt::ParagraphStyleRef first, middle, last;
    };
    // What an element writes over the characters that none of its children covers: the attributes of its own
    // and of its ancestors (the nearer winning), and the pieces of the nearest paragraph styled piece by piece.
    struct ElementStyle {
        txt::Attributes attributes;
        std::shared_ptr<const ParagraphPieces> pieces;
    };
    void writeStyle(const ElementStyle& style, txt::Range range);

    epubFontInfo& currentFontInfo() { return m_fontStack.back(); }
    epubParagraphInfo& currentParagraphInfo() { return m_paragraphStack.back(); }
    // A length of the value in pixels, "em" and "%" taken of the base font size.
    float pixels(std::string_view value) const;

    void applyTextAlign(std::string_view value, epubTagNode& node);
    void applyTextIndent(std::string_view value, epubTagNode& node);
    void applyMarginTop(std::string_view value, epubTagNode& node);
    void applyMarginBottom(std::string_view value, epubTagNode& node);
    void applyMarginLeft(std::string_view value, epubTagNode& node);
    void applyMarginRight(std::string_view value, epubTagNode& node);
    void applyMargin(std::string_view value, epubTagNode& node);
    void applyFontFamily(std::string_view value, epubTagNode& node);
    void applyFontWeight(std::string_view value, epubTagNode& node);
    void applyFontStyle(std::string_view value, epubTagNode& node);
    void applyFontSize(std::string_view value, epubTagNode& node);
    void applyColor(std::string_view value, epubTagNode& node);
    void applyFloat(std::string_view value, epubTagNode& node);
    static Operation operationFor(std::string_view property);

    epubCSSParser& m_parser;
    txt::AttributedString& m_currentString;
    std::vector<epubFontInfo> m_fontStack;
    std::vector<epubParagraphInfo> m_paragraphStack;
    // One per element on the path from the root, as m_fontStack; an element's entry is set once it is styled.
    std::vector<MarginChain> m_marginChains;
    // Where the text's line breaks are, in order.
    std::vector<long> m_lineBreaks;
    // One per element on the path, once it is styled.
    std::vector<ElementStyle> m_styles;
    // The pieces of the paragraph being styled, when it is styled piece by piece.
    std::shared_ptr<const ParagraphPieces> m_pieces;
    txt::Attributes m_currentAttributes;
    // The distinct paragraph styles given so far (a bounded few).
    std::vector<txt::ParagraphStyleRef> m_paragraphStyles;
};

} // namespace lumentra
