#pragma once
// One CSS rule: a simple selector (tag name, one class, one id), its declarations and a specificity that
// counts the selector's parts. Rules are shared read-only once read (epubTagStyleRef).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chapter/epubTagInfo.h"
#include "engine/css/StyleAttributes.h"

namespace lumentra {

class epubTagStyle;
using epubTagStyleRef = std::shared_ptr<const epubTagStyle>;
using epubTagStyleArray = std::vector<epubTagStyleRef>;

class epubTagStyle {
public:
    // A rule for one selector with every declaration ("name: value") of its block; null when the selector
    // is not accepted (empty, holding a space, or naming no tag, class or id).
    static std::shared_ptr<epubTagStyle> initWithString(
        std::u16string_view selector, const std::vector<std::u16string>& declarations);
    // The same rule, by its other name.
    static std::shared_ptr<epubTagStyle> tagStyleFromString(
        std::u16string_view selector, const std::vector<std::u16string>& declarations)
    {
        return initWithString(selector, declarations);
    }

    // A rule whose selector and declarations are read already; its specificity is calculated.
    static std::shared_ptr<epubTagStyle> withTag(epubTagInfo tag, StyleAttributes attributes);

    const epubTagInfo& tag() const { return m_tag; }
    const StyleAttributes& attributes() const { return m_attributes; }
    // The setters leave the specificity to calculateSpecificity().
    bool important() const { return m_important; }
    void setImportant(bool important);
    bool tagAttribute() const { return m_tagAttribute; }
    void setTagAttribute(bool tagAttribute);
    long specificity() const { return m_specificity; }

    // One point each for important, tagAttribute, an id, a class and a tag name.
    void calculateSpecificity();
    // 1 when this rule's specificity is greater than the other's, -1 when smaller, 0 when equal.
    int nestedLevel(const epubTagStyle& other) const;

private:
    explicit epubTagStyle(epubTagInfo tag)
        : m_tag(std::move(tag))
    {
    }

    epubTagInfo m_tag;
    StyleAttributes m_attributes;
    bool m_important = false;
    bool m_tagAttribute = false;
    long m_specificity = 0;
};

} // namespace lumentra
