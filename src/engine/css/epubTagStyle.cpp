/*
 * Builds rules from selector text or from parts already read, and ranks them against each other.
 * Both factories fill the tag and the attributes first and calculate the specificity last;
 * nestedLevel compares only that stored number. Whoever marks a rule important or as a tag
 * attribute afterwards must call calculateSpecificity again for the mark to count.
 */
#include "engine/css/epubTagStyle.h"

#include "engine/regex/RegexLayer.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// Every part is optional but their order is fixed: name, then ".class", then "#id".
const char16_t* const kSelectorPattern = u"([\\@\\w\\d\\-]*)?(?:\\.([\\w\\d\\-]*))?(?:\\#([\\w\\d\\-]*))?";
const char16_t* const kPropertyValueSeparator = u"\\s*\\:\\s*";

} // namespace

std::shared_ptr<epubTagStyle> epubTagStyle::initWithString(
    std::u16string_view selector, const std::vector<std::u16string>& declarations)
{
    // Descendant selectors are not supported.
    if (selector.empty() || selector.find(u' ') != std::u16string_view::npos) return nullptr;

    // Only the first match counts: "p:first-child" and "h1>p" give their first simple selector.
    const std::u16string selectorText(selector);
    const auto matches = arrayOfCaptureComponentsMatchedByRegex(selectorText, kSelectorPattern);
    // Four strings are the whole match and its three groups: "p.note#x" gives "p.note#x", "p",
    // "note" and "x".
    if (!matches || matches->empty() || matches->front().size() != 4) return nullptr;
    const RXLStringArray& parts = matches->front();
    auto tag = epubTagInfo::tagWithTagName(fnd::toUtf8(parts[1]), fnd::toUtf8(parts[2]), fnd::toUtf8(parts[3]));
    if (!tag) return nullptr;

    std::shared_ptr<epubTagStyle> style(new epubTagStyle(std::move(*tag)));
    for (const std::u16string& declaration : declarations) {
        // A value that itself holds a colon gives three pieces and is dropped.
        const auto pieces = componentsSeparatedByRegex(declaration, kPropertyValueSeparator);
        // The separator takes the blanks around the colon with it, so "color : red" is stored as
        // "color" and "red".
        if (pieces && pieces->size() == 2)
            style->m_attributes.set(fnd::toUtf8((*pieces)[0]), fnd::toUtf8((*pieces)[1]));
    }
    style->calculateSpecificity();
    return style;
}

std::shared_ptr<epubTagStyle> epubTagStyle::withTag(epubTagInfo tag, StyleAttributes attributes)
{
    std::shared_ptr<epubTagStyle> style(new epubTagStyle(std::move(tag)));
    style->m_attributes = std::move(attributes);
    style->calculateSpecificity();
    return style;
}

void epubTagStyle::setImportant(bool important)
{
    m_important = important;
}

void epubTagStyle::setTagAttribute(bool tagAttribute)
{
    m_tagAttribute = tagAttribute;
}

// The parts weigh the same, unlike in CSS: "p.note" and "p#x" both get 2, and a lone id gets 1, no
// more than a lone tag name.
void epubTagStyle::calculateSpecificity()
{
    m_specificity = (m_important ? 1 : 0) + (m_tagAttribute ? 1 : 0) + (m_tag.tagId() ? 1 : 0)
        + (m_tag.tagClass() ? 1 : 0) + (m_tag.tagName() ? 1 : 0);
}

int epubTagStyle::nestedLevel(const epubTagStyle& other) const
{
    if (m_specificity > other.m_specificity) return 1;
    if (m_specificity < other.m_specificity) return -1;
    return 0;
}

} // namespace lumentra
