/*
 * Carries six paragraph values and turns them into platform styles on demand. modifyWith adds what
 * a tag contributes, through the same setters other callers use, and each setter empties the style
 * cache. getParagraphStyleWithModificator then builds a variant's style at its first request and
 * hands out that same one until a value changes.
 */
#include "engine/css/epubParagraphInfo.h"

#include <algorithm>

#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/css/epubPPIConvertor.h"
#include "text/ParagraphStyle.h"

namespace lumentra {

// The cache of the new object starts empty, so the copy builds its own styles and later changes to
// either object leave the other's alone.
epubParagraphInfo epubParagraphInfo::copy() const
{
    epubParagraphInfo info;
    info.setAlignment(m_alignment);
    info.setHeadIndent(m_headIndent);
    info.setParagraphSpace(m_paragraphSpace);
    info.setParagraphSpaceBefore(m_paragraphSpaceBefore);
    info.setLeftIndent(m_leftIndent);
    info.setRightIndent(m_rightIndent);
    return info;
}

// The alignment drops the styles too: a style made before would otherwise keep the old alignment.
void epubParagraphInfo::setAlignment(uint8_t alignment)
{
    m_alignment = alignment;
    clearCache();
}

void epubParagraphInfo::setHeadIndent(float indent)
{
    m_headIndent = indent;
    clearCache();
}

void epubParagraphInfo::setParagraphSpace(float space)
{
    m_paragraphSpace = space;
    clearCache();
}

void epubParagraphInfo::setParagraphSpaceBefore(float space)
{
    m_paragraphSpaceBefore = space;
    clearCache();
}

void epubParagraphInfo::setLeftIndent(float indent)
{
    m_leftIndent = indent;
    clearCache();
}

void epubParagraphInfo::setRightIndent(float indent)
{
    m_rightIndent = indent;
    clearCache();
}

// Amounts are added to the present values, so a second call for the same element would indent
// twice. With a 12 point base on a phone, base is about 27.2 pixels: "p" raises a head indent of 0
// to 27.2, "li" to 13.6.
void epubParagraphInfo::modifyWith(epubTagNode& node, gfx::Size pageSize, float baseFontSize)
{
    const auto& tag = node.tagInfo().tagName();
    if (!tag) return;
    const float base = epubPPIConvertor::pointsToPixels(baseFontSize);
    if (*tag == "blockquote") {
        // Both indents grow by the same amount, which keeps the first line's offset from the other
        // lines.
        setLeftIndent(m_leftIndent + base);
        setHeadIndent(m_headIndent + base);
    } else if (*tag == "p") {
        setHeadIndent(m_headIndent + base);
    } else if (*tag == "li") {
        setHeadIndent(m_headIndent + base * 0.5f);
    } else if (*tag == "img") {
        if (const auto& image = node.image()) {
            image->fitWidth(pageSize.width);
            // The floor of 0 matters for a page under 10 pixels high: a height of 6 would
            // otherwise give -4.
            image->fitHeight(std::max(0.0, pageSize.height - 10));
        }
        clearCache();
    }
}

txt::ParagraphStyleRef epubParagraphInfo::getParagraphStyleWithModificator(ParagraphVariant variant)
{
    // A reference into the array, indexed by the enum's values 0 to 3, so the assignment below
    // fills the cache itself.
    txt::ParagraphStyleRef& slot = m_cachedParagraphStyle[static_cast<size_t>(variant)];
    if (slot) return slot;
    // Spacing is dropped on the sides where another piece follows or precedes. With 8 before and
    // 12 after, First keeps 8 and 0, Middle 0 and 0, Last 0 and 12.
    float after = m_paragraphSpace;
    float before = m_paragraphSpaceBefore;
    switch (variant) {
    case ParagraphVariant::Whole:
        break;
    case ParagraphVariant::First:
        after = 0;
        break;
    case ParagraphVariant::Middle:
        after = 0;
        before = 0;
        break;
    case ParagraphVariant::Last:
        before = 0;
        break;
    }
    using Specifier = txt::ParagraphStyleSpecifier;
    slot = txt::ParagraphStyle::create({
        { Specifier::Alignment, static_cast<double>(m_alignment) },
        { Specifier::FirstLineHeadIndent, m_headIndent },
        { Specifier::ParagraphSpacing, after },
        { Specifier::ParagraphSpacingBefore, before },
        { Specifier::HeadIndent, m_leftIndent },
        { Specifier::TailIndent, m_rightIndent },
    });
    return slot;
}

void epubParagraphInfo::clearCache()
{
    m_cachedParagraphStyle = {};
}

} // namespace lumentra
