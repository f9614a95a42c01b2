/*
 * Wraps each PXRegex operation in a function that takes the pattern as text. The pattern is
 * compiled afresh on each call and compile errors are dropped, so code that applies one pattern
 * many times does better to hold a PXRegex.
 */
#include "util/regex/PXRegexAdditions.h"

namespace lumentra {

// An empty pattern gives no regex, so this is false even for an empty text.
bool px_matchesPattern(std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    return regex && regex->matchesString(text);
}

std::optional<std::vector<std::optional<std::string>>> px_subPatternsOfPattern(
    std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    if (!regex) return std::nullopt;
    return regex->subPatternsOfString(text);
}

// Nothing means either an unusable pattern or no match; the two cannot be told apart here.
std::optional<std::string> px_firstSubStringMatchedByPattern(std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    if (!regex) return std::nullopt;
    return regex->firstSubStringMatchedInString(text);
}

bool px_subStringMatchesPattern(std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    return regex && regex->matchesSubStringInString(text);
}

std::optional<std::vector<std::string>> px_allSubstringsMatchedByPattern(
    std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    if (!regex) return std::nullopt;
    std::vector<std::string> matches;
    auto segments = regex->matchSegmentEnumeratorForString(text);
    while (auto segment = segments->nextObject()) matches.push_back(segment->string());
    // Empty when the pattern compiled but matched nowhere, unlike the missing value for an
    // unusable pattern.
    return matches;
}

std::shared_ptr<PXRegexEnumerator> px_segmentEnumeratorForPattern(std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    // The enumerator holds the regex and a copy of the text, so neither the local pointer nor the
    // caller's text has to outlive this call.
    return regex ? regex->segmentEnumeratorForString(text) : nullptr;
}

std::shared_ptr<PXRegexEnumerator> px_matchSegmentEnumeratorForPattern(std::string_view text, std::string_view pattern)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    return regex ? regex->matchSegmentEnumeratorForString(text) : nullptr;
}

std::optional<std::string> px_stringByReplacingMatchesOfPattern(
    std::string_view text, std::string_view pattern, std::string_view replacement)
{
    auto regex = PXRegex::regexWithPattern(pattern);
    if (!regex) return std::nullopt;
    // A text without a match comes back unchanged; only an unusable pattern gives no value.
    return regex->stringByReplacingMatchesInString(text, replacement);
}

} // namespace lumentra
