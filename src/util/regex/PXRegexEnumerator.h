#pragma once
// Walks a text as segments of a PXRegex: every segment in order (matching and not), or the matches only.
//
// A match of the empty string is reported once; the search then goes on one UTF-8 character further, and
// that character starts the next segment, so enumeration always ends.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/regex/PXRegexStringSegment.h"

namespace lumentra {

enum class PXRegexSegments : bool { MatchesOnly, All };

class PXRegexEnumerator {
public:
    // Copies the text; null without a regex.
    static std::shared_ptr<PXRegexEnumerator> create(
        std::shared_ptr<const PXRegex> regex, std::string_view text, PXRegexSegments segments);

    // The next segment, or nothing at the end.
    std::optional<PXRegexStringSegment> nextObject();
    // The segments not yet taken.
    std::vector<PXRegexStringSegment> allObjects();

    // Whether the start of each search counts as the beginning of the text for "^" (default: no).
    void treatStartOfNewSegmentAsBeginningOfString(bool treat) { m_treatStartAsBeginning = treat; }

    std::string description() const;

private:
    PXRegexEnumerator(std::shared_ptr<const PXRegex> regex, std::string_view text, PXRegexSegments segments);
    PXRegexStringSegment segment(size_t start, size_t end) const;

    std::shared_ptr<const PXRegex> m_regex;
    std::shared_ptr<const std::string> m_utf8;
    PXRegexSegments m_segments;
    bool m_treatStartAsBeginning = false;
    size_t m_segmentStart = 0; // where the next non-matching segment begins
    size_t m_searchFrom = 0; // past segmentStart only after an empty match
    std::optional<PXRegexStringSegment> m_savedMatch;
};

} // namespace lumentra
