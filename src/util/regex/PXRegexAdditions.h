#pragma once
// PXRegex on texts: each function compiles `pattern` with no options. A pattern that does not compile
// matches nothing, and the functions that answer a value answer nothing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/regex/PXRegexEnumerator.h"

namespace lumentra {

bool px_matchesPattern(std::string_view text, std::string_view pattern);
std::optional<std::vector<std::optional<std::string>>> px_subPatternsOfPattern(
    std::string_view text, std::string_view pattern);
std::optional<std::string> px_firstSubStringMatchedByPattern(std::string_view text, std::string_view pattern);
bool px_subStringMatchesPattern(std::string_view text, std::string_view pattern);
// The text of every match, in order.
std::optional<std::vector<std::string>> px_allSubstringsMatchedByPattern(
    std::string_view text, std::string_view pattern);
std::shared_ptr<PXRegexEnumerator> px_segmentEnumeratorForPattern(std::string_view text, std::string_view pattern);
std::shared_ptr<PXRegexEnumerator> px_matchSegmentEnumeratorForPattern(std::string_view text, std::string_view pattern);
std::optional<std::string> px_stringByReplacingMatchesOfPattern(
    std::string_view text, std::string_view pattern, std::string_view replacement);

} // namespace lumentra
