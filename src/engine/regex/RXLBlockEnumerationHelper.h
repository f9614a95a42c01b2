#pragma once
// The block forms of the layer. They work on a clone of the cached expression and a copy of the subject's
// range, so the cache lock is held only to find the expression and never while a block runs.
#include <optional>
#include <string>

#include "engine/regex/RXLCachedRegex.h"
#include "engine/regex/RegexOp.h"

namespace lumentra {

class RXLBlockEnumerationHelper {
public:
    static bool enumerateMatches(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
        RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
        const RXLEnumerationBlock& block);
    static bool enumeratePieces(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
        RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
        const RXLEnumerationBlock& block);
    // The range's characters with each match replaced by the block's answer; nil when the pattern does not
    // compile. `count` receives the number of replacements.
    static std::optional<std::u16string> replace(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
        RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
        const RXLReplacementBlock& block, long& count);

private:
    RXLBlockEnumerationHelper(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
        RXLRegexOptions options, fnd::Range range, RXLRegexEnumerationOptions enumerationOptions);
    // Finds and clones the expression; false when the pattern does not compile (the error is filled).
    bool prepare(fnd::Error* error);
    bool findNext(fnd::Range& match);
    // The match and its captures, texts and ranges in subject coordinates.
    void captured(RXLStringArray& strings, std::vector<fnd::Range>& ranges);
    std::u16string text(fnd::Range range) const;
    // Raises an ICU failure met while enumerating.
    void check() const;

    const RXLCaller& m_caller;
    const std::u16string& m_subject;
    RXLStringArg m_regex;
    RXLRegexOptions m_options;
    fnd::Range m_range;
    RXLRegexEnumerationOptions m_enumerationOptions;
    RXLRegexHandle m_clone;
    int m_captureCount = -1;
    std::u16string m_text;
    UErrorCode m_status = U_ZERO_ERROR;
};

} // namespace lumentra
