/*
 * Holds a list of byte ranges over the shared text and cuts strings out of it on request. A
 * segment between matches has just one range, its own, so asking it for group 1 gives nothing.
 */
#include "util/regex/PXRegexStringSegment.h"

#include "foundation/Text.h"

namespace lumentra {

PXRegexStringSegment::PXRegexStringSegment(
    std::shared_ptr<const std::string> utf8, std::vector<PXRegexRange> matches, bool isMatch)
    : m_utf8(std::move(utf8))
    , m_matches(std::move(matches))
    , m_isMatch(isMatch)
{
}

PXRegexRange PXRegexStringSegment::rangeOfSubPattern(size_t index) const
{
    // The default range has location -1, so an index out of bounds looks the same as a group that
    // took no part.
    return index < m_matches.size() ? m_matches[index] : PXRegexRange();
}

std::optional<std::string> PXRegexStringSegment::subPatternString(size_t index) const
{
    PXRegexRange range = rangeOfSubPattern(index);
    // An empty but valid range passes and yields "", not a missing value.
    if (!range.isValid()) return std::nullopt;
    return m_utf8->substr(range.location, range.end - range.location);
}

std::string PXRegexStringSegment::string() const
{
    return subPatternString(0).value_or("");
}

std::string PXRegexStringSegment::description() const
{
    std::string groups;
    for (size_t i = 0; i < m_matches.size(); ++i) {
        groups += i == 0 ? " \"" : ", \"";
        groups += subPatternString(i).value_or("(null)");
        groups += '"';
    }
    return fnd::format("PXRegexStringSegment<%p> { isMatch=\"%s\", subPatterns=(%s ) }", static_cast<const void*>(this),
        m_isMatch ? "YES" : "NO", groups.c_str());
}

} // namespace lumentra
