#pragma once
// One compiled expression of the cache, and the subject it is set to. Only touched under rxl_cacheSpinLock.
//
// The entry keeps its own copy of the subject: ICU reads that copy, never the caller's characters, and a
// subject counts as already set only when its characters are equal, so text changed in place is never
// matched as the old text.
#include <memory>
#include <string>
#include <string_view>

#include <unicode/parseerr.h>
#include <unicode/uregex.h>

#include "engine/regex/RegexLayer.h"

namespace lumentra {

struct RXLRegexCloser {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using RXLRegexHandle = std::unique_ptr<URegularExpression, RXLRegexCloser>;

class RXLCachedRegex {
public:
    bool isOpen() const { return icu_regex != nullptr; }
    bool holds(std::u16string_view pattern, RXLRegexOptions patternOptions) const
    {
        return isOpen() && options == patternOptions && regexString == pattern;
    }

    // Compiles the pattern into this (cleared) entry; on failure the entry stays cleared.
    bool compile(std::u16string_view pattern, size_t hash, RXLRegexOptions patternOptions, UParseError& parseError,
        UErrorCode& status);
    // Closes the expression and forgets the pattern and the subject.
    void clear();
    // Forgets the subject; ICU is left reading an empty text.
    void clearSubject();

    // Sets the expression to `range` of `subject` (the range lies inside it).
    void setSubject(const std::u16string& subject, fnd::Range range, UErrorCode& status);
    bool isSetTo(const std::u16string& subject) const { return hasSubject && subject == setToString; }

    // The first match at or after `position` (inside setToRange), in subject coordinates.
    bool search(size_t position, fnd::Range& match, UErrorCode& status);
    // Where the search after `match` starts: its end, one further after an empty match short of the end.
    size_t positionAfter(fnd::Range match) const;
    // A capture group of the current match in subject coordinates; not found when it took no part.
    fnd::Range captureRange(int group, UErrorCode& status) const;
    // ICU is moved (reset, replace) by someone else: the remembered search state no longer holds.
    void forgetSearch();

    std::u16string regexString;
    size_t regexHash = 0;
    RXLRegexOptions options = RXLNoOptions;
    RXLRegexHandle icu_regex;
    int captureCount = -1;

    bool hasSubject = false;
    std::u16string setToString;
    fnd::Range setToRange = fnd::Range::notFound();
    fnd::Range lastFindRange = fnd::Range::notFound();
    fnd::Range lastMatchRange = fnd::Range::notFound();

private:
    // Where uregex_findNext would continue, when ICU stands right after lastMatchRange.
    size_t m_continuation = fnd::NSNotFound;
};

} // namespace lumentra
