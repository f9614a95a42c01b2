/*
 * Runs an ICU regular expression over a range of a UTF-16 string and hands matches, the pieces
 * between them, or replacement requests to a caller's block. Each of the three static functions
 * makes its own helper, calls prepare() once, then repeats findNext(), with captured() reading the
 * groups of the match just found. A pattern that does not compile is reported by a false or empty
 * result; bad arguments and ICU failures are thrown. ICU counts from the start of the range, while
 * the ranges handed out count from the start of the whole string.
 */
#include "engine/regex/RXLBlockEnumerationHelper.h"

#include <climits>
#include <mutex>

#include "engine/regex/RegexCache.h"
#include "engine/regex/RegexFailure.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

namespace lumentra {

RXLBlockEnumerationHelper::RXLBlockEnumerationHelper(const RXLCaller& caller, const std::u16string& s,
    RXLStringArg regex, RXLRegexOptions options, fnd::Range range, RXLRegexEnumerationOptions enumerationOptions)
    : m_caller(caller)
    , m_subject(s)
    , m_regex(regex)
    , m_options(options)
    , m_range(range)
    , m_enumerationOptions(enumerationOptions)
{
    // SIZE_MAX stands for the full length of the string, not for the rest after the location. With
    // a location above 0 the range then reaches past the end, and prepare() raises a range
    // exception.
    if (m_range.length == SIZE_MAX) m_range.length = s.size();
}

bool RXLBlockEnumerationHelper::prepare(fnd::Error* error)
{
    RXLFailureContext context;
    context.regex = m_regex;
    context.options = m_options;
    context.subject = &m_subject;
    context.range = m_range;
    context.enumerationOptions = m_enumerationOptions;
    if (m_regex.isNil())
        throw fnd::Exception(fnd::NSInvalidArgumentException,
            rxl_reason(m_caller, "The regular expression argument is NULL."), rxl_userInfo(context));

    RegexCache& cache = RegexCache::shared();
    UParseError parseError {};
    UErrorCode compileStatus = U_ZERO_ERROR;
    // Range failures are noted while the lock is held and raised after it is let go.
    RXLPendingFailure pending;
    bool compiled = false;
    {
        // The lock covers both the lookup and the clone, because the cache entry is shared.
        // Matching then runs on the clone, which has its own state, so no lock is held while a
        // caller's block runs.
        std::lock_guard guard(rxl_cacheSpinLock);
        RXLCachedRegex* entry
            = cache.lookup(m_regex.view(), m_options, m_regex.view().data(), parseError, compileStatus);
        compiled = entry != nullptr;
        // Written as a subtraction because location + length could wrap around. With size 10 and
        // location 8, length 2 passes and 3 fails; location 10 with length 0 passes.
        if (m_range.location > m_subject.size() || m_range.length > m_subject.size() - m_range.location)
            pending.exception(fnd::NSRangeException, "Range or index out of bounds.");
        else if (m_subject.size() >= INT_MAX)
            pending.exception(fnd::NSRangeException, "String length exceeds INT_MAX.");
        else if (entry) {
            m_clone.reset(uregex_clone(entry->icu_regex.get(), &m_status));
            m_captureCount = entry->captureCount;
        }
    }
    // Comes before the compile test, so a bad range wins over a pattern that does not compile.
    pending.raise(m_caller, context);
    if (!compiled) {
        // The caller may pass no error object and learn of the failure from the false result
        // alone.
        if (error) {
            context.status = compileStatus;
            context.parseError = &parseError;
            *error = rxl_error(context, std::string("There was an error compiling the regular expression."));
        }
        return false;
    }
    // Catches a failed clone before it is used.
    check();
    // uregex_setText does not copy the characters, so they must stay in a member for as long as
    // the clone is searched. Cutting the range out also makes anchors such as ^ and $ see its ends
    // as the ends of the text.
    m_text = m_subject.substr(m_range.location, m_range.length);
    uregex_setText(
        m_clone.get(), reinterpret_cast<const UChar*>(m_text.data()), static_cast<int32_t>(m_text.size()), &m_status);
    check();
    return true;
}

// ICU calls do nothing once the status holds a failure, so several calls in a row can share one
// check afterwards. Warnings count as success.
void RXLBlockEnumerationHelper::check() const
{
    if (U_SUCCESS(m_status)) return;
    RXLFailureContext context;
    context.regex = m_regex;
    context.options = m_options;
    context.status = m_status;
    context.subject = &m_subject;
    context.range = m_range;
    context.enumerationOptions = m_enumerationOptions;
    throw fnd::Exception(
        RXLICURegexException, rxl_reason(m_caller, rxl_icuErrorDescription(m_status)), rxl_userInfo(context));
}

bool RXLBlockEnumerationHelper::findNext(fnd::Range& match)
{
    const bool found = uregex_findNext(m_clone.get(), &m_status);
    check();
    if (!found) return false;
    const int32_t start = uregex_start(m_clone.get(), 0, &m_status);
    const int32_t end = uregex_end(m_clone.get(), 0, &m_status);
    check();
    // With a range starting at 100, an ICU match from 5 to 8 becomes location 105, length 3.
    match = { m_range.location + static_cast<size_t>(start), static_cast<size_t>(end - start) };
    return true;
}

// Call only after findNext() returned true, as it reads the clone's current match. Both lists get
// one entry per group, with the whole match at index 0.
void RXLBlockEnumerationHelper::captured(RXLStringArray& strings, std::vector<fnd::Range>& ranges)
{
    strings.clear();
    ranges.clear();
    for (int group = 0; group <= m_captureCount; ++group) {
        const int32_t start = uregex_start(m_clone.get(), group, &m_status);
        const int32_t end = uregex_end(m_clone.get(), group, &m_status);
        check();
        // ICU gives -1 for a group that took no part in the match. Its entry is kept, so that
        // group numbers still serve as indexes.
        const fnd::Range range = start < 0
            ? fnd::Range::notFound()
            : fnd::Range { m_range.location + static_cast<size_t>(start), static_cast<size_t>(end - start) };
        ranges.push_back(range);
        strings.push_back(text(range));
    }
}

std::u16string RXLBlockEnumerationHelper::text(fnd::Range range) const
{
    // The test must come first, as substr throws on a location beyond the string. An unused group
    // and an empty one both give an empty string; only their ranges differ.
    if (range.location == fnd::NSNotFound || range.length == 0) return std::u16string();
    return m_subject.substr(range.location, range.length);
}

bool RXLBlockEnumerationHelper::enumerateMatches(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block)
{
    RXLBlockEnumerationHelper helper(caller, s, regex, options, range, enumerationOptions);
    if (!helper.prepare(error)) return false;
    RXLStringArray strings;
    std::vector<fnd::Range> ranges;
    fnd::Range match;
    bool stop = false;
    // A stop set by the block takes effect before the next search. A result of true means the
    // pattern compiled, even when nothing matched.
    while (!stop && helper.findNext(match)) {
        helper.captured(strings, ranges);
        block(strings, ranges, stop);
    }
    return true;
}

bool RXLBlockEnumerationHelper::enumeratePieces(const RXLCaller& caller, const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block)
{
    RXLBlockEnumerationHelper helper(caller, s, regex, options, range, enumerationOptions);
    if (!helper.prepare(error)) return false;

    // The pieces follow the split's rules, so trailing empty pieces are known only at the end.
    struct Piece {
        RXLStringArray strings;
        std::vector<fnd::Range> ranges;
    };
    std::vector<Piece> pieces;
    size_t kept = 0;
    size_t previousEnd = helper.m_range.location;
    fnd::Range match;
    while (helper.findNext(match)) {
        // An empty match right where the last one ended, or at the start of the range, would add
        // only an empty piece.
        if (match.length == 0 && match.location == previousEnd) continue;
        Piece piece;
        helper.captured(piece.strings, piece.ranges);
        // Entry 0 changes from the separator to the text before it; the later entries remain the
        // separator's groups.
        piece.ranges[0] = { previousEnd, match.location - previousEnd };
        piece.strings[0] = helper.text(piece.ranges[0]);
        // Counts the pieces up to the last non-empty one. For "a,b,," split at ",", the matches at
        // 1, 3 and 4 give "a", "b" and "", and kept stays at 2.
        if (match.location != previousEnd) kept = pieces.size() + 1;
        pieces.push_back(std::move(piece));
        previousEnd = match.end();
    }
    if (previousEnd != helper.m_range.end()) {
        Piece last;
        // No separator follows the last piece, so its groups are marked as not found.
        last.ranges.assign(static_cast<size_t>(helper.m_captureCount) + 1, fnd::Range::notFound());
        last.strings.assign(last.ranges.size(), std::u16string());
        last.ranges[0] = { previousEnd, helper.m_range.end() - previousEnd };
        last.strings[0] = helper.text(last.ranges[0]);
        pieces.push_back(std::move(last));
    } else {
        // The range ended with a separator or was empty, so the empty pieces at the end go:
        // "a,b,," leaves "a" and "b". Empty pieces with text after them stay, as in ",a".
        pieces.resize(kept);
    }
    // Matching is over by now, so an ICU failure is thrown before the block has seen any piece.
    bool stop = false;
    for (const Piece& piece : pieces) {
        block(piece.strings, piece.ranges, stop);
        if (stop) break;
    }
    return true;
}

std::optional<std::u16string> RXLBlockEnumerationHelper::replace(const RXLCaller& caller, const std::u16string& s,
    RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error,
    RXLRegexEnumerationOptions enumerationOptions, const RXLReplacementBlock& block, long& count)
{
    // -1 tells a pattern that did not compile from one that matched nothing, which gives 0.
    count = -1;
    RXLBlockEnumerationHelper helper(caller, s, regex, options, range, enumerationOptions);
    if (!helper.prepare(error)) return std::nullopt;
    count = 0;
    std::u16string output;
    RXLStringArray strings;
    std::vector<fnd::Range> ranges;
    // The output starts at the range, so text outside the range is not part of the result.
    size_t previousEnd = helper.m_range.location;
    fnd::Range match;
    bool stop = false;
    while (!stop && helper.findNext(match)) {
        helper.captured(strings, ranges);
        output.append(s, previousEnd, match.location - previousEnd);
        // The replacement is used even when the block asks to stop. Replacing digits in "a1b2"
        // with "#" gives "a#b#" and count 2; stopping at the first match gives "a#b2" and count 1.
        output.append(block(strings, ranges, stop));
        previousEnd = match.end();
        ++count;
    }
    // Copies what follows the last replaced match, or the whole range when there was none.
    output.append(s, previousEnd, helper.m_range.end() - previousEnd);
    return output;
}

} // namespace lumentra
