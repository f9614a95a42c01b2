#pragma once
// A paragraph description as the style cascade carries it from element to element: alignment, indents and
// spacing, all distances in pixels. It makes the platform paragraph style in four variants, for an element whose
// text holds line breaks: the whole paragraph, its first piece, a middle piece and its last piece.
#include <array>
#include <cstdint>

#include "graphics/Size.h"
#include "text/Forward.h"

namespace lumentra {

class epubTagNode;

// Which spacing a piece of a paragraph keeps: the whole paragraph both, the first piece only the spacing before,
// a middle piece none, the last piece only the spacing after.
enum class ParagraphVariant : uint8_t { Whole = 0, First = 1, Middle = 2, Last = 3 };

class epubParagraphInfo {
public:
    // Natural alignment (4), every distance 0.
    epubParagraphInfo() = default;
    static epubParagraphInfo defaultParagraphInfo() { return {}; }

    // The six values; no paragraph style goes along.
    epubParagraphInfo copy() const;
    epubParagraphInfo(epubParagraphInfo&&) = default;
    epubParagraphInfo& operator=(epubParagraphInfo&&) = default;

    // The platform's text alignment: 0 left, 1 right, 2 centred, 3 justified, 4 natural.
    uint8_t alignment() const { return m_alignment; }
    // The first line's indent.
    float headIndent() const { return m_headIndent; }
    // Spacing after and before the paragraph.
    float paragraphSpace() const { return m_paragraphSpace; }
    float paragraphSpaceBefore() const { return m_paragraphSpaceBefore; }
    // Every line's indent from the leading edge, and the tail indent (a distance from the trailing edge).
    float leftIndent() const { return m_leftIndent; }
    float rightIndent() const { return m_rightIndent; }

    // Every setter drops the paragraph styles made so far.
    void setAlignment(uint8_t alignment);
    void setHeadIndent(float indent);
    void setParagraphSpace(float space);
    void setParagraphSpaceBefore(float space);
    void setLeftIndent(float indent);
    void setRightIndent(float indent);

    // What a paragraph element's tag adds (base = the base font size in points, in pixels): "blockquote" indents
    // every line and the first line by the base, "p" the first line by the base, "li" by half of it; an "img"
    // shrinks its picture to fit the page width and the page height less 10 pixels. Other tags add nothing.
    void modifyWith(epubTagNode& node, gfx::Size pageSize, float baseFontSize);

    // The paragraph style of a variant, made once and kept until a setter runs. Its six settings, in order:
    // alignment, first-line head indent, spacing after, spacing before, head indent, tail indent.
    txt::ParagraphStyleRef getParagraphStyleWithModificator(ParagraphVariant variant);
    void clearCache();

private:
    uint8_t m_alignment = 4;
    float m_headIndent = 0;
    float m_paragraphSpace = 0;
    float m_paragraphSpaceBefore = 0;
    float m_leftIndent = 0;
    float m_rightIndent = 0;
    std::array<txt::ParagraphStyleRef, 4> m_cachedParagraphStyle;
};

} // namespace lumentra
