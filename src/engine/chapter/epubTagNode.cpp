/*
 * Tells paragraph elements by name and gathers an element's name, class and id into one value.
 */
#include "engine/chapter/epubTagNode.h"

#include "foundation/xml/XMLAttributes.h"

#include <optional>
#include <string_view>

namespace lumentra {

bool epubTagNode::isParagraph() const
{
    const auto& name = m_tagInfo.tagName();
    // A node has no name until setTagInfo gives it one, and until then it is no paragraph.
    if (!name) return false;
    static constexpr std::string_view paragraphs[]
        = { "p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "li", "img", "div" };
    // The whole name must match, case included: "P" and "ul" both give false.
    for (auto paragraph : paragraphs)
        if (*name == paragraph) return true;
    return false;
}

epubTagInfo tagInfoWithName(const std::string& name, const fnd::XMLAttributes& attributes)
{
    auto part = [&](std::string_view key) -> std::optional<std::string> {
        const std::string* value = attributes.find(key);
        // The value is copied, so the result does not depend on `attributes` afterwards.
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    return epubTagInfo(name, part("class"), part("id"));
}

} // namespace lumentra
