#pragma once
// Which element a node stands for, or which elements a selector names: a tag name, a class and an id, each
// possibly absent. The class is the element's whole "class" attribute, never split at spaces.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra {

class epubTagInfo {
public:
    epubTagInfo() = default;
    // The parts as given; an empty string stays an empty (present) part.
    epubTagInfo(std::optional<std::string> name, std::optional<std::string> tagClass, std::optional<std::string> tagId)
        : m_tagName(std::move(name))
        , m_tagClass(std::move(tagClass))
        , m_tagId(std::move(tagId))
    {
    }

    // Selector parts: an empty string counts as absent; nothing when all three are absent.
    static std::optional<epubTagInfo> tagWithTagName(
        std::string_view name, std::string_view tagClass, std::string_view tagId);

    const std::optional<std::string>& tagName() const { return m_tagName; }
    const std::optional<std::string>& tagClass() const { return m_tagClass; }
    const std::optional<std::string>& tagId() const { return m_tagId; }

    // True when every part present in `other` equals the same part here (case-sensitive); a part that
    // `other` has and this lacks does not match.
    bool isSubsetOf(const epubTagInfo& other) const;

    bool operator==(const epubTagInfo&) const = default;

private:
    std::optional<std::string> m_tagName;
    std::optional<std::string> m_tagClass;
    std::optional<std::string> m_tagId;
};

} // namespace lumentra
