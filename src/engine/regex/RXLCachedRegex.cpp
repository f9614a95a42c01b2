/*
 * Runs one compiled ICU expression over one subject. An entry is filled by compile, pointed at its
 * own copy of the text by setSubject, then asked for matches by search, whose captures
 * captureRange reads from ICU's current match. ICU counts from the start of the range it was
 * given, so setToRange.location is subtracted on the way in and added on the way out. The
 * remembered ranges spare repeated work and hold only while nobody else moves the expression.
 */
#include "engine/regex/RXLCachedRegex.h"

namespace lumentra {

namespace {

// ICU must never be left pointing at characters that go away.
const UChar kEmptyText[1] = { 0 };

} // namespace

bool RXLCachedRegex::compile(std::u16string_view pattern, size_t hash, RXLRegexOptions patternOptions,
    UParseError& parseError, UErrorCode& status)
{
    clear();
    regexString.assign(pattern);
    regexHash = hash;
    options = patternOptions;
    // A line of -1 means that no position is known; rxl_userInfo tests for it before adding line
    // and column.
    parseError.line = -1;
    parseError.offset = -1;
    icu_regex.reset(uregex_open(reinterpret_cast<const UChar*>(regexString.data()),
        static_cast<int32_t>(regexString.size()), options, &parseError, &status));
    if (U_FAILURE(status) || !icu_regex) {
        clear();
        return false;
    }
    captureCount = uregex_groupCount(icu_regex.get(), &status);
    if (U_FAILURE(status)) {
        clear();
        return false;
    }
    return true;
}

void RXLCachedRegex::clear()
{
    clearSubject();
    icu_regex.reset();
    regexString.clear();
    regexString.shrink_to_fit();
    regexHash = 0;
    options = RXLNoOptions;
    captureCount = -1;
}

void RXLCachedRegex::clearSubject()
{
    if (icu_regex) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU reads setToString's buffer directly, so it is redirected before that string is
        // emptied.
        uregex_setText(icu_regex.get(), kEmptyText, 0, &status);
    }
    hasSubject = false;
    setToString.clear();
    setToString.shrink_to_fit();
    setToRange = fnd::Range::notFound();
    forgetSearch();
}

void RXLCachedRegex::forgetSearch()
{
    lastFindRange = fnd::Range::notFound();
    lastMatchRange = fnd::Range::notFound();
    m_continuation = fnd::NSNotFound;
}

void RXLCachedRegex::setSubject(const std::u16string& subject, fnd::Range range, UErrorCode& status)
{
    if (!isSetTo(subject)) {
        // The copy may move: make sure ICU is handed the text again below.
        setToString = subject;
        hasSubject = true;
        setToRange = fnd::Range::notFound();
    }
    // With text and range both unchanged the remembered search still holds, so ICU is left where
    // it stands.
    if (range == setToRange) return;
    forgetSearch();
    uregex_setText(icu_regex.get(), reinterpret_cast<const UChar*>(setToString.data()) + range.location,
        static_cast<int32_t>(range.length), &status);
    setToRange = U_SUCCESS(status) ? range : fnd::Range::notFound();
}

bool RXLCachedRegex::search(size_t position, fnd::Range& match, UErrorCode& status)
{
    const fnd::Range request { position, setToRange.end() - position };
    // The same request is answered without moving ICU, which still stands on that match, so
    // captureRange keeps working. Empty matches are searched anew.
    if (request == lastFindRange && lastMatchRange.location != fnd::NSNotFound && lastMatchRange.length != 0) {
        match = lastMatchRange;
        return true;
    }
    bool found;
    // With the range {10, 5}, a match {11, 2} leaves 13 here: a search from 13 continues with
    // uregex_findNext, one from 12 restarts at offset 2.
    if (position == m_continuation)
        found = uregex_findNext(icu_regex.get(), &status);
    else
        found = uregex_find(icu_regex.get(), static_cast<int32_t>(position - setToRange.location), &status);
    if (U_FAILURE(status) || !found) {
        forgetSearch();
        return false;
    }
    const int32_t start = uregex_start(icu_regex.get(), 0, &status);
    const int32_t end = uregex_end(icu_regex.get(), 0, &status);
    if (U_FAILURE(status)) {
        forgetSearch();
        return false;
    }
    match = { setToRange.location + static_cast<size_t>(start), static_cast<size_t>(end - start) };
    lastFindRange = request;
    lastMatchRange = match;
    m_continuation = positionAfter(match);
    return true;
}

size_t RXLCachedRegex::positionAfter(fnd::Range match) const
{
    // An empty match {3, 0} in a range ending at 6 gives 4, so a loop moves on; at the end itself
    // the position stays put and the loop has to stop by itself.
    return match.end() + (match.length == 0 && match.end() < setToRange.end() ? 1 : 0);
}

fnd::Range RXLCachedRegex::captureRange(int group, UErrorCode& status) const
{
    if (group == 0) return lastMatchRange;
    const int32_t start = uregex_start(icu_regex.get(), group, &status);
    const int32_t end = uregex_end(icu_regex.get(), group, &status);
    // ICU reports -1 for a group that took no part in the match.
    if (U_FAILURE(status) || start < 0) return fnd::Range::notFound();
    return { setToRange.location + static_cast<size_t>(start), static_cast<size_t>(end - start) };
}

} // namespace lumentra
