#pragma once
// The rule lines of a style sheet read without regular expressions, for the common sheet: one without control
// characters (but tab and line breaks) and without Unicode white space or line separators, whose lines are short.
// It gives exactly the rules that the patterns of epubCSSParser::rulesByPatterns give, and declines (nothing) for
// any text where the two could differ: characters that the patterns' "\s", "." and "$" read their Unicode way,
// and text on which the patterns could run out of their search budget and give up. Lines too long for that
// certainty, and selectors outside ASCII (Unicode word characters), are handed back to the patterns one by one.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/css/epubTagStyle.h"

namespace lumentra {

class PlainCSSReader {
public:
    // Longer rule lines go to the patterns: below this the patterns' search cannot come near its budget.
    static constexpr size_t kMaxPlainLineLength = 512;

    // Reads a whole sheet (line breaks not yet removed). `patternLine` reads one over-long rule line through the
    // patterns, appending its rules; it answers false when the sheet's rules reached their limit. `limitReached`
    // is set when the rules reached kMaxRulesPerSheet before the end. Nothing when the sheet is not plain.
    using PatternLine = std::function<bool(const std::u16string& line, epubTagStyleArray& rules)>;
    static std::optional<epubTagStyleArray> read(
        std::u16string_view css, size_t maxRules, const PatternLine& patternLine, bool& limitReached);

    // One simple selector and its declarations (as the rule line's block gives them), read as the selector and
    // declaration patterns read them; null when the selector gives no rule. Plain text only (see above).
    static std::shared_ptr<epubTagStyle> rule(
        std::u16string_view selector, const std::vector<std::u16string_view>& declarations);
};

} // namespace lumentra
