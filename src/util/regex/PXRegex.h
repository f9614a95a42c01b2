#pragma once
// POSIX extended regular expressions over UTF-8 text. Matching always runs in a UTF-8 locale of the
// wrapper's own, whatever locale the process has set, so that "." is one character and IgnoreCase folds
// Cyrillic as well as Latin. Positions are byte offsets into the UTF-8 text.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"

struct re_pattern_buffer;

namespace lumentra {

enum PXRegexOptions : unsigned {
    PXRegexOptionsNone = 0,
    PXRegexIgnoreCase = 1u << 0,
    // Newline is an ordinary character; without this, "." and bracket lists do not match it and "^" and "$"
    // match at line breaks.
    PXRegexNoNewlineSupport = 1u << 1,
};

inline constexpr const char* PXRegexErrorDomain = "org.lumentra.PXRegex";
inline constexpr long PXRegexPatternError = -100;
// User-info keys of a pattern error.
inline constexpr const char* PXRegexPatternKey = "pattern";
inline constexpr const char* PXRegexPatternErrorKey = "patternError";

// A byte range of a match; `location` is -1 for a group that took no part.
struct PXRegexRange {
    ptrdiff_t location = -1;
    ptrdiff_t end = -1;
    bool isValid() const { return location >= 0; }
};

// Whether the position a search starts from counts as the beginning of a line for "^".
enum class PXLineStart : bool { No, Yes };

class PXRegexEnumerator;

class PXRegex : public std::enable_shared_from_this<PXRegex> {
public:
    // Null for an empty pattern (no error is reported) or for one that does not compile (an error with code
    // PXRegexPatternError in PXRegexErrorDomain, when `error` is given).
    static std::shared_ptr<PXRegex> regexWithPattern(
        std::string_view pattern, unsigned options = PXRegexOptionsNone, fnd::Error* error = nullptr);
    ~PXRegex();
    PXRegex(const PXRegex&) = delete;
    PXRegex& operator=(const PXRegex&) = delete;

    // A backslash before each of $ ( ) * + . ? [ \ ^ { |.
    static std::string escapedPatternForString(std::string_view text);

    const std::string& pattern() const { return m_pattern; }
    unsigned options() const { return m_options; }
    size_t subPatternCount() const;

    // True when the whole text matches.
    bool matchesString(std::string_view text) const;
    // When the whole text matches: the whole match, then each group's text (nothing for a group that took
    // no part).
    std::optional<std::vector<std::optional<std::string>>> subPatternsOfString(std::string_view text) const;
    std::optional<std::string> firstSubStringMatchedInString(std::string_view text) const;
    bool matchesSubStringInString(std::string_view text) const;

    // Every segment of the text in order (matching and not), or the matching ones only.
    std::shared_ptr<PXRegexEnumerator> segmentEnumeratorForString(std::string_view text) const;
    std::shared_ptr<PXRegexEnumerator> matchSegmentEnumeratorForString(std::string_view text) const;

    // Each match replaced by `replacement`, in which "\N" stands for group N of the match (nothing when
    // the group does not exist or took no part). A "\N" preceded by an odd run of backslashes is literal.
    std::string stringByReplacingMatchesInString(std::string_view text, std::string_view replacement) const;

    std::string description() const;

    // The first match in text[from, end): the whole match and each group. `from` is a line start when it is
    // 0, when `lineStart` says so, or, newline-sensitive, right after a newline.
    std::optional<std::vector<PXRegexRange>> search(std::string_view text, size_t from, PXLineStart lineStart) const;

private:
    struct RegexDeleter {
        void operator()(re_pattern_buffer* regex) const;
    };
    PXRegex(std::string pattern, unsigned options);

    std::string m_pattern;
    unsigned m_options;
    std::unique_ptr<re_pattern_buffer, RegexDeleter> m_regex;
};

} // namespace lumentra
