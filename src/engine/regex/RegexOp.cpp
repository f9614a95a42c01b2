/*
 * Runs one regular expression operation on a UTF-16 subject, from argument checks to the finished
 * answer. Missing arguments raise at once. Then, under the cache lock, the pattern is looked up,
 * the range and captures are checked, and the code picks a find-all pass whose ranges become
 * strings, a replacement written to a scratch buffer, or a single range search. Failures met there
 * are only noted, and are raised after the lock is released. A pattern that does not compile fills
 * the caller's error instead, and a mutable receiver is edited last.
 */
#include "engine/regex/RegexOp.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <vector>

#include "engine/regex/RegexCache.h"
#include "engine/regex/RegexFailure.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

constexpr const char* kCompileErrorDescription = "There was an error compiling the regular expression.";

bool isDictionaryOp(uint32_t code)
{
    return code == RXLDictionaryOfCapturesOp || code == RXLArrayOfDictionariesOfCapturesOp;
}

// The ranges of one find-all pass, in groups: for the split a piece then the captures of the match after
// it, for codes 5 to 8 the match then its captures, for code 4 the one capture asked for.
struct RXLFindAll {
    // Except for a split, a pass that succeeds leaves found * groupSize entries here, so group g
    // starts at g * groupSize. A split may end with a lone piece that has no captures and is not
    // counted in found.
    std::vector<fnd::Range> ranges;
    size_t groupSize = 1;
    size_t found = 0;
};

// Collects up to findUpTo matches, searching on from each one in turn. When status holds a failure
// on return, the ranges are only partly built and must not be used.
void rxl_findRanges(RXLCachedRegex& entry, uint32_t code, long capture, fnd::Range range, size_t findUpTo,
    RXLFindAll& all, UErrorCode& status)
{
    const bool split = code == RXLSplitOp;
    // Depends on the numeric order of the codes: all from RXLArrayOfCapturesOp up get their
    // captures, so renumbering them changes what is collected. A pattern with 2 groups gives a
    // groupSize of 3.
    const bool allCaptures = split || code >= RXLArrayOfCapturesOp;
    all.groupSize = allCaptures ? static_cast<size_t>(entry.captureCount) + 1 : 1;
    size_t previousEnd = range.location;
    size_t position = range.location;
    // For the split: how many ranges to keep when the pass ends on the range's end, so that trailing
    // empty pieces are dropped.
    size_t kept = 0;
    fnd::Range match;
    // The position may equal the range's end, so that an empty match there, such as that of "$",
    // is still found.
    while (all.found < findUpTo && position <= range.end() && entry.search(position, match, status)) {
        // Must come before the skip below, or the continue would repeat the same search. An empty
        // match right where the last one ended separates nothing, so a split neither stores nor
        // counts it.
        position = entry.positionAfter(match);
        if (split && match.length == 0 && match.location == previousEnd) continue;

        if (split)
            all.ranges.push_back({ previousEnd, match.location - previousEnd });
        else if (code == RXLArrayOfStringsOp)
            all.ranges.push_back(entry.captureRange(static_cast<int>(capture), status));
        else
            all.ranges.push_back(match);
        if (allCaptures) {
            // Starts at 1 because slot 0 of the group already holds the match or, for a split, the
            // piece. The captures are those of the latest search, so they are read before the next
            // one.
            for (int group = 1; group <= entry.captureCount; ++group)
                all.ranges.push_back(entry.captureRange(group, status));
        }
        if (U_FAILURE(status)) return;
        // Only a piece with text moves the mark. Splitting "a,b,," on "," stores the pieces "a",
        // "b" and an empty one, but kept stays at 2 after "b"; the last match ends on the range's
        // end, so the resize below leaves "a" and "b".
        if (split && match.location != previousEnd) kept = all.ranges.size();
        previousEnd = match.end();
        ++all.found;
    }
    if (U_FAILURE(status) || !split) return;
    // Text after the last match becomes the final piece. With no match at all that is the whole
    // range, while an empty range gives no pieces.
    if (previousEnd != range.end())
        all.ranges.push_back({ previousEnd, range.end() - previousEnd });
    else
        all.ranges.resize(kept);
}

std::u16string stringFromRange(const std::u16string& subject, fnd::Range range)
{
    // A group that took no part has no valid location, and substr would throw for it. It gives the
    // same empty string as a group that matched no characters.
    if (range.location == fnd::NSNotFound || range.length == 0) return std::u16string();
    return subject.substr(range.location, range.length);
}

RXLStringArray stringsFromRanges(
    const std::u16string& subject, const std::vector<fnd::Range>& ranges, size_t from, size_t count)
{
    RXLStringArray strings;
    strings.reserve(count);
    for (size_t i = from; i < from + count; ++i) strings.push_back(stringFromRange(subject, ranges[i]));
    return strings;
}

RXLDictionary dictionaryFromGroup(const std::u16string& subject, const RXLFindAll& all, size_t group, const RXLOp& op)
{
    RXLDictionary dictionary;
    // With a groupSize of 3, capture 2 of group 1 is entry 1 * 3 + 2 = 5. The index stays inside
    // the group because checkCaptures has limited each capture to the pattern's count. When a key
    // is given twice, the later capture wins.
    const size_t base = group * all.groupSize;
    for (size_t i = 0; i < op.captureKeysCount; ++i) {
        dictionary[std::u16string(op.captureKeys[i].view())]
            = stringFromRange(subject, all.ranges[base + static_cast<size_t>(op.captures[i])]);
    }
    return dictionary;
}

RXLObject objectFromRanges(
    const std::u16string& subject, uint32_t code, uint32_t flags, const RXLFindAll& all, const RXLOp& op)
{
    switch (code) {
    case RXLDictionaryOfCapturesOp:
        // Without a match there is no group 0 to read, so the empty dictionary is answered here.
        return all.found ? dictionaryFromGroup(subject, all, 0, op) : RXLDictionary();
    case RXLArrayOfDictionariesOfCapturesOp: {
        RXLDictionaryArray dictionaries;
        for (size_t group = 0; group < all.found; ++group)
            dictionaries.push_back(dictionaryFromGroup(subject, all, group, op));
        return dictionaries;
    }
    case RXLArrayOfCapturesOp:
        // The flags are the operation code before masking, which still carries this bit. Without
        // it, the captures of all matches go into one flat list.
        if (flags & RXLSubcapturesArray) {
            RXLCaptureComponents groups;
            groups.reserve(all.found);
            for (size_t group = 0; group < all.found; ++group)
                groups.push_back(stringsFromRanges(subject, all.ranges, group * all.groupSize, all.groupSize));
            return groups;
        }
        [[fallthrough]];
    default:
        return stringsFromRanges(subject, all.ranges, 0, all.ranges.size());
    }
}

// Setting the status back to success lets the pass go on without room, so that the lengths still
// add up to the size the next buffer needs. Other failures stay in status and end the pass.
void absorbOverflow(UErrorCode& status, bool& overflow)
{
    // A buffer filled to the last unit leaves no room for the terminator: run again with more room.
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        overflow = true;
        status = U_ZERO_ERROR;
    }
}

// Replaces every match inside the entry's range; `count` is -1 after a failure.
bool rxl_replaceAll(RXLCachedRegex& entry, std::u16string_view replacement, std::u16string& output, long& count,
    RXLPendingFailure& pending, UErrorCode& status)
{
    const size_t subjectLength = entry.setToRange.length;
    if (replacement.size() > INT_MAX - 1 || 2 * replacement.size() + subjectLength / 2 > INT_MAX - 1) {
        pending.exception(fnd::NSRangeException, "Replacement string length exceeds INT_MAX.");
        count = -1;
        return false;
    }
    const auto* replacementChars = reinterpret_cast<const UChar*>(replacement.data());
    const auto replacementLength = static_cast<int32_t>(replacement.size());
    // A first guess that saves most second passes: a range of 100 units and a template of 10 give
    // 100 + 50 + 20 + 16 = 186.
    size_t capacity = subjectLength + subjectLength / 2 + 2 * replacement.size() + 16;
    URegularExpression* regex = entry.icu_regex.get();
    for (;;) {
        std::u16string buffer(capacity, u'\0');
        auto* dest = reinterpret_cast<UChar*>(buffer.data());
        auto destCapacity = static_cast<int32_t>(capacity);
        int64_t needed = 0;
        bool overflow = false;
        // The count starts over with each pass, or a second run would count every match twice.
        count = 0;
        // This pass drives the ICU expression directly, not through entry.search, so the entry's
        // record of its last search is dropped before and after it.
        entry.forgetSearch();
        uregex_reset(regex, 0, &status);
        while (U_SUCCESS(status) && uregex_findNext(regex, &status)) {
            // ICU moves dest and destCapacity forward with each call, so the full length has to be
            // summed separately, including what did not fit.
            needed
                += uregex_appendReplacement(regex, replacementChars, replacementLength, &dest, &destCapacity, &status);
            ++count;
            absorbOverflow(status, overflow);
        }
        if (U_SUCCESS(status)) {
            needed += uregex_appendTail(regex, &dest, &destCapacity, &status);
            absorbOverflow(status, overflow);
        }
        entry.forgetSearch();
        if (U_FAILURE(status)) {
            count = -1;
            return false;
        }
        if (!overflow) {
            buffer.resize(static_cast<size_t>(needed));
            output = std::move(buffer);
            return true;
        }
        if (needed + 4 >= INT_MAX) {
            pending.exception(fnd::NSInternalInconsistencyException, "Replaced string length exceeds INT_MAX.");
            count = -1;
            return false;
        }
        // Ten one-unit matches, each replaced by 20 plain units, start with 10 + 5 + 40 + 16 = 71
        // units, need 200, and run again with 208. The extra 8 leave room for the terminator.
        capacity = static_cast<size_t>(needed) + 8;
    }
}

// Throws directly, as it is used before the lock is taken. Since it does not return, the code
// after the argument checks may dereference the subject and range pointers.
[[noreturn]] void raiseArgument(
    const RXLOp& op, const RXLFailureContext& context, const char* name, const char* message)
{
    throw fnd::Exception(name, rxl_reason(op.caller, message), rxl_userInfo(context));
}

// Misuse of the capture and key arguments, checked once the capture count is known.
void checkCaptures(const RXLOp& op, uint32_t code, int captureCount, RXLPendingFailure& pending)
{
    if (code == RXLRangeOp || code == RXLArrayOfStringsOp) {
        // Capture 0 is the whole match, so a pattern with 2 groups accepts 0, 1 and 2.
        if (op.capture < 0 || op.capture > captureCount)
            pending.exception(fnd::NSInvalidArgumentException, "The capture argument is not valid.");
        return;
    }
    if (!isDictionaryOp(code)) return;
    const size_t count = op.captureKeysCount;
    for (size_t i = 0; i < count && !pending.isPending(); ++i) {
        if (op.captureKeys[i].isNil()) {
            pending.exception(fnd::NSInvalidArgumentException,
                fnd::format("The capture key (key %zu of %zu) is NULL.", i + 1, count));
        } else if (op.captures[i] < 0 || op.captures[i] > captureCount) {
            pending.exception(fnd::NSInvalidArgumentException,
                fnd::format("The capture argument %d (capture %zu of %zu) for key '%s' is not valid.", op.captures[i],
                    i + 1, count, fnd::toUtf8(op.captureKeys[i].view()).c_str()));
        }
    }
}

// In ICU's units of 10,000 matching steps: a hundred steps per character of the text and ten million more, far
// beyond what any search that does not backtrack without end needs.
int32_t matchTimeLimit(size_t length)
{
    // A range of 250,000 units gets 1000 + 2500 = 3500, which is 35 million steps.
    return static_cast<int32_t>(std::min<size_t>(1000 + length / 100, INT32_MAX));
}

// The steps under the lock once the expression is looked up: the checks that need the subject (they run
// even when the pattern does not compile), then the operation itself.
void performLocked(RegexCache& cache, RXLCachedRegex* entry, const RXLOp& op, fnd::Range range, RXLOpResult& result,
    std::u16string& replaced, RXLPendingFailure& pending, UErrorCode& status)
{
    const uint32_t code = op.code & RXLMaskOp;
    const std::u16string& subject = *op.matchString;
    // The location is tested first, so that the subtraction cannot wrap below zero. In a subject
    // of 10, location 4 with length 7 fails because only 6 remain, while location 10 with length 0
    // passes.
    if (range.location > subject.size() || range.length > subject.size() - range.location)
        return pending.exception(fnd::NSRangeException, "Range or index out of bounds.");
    if (subject.size() >= INT_MAX) return pending.exception(fnd::NSRangeException, "String length exceeds INT_MAX.");
    if (!entry) return;
    checkCaptures(op, code, entry->captureCount, pending);
    if (pending.isPending()) return;
    entry->setSubject(subject, range, status);
    if (U_FAILURE(status)) return;
    // A search that backtracks without end (a long run of white space that a pattern can split many ways) would
    // hold the lock, and every thread that parses a chapter, for hours: past a budget that grows with the text it
    // stops with U_REGEX_TIME_OUT, an ICU error like any other.
    uregex_setTimeLimit(entry->icu_regex.get(), matchTimeLimit(range.length), &status);
    if (U_FAILURE(status)) return;
    try {
        switch (code) {
        case RXLSplitOp:
        case RXLArrayOfStringsOp:
        case RXLArrayOfCapturesOp:
        case RXLCapturesArrayOp:
        case RXLDictionaryOfCapturesOp:
        case RXLArrayOfDictionariesOfCapturesOp: {
            // These two codes answer from the first match alone, so the pass stops after one.
            const bool firstOnly = code == RXLCapturesArrayOp || code == RXLDictionaryOfCapturesOp;
            RXLFindAll all;
            rxl_findRanges(*entry, code, op.capture, range, firstOnly ? 1 : INT_MAX, all, status);
            if (U_SUCCESS(status)) result.object = objectFromRanges(subject, code, op.code, all, op);
            break;
        }
        case RXLReplaceOp:
            if (rxl_replaceAll(*entry, op.replacement.view(), replaced, result.count, pending, status)) {
                if (!op.mutableReceiver)
                    result.object = replaced;
                else if (result.count > 0)
                    cache.forgetSubject(subject); // the receiver is about to change
            }
            break;
        case RXLRangeOp: {
            fnd::Range match;
            if (entry->search(range.location, match, status))
                result.range = entry->captureRange(static_cast<int>(op.capture), status);
            break;
        }
        default:
            pending.assertion(__func__, __FILE__, __LINE__, "Unknown regexOp code.");
        }
    } catch (const std::bad_alloc&) {
        // A pass that cannot have its memory answers nil, as a failed scratch buffer does.
        result.object = std::monostate();
        result.count = -1;
    }
}

} // namespace

RXLOpResult rxl_performRegexOp(const RXLOp& op)
{
    const uint32_t code = op.code & RXLMaskOp;
    RXLFailureContext context;
    context.regex = op.regex;
    context.options = op.options;
    context.subject = op.matchString;
    context.replacement = op.replacement;
    if (op.matchRange) context.range = *op.matchRange;

    if (op.regex.isNil())
        raiseArgument(op, context, fnd::NSInvalidArgumentException, "The regular expression argument is NULL.");
    if (!op.matchString)
        raiseArgument(op, context, fnd::NSInternalInconsistencyException, "The match string argument is NULL.");
    if (!op.matchRange)
        raiseArgument(op, context, fnd::NSInternalInconsistencyException, "The match range argument is NULL.");
    if (code == RXLReplaceOp && op.replacement.isNil())
        raiseArgument(op, context, fnd::NSInvalidArgumentException, "The replacement string argument is NULL.");
    if (isDictionaryOp(code) && !op.captureKeys)
        raiseArgument(op, context, fnd::NSInvalidArgumentException, "The keys argument is NULL.");
    if (isDictionaryOp(code) && !op.captures)
        raiseArgument(op, context, fnd::NSInvalidArgumentException, "The captures argument is NULL.");

    RegexCache& cache = RegexCache::shared();
    const std::u16string& subject = *op.matchString;
    const std::u16string_view pattern = op.regex.view();
    fnd::Range range = *op.matchRange;
    // Only the length is replaced, so an open length works from location 0 only: location 3 in a
    // subject of 10 becomes length 10, which fails the bounds check.
    if (range.length == SIZE_MAX) range.length = subject.size();
    context.range = range;

    RXLOpResult result;
    RXLPendingFailure pending;
    UParseError parseError {};
    // Kept apart from status because the two end differently: a compile failure is answered
    // through op.error, while a failure in status is raised as an exception.
    UErrorCode compileStatus = U_ZERO_ERROR;
    UErrorCode status = U_ZERO_ERROR;
    bool compiled = false;
    std::u16string replaced;
    {
        std::lock_guard guard(rxl_cacheSpinLock);
        if (pattern.size() >= INT_MAX) {
            pending.exception(fnd::NSRangeException, "Regex string length exceeds INT_MAX");
        } else {
            RXLCachedRegex* entry = cache.lookup(pattern, op.options, pattern.data(), parseError, compileStatus);
            compiled = entry != nullptr;
            performLocked(cache, entry, op, range, result, replaced, pending, status);
        }
    }

    if (U_FAILURE(status)) {
        result.object = std::monostate();
        result.range = fnd::Range::notFound();
        if (!pending.isPending()) pending.exception(RXLICURegexException, rxl_icuErrorDescription(status));
    }
    // Comes before the compile check, so a range beyond the subject raises even when the pattern
    // is also bad.
    if (pending.isPending()) {
        if (code == RXLReplaceOp) context.replacedCount = result.count;
        result.count = -1;
        context.status = status;
        pending.raise(op.caller, context);
    }
    if (!compiled) {
        result.count = -1;
        if (op.error) {
            context.status = compileStatus;
            context.parseError = &parseError;
            *op.error = rxl_error(context, std::string(kCompileErrorDescription));
        }
        return result;
    }
    // Runs after every failure has been dealt with, so a failed operation leaves the receiver as
    // it was. The output covers just the range, and the text around it stays.
    if (op.mutableReceiver && result.count > 0) op.mutableReceiver->replace(range.location, range.length, replaced);
    return result;
}

} // namespace lumentra
