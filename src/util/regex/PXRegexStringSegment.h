#pragma once
// One segment of a text enumerated by a PXRegex: a match (with its groups) or the text between matches.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/regex/PXRegex.h"

namespace lumentra {

class PXRegexStringSegment {
public:
    bool isMatch() const { return m_isMatch; }
    // The segment's text (group 0).
    std::string string() const;
    // Group `index`'s text; nothing beyond the group count or for a group that took no part.
    std::optional<std::string> subPatternString(size_t index) const;
    // Byte range of group `index` in the enumerated text (invalid beyond the group count).
    PXRegexRange rangeOfSubPattern(size_t index) const;
    std::string description() const;

private:
    friend class PXRegexEnumerator;
    // Shares the enumerated text; `matches` holds group 0 (the segment) first.
    PXRegexStringSegment(std::shared_ptr<const std::string> utf8, std::vector<PXRegexRange> matches, bool isMatch);

    std::shared_ptr<const std::string> m_utf8;
    std::vector<PXRegexRange> m_matches;
    bool m_isMatch;
};

} // namespace lumentra
