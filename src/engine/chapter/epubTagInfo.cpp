/*
 * Builds selectors from their parts and matches elements against them.
 */
#include "engine/chapter/epubTagInfo.h"

namespace lumentra {

namespace {

std::optional<std::string> part(std::string_view s)
{
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

} // namespace

std::optional<epubTagInfo> epubTagInfo::tagWithTagName(
    std::string_view name, std::string_view tagClass, std::string_view tagId)
{
    // A selector without parts would match every element in isSubsetOf.
    if (name.empty() && tagClass.empty() && tagId.empty()) return std::nullopt;
    return epubTagInfo(part(name), part(tagClass), part(tagId));
}

bool epubTagInfo::isSubsetOf(const epubTagInfo& other) const
{
    // An absent part of `other` asks nothing: "p" with class "note" is a subset of bare "p", but
    // not the reverse.
    if (other.m_tagName && other.m_tagName != m_tagName) return false;
    if (other.m_tagClass && other.m_tagClass != m_tagClass) return false;
    if (other.m_tagId) return other.m_tagId == m_tagId;
    return true;
}

} // namespace lumentra
