/*
 * Offers the string methods of the regular-expression layer as free functions. The matching,
 * splitting and string-replacing forms pack their arguments into a Call, which run turns into an
 * RXLOp for rxl_performRegexOp; take or a field of the result then yields the answer. The block
 * forms go to RXLBlockEnumerationHelper instead, and the capture-count and validity forms ask the
 * cache directly. Shorter overloads differ from the full ones only in the defaults they leave in
 * place and in the selector they report. The cache lock is not recursive, so code here that takes
 * it must not call back into the layer while holding it.
 */
#include "engine/regex/RegexLayer.h"

#include <mutex>

#include "engine/regex/RXLBlockEnumerationHelper.h"
#include "engine/regex/RegexCache.h"
#include "engine/regex/RegexFailure.h"
#include "engine/regex/RegexOp.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

namespace lumentra {

namespace {

constexpr const char* kString = "NSString";
constexpr const char* kMutableString = "NSMutableString";

// The arguments of one public method, filled by position. A form that stops early gets the
// defaults: no options, the whole range, capture 0 and no error. Because initialisation is
// positional, the order of the fields is part of the contract with the functions below; two
// neighbours swapped here would silently change their meaning there.
struct Call {
    const char* selector;
    uint32_t code;
    // A reference, so a Call must not outlive the string it was made for. The functions below
    // build it as a temporary or pass it straight down, and it lives until run has returned.
    const std::u16string& subject;
    RXLStringArg regex;
    RXLRegexOptions options = RXLNoOptions;
    fnd::Range range = RXLWholeRange;
    long capture = 0;
    fnd::Error* error = nullptr;
};

// Translates a Call into the engine's operation. The optional arguments belong to particular
// families: `replacement` to the string-replacing forms, `mutableReceiver` to those that change
// their subject, and the keys, captures and count to the dictionary forms.
RXLOpResult run(const Call& call, RXLStringArg replacement = {}, std::u16string* mutableReceiver = nullptr,
    const RXLStringArg* keys = nullptr, const int* captures = nullptr, size_t count = 0)
{
    RXLOp op;
    op.caller = { RXLCaller::Kind::Instance, mutableReceiver ? kMutableString : kString, call.selector };
    // Being given a receiver is what makes an operation mutable: the flag, the class name reported
    // to the engine and the pointer all follow from it, so they cannot disagree.
    op.code = call.code | (mutableReceiver ? uint32_t(RXLReplaceMutable) : 0u);
    op.regex = call.regex;
    op.options = call.options;
    op.capture = call.capture;
    op.matchString = &call.subject;
    // The operation gets the addresses of the Call's own subject and range, which stay valid
    // because the engine is finished before this function returns.
    op.matchRange = &call.range;
    op.replacement = replacement;
    op.error = call.error;
    op.captureKeys = keys;
    op.captures = captures;
    op.captureKeysCount = count;
    op.mutableReceiver = mutableReceiver;
    return rxl_performRegexOp(op);
}

// Moves the wanted kind of object out of the result, or gives nullopt when the result holds
// another kind or none. A wrong pairing of operation code and T therefore would not fail to
// compile or throw, but look like a nil answer; RXLSplitOp, for instance, is paired with
// RXLStringArray below.
template <class T> std::optional<T> take(RXLOpResult&& result)
{
    if (auto* value = std::get_if<T>(&result.object)) return std::move(*value);
    return std::nullopt;
}

// The variadic key-and-capture forms become the counted form.
struct KeyArrays {
    // Splits the pairs into two parallel arrays: the key at index i names the capture at index i.
    // The pairs { k1, 1 }, { k2, 3 } become the keys k1, k2 and the captures 1, 3.
    explicit KeyArrays(const RXLKeysAndCaptures& pairs)
    {
        for (const auto& [key, capture] : pairs) {
            keys.emplace_back(key);
            captures.push_back(capture);
        }
    }
    std::vector<RXLStringArg> keys;
    std::vector<int> captures;
};

// The counted form: `keys` and `captures` must each have `count` elements, and both arrays must
// stay alive during the call.
template <class T>
std::optional<T> byKeys(const Call& call, const RXLStringArg* keys, const int* captures, size_t count)
{
    return take<T>(run(call, {}, nullptr, keys, captures, count));
}

template <class T> std::optional<T> byKeys(const Call& call, const RXLKeysAndCaptures& pairs)
{
    // Kept in a local variable so that the arrays outlive the call that reads them through bare
    // pointers.
    const KeyArrays arrays(pairs);
    return byKeys<T>(call, arrays.keys.data(), arrays.captures.data(), arrays.keys.size());
}

// Gives the number of capture groups, or -1 when the pattern does not compile. Groups are counted
// without the whole match, so "(a)(b)" gives 2 and "abc" gives 0. A nil pattern raises an
// exception whether or not the caller passed an error; a pattern that does not compile is reported
// through `error` alone.
long rxl_captureCount(const RXLCaller& caller, RXLStringArg regex, RXLRegexOptions options, fnd::Error* error)
{
    RXLFailureContext context;
    context.regex = regex;
    context.options = options;
    if (regex.isNil())
        throw fnd::Exception(fnd::NSInvalidArgumentException,
            rxl_reason(caller, "The regular expression argument is NULL."), rxl_userInfo(context));
    // Fetched before the lock is taken, so that the observer registration done by the first call
    // to shared() does not run under the lock.
    RegexCache& cache = RegexCache::shared();
    UParseError parseError {};
    UErrorCode status = U_ZERO_ERROR;
    long count = -1;
    {
        std::lock_guard guard(rxl_cacheSpinLock);
        // The count is copied while the lock is held, since the entry may be emptied or compiled
        // over by another thread as soon as it is released.
        if (RXLCachedRegex* entry = cache.lookup(regex.view(), options, regex.view().data(), parseError, status))
            count = entry->captureCount;
    }
    // The error is built outside the lock, from the local status and parse error; its string
    // conversions would only keep other threads waiting.
    if (count < 0 && error) {
        context.status = status;
        context.parseError = &parseError;
        *error = rxl_error(context, std::string("There was an error compiling the regular expression."));
    }
    return count;
}

} // namespace

// Without an error parameter the only sign of a bad pattern is the result -1.
long captureCountForRegex(RXLStringArg regex)
{
    return rxl_captureCount({ RXLCaller::Kind::Class, kString, "captureCountForRegex:" }, regex, RXLNoOptions, nullptr);
}

long captureCountForRegex(RXLStringArg regex, RXLRegexOptions options, fnd::Error* error)
{
    return rxl_captureCount(
        { RXLCaller::Kind::Class, kString, "captureCountForRegex:options:error:" }, regex, options, error);
}

// Here the receiver is itself the pattern, hence the instance-method caller.
long captureCount(const std::u16string& regex)
{
    return rxl_captureCount({ RXLCaller::Kind::Instance, kString, "captureCount" }, regex, RXLNoOptions, nullptr);
}

long captureCountWithOptions(const std::u16string& regex, RXLRegexOptions options, fnd::Error* error)
{
    return rxl_captureCount(
        { RXLCaller::Kind::Instance, kString, "captureCountWithOptions:error:" }, regex, options, error);
}

std::optional<RXLStringArray> componentsSeparatedByRegex(const std::u16string& s, RXLStringArg regex)
{
    return take<RXLStringArray>(run({ "componentsSeparatedByRegex:", RXLSplitOp, s, regex }));
}

std::optional<RXLStringArray> componentsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return take<RXLStringArray>(
        run({ "componentsSeparatedByRegex:range:", RXLSplitOp, s, regex, RXLNoOptions, range }));
}

std::optional<RXLStringArray> componentsSeparatedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error)
{
    // The 0 fills the capture field, which a split does not offer to its caller but which has to
    // be given to reach the error field after it. The other full forms without a capture argument
    // do the same.
    return take<RXLStringArray>(
        run({ "componentsSeparatedByRegex:options:range:error:", RXLSplitOp, s, regex, options, range, 0, error }));
}

// A match test is a range search whose range is thrown away. An empty match has a real location
// and so counts as a match; only NSNotFound means no.
bool isMatchedByRegex(const std::u16string& s, RXLStringArg regex)
{
    return run({ "isMatchedByRegex:", RXLRangeOp, s, regex }).range.location != fnd::NSNotFound;
}

bool isMatchedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return run({ "isMatchedByRegex:inRange:", RXLRangeOp, s, regex, RXLNoOptions, range }).range.location
        != fnd::NSNotFound;
}

bool isMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error)
{
    return run({ "isMatchedByRegex:options:inRange:error:", RXLRangeOp, s, regex, options, range, 0, error })
               .range.location
        != fnd::NSNotFound;
}

// Valid means that the pattern compiles. The comparison has to include 0, the count of a pattern
// without groups. Checking a pattern also leaves it in the cache, so using it soon afterwards need
// not compile it again.
bool isRegexValid(const std::u16string& regex)
{
    return rxl_captureCount({ RXLCaller::Kind::Instance, kString, "isRegexValid" }, regex, RXLNoOptions, nullptr) >= 0;
}

bool isRegexValidWithOptions(const std::u16string& regex, RXLRegexOptions options, fnd::Error* error)
{
    return rxl_captureCount(
               { RXLCaller::Kind::Instance, kString, "isRegexValidWithOptions:error:" }, regex, options, error)
        >= 0;
}

fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex)
{
    return run({ "rangeOfRegex:", RXLRangeOp, s, regex }).range;
}

// Capture 0 is the whole match, which is why it is the default in Call; higher numbers pick a
// group.
fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, long capture)
{
    return run({ "rangeOfRegex:capture:", RXLRangeOp, s, regex, RXLNoOptions, RXLWholeRange, capture }).range;
}

fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return run({ "rangeOfRegex:inRange:", RXLRangeOp, s, regex, RXLNoOptions, range }).range;
}

fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range,
    long capture, fnd::Error* error)
{
    return run({ "rangeOfRegex:options:inRange:capture:error:", RXLRangeOp, s, regex, options, range, capture, error })
        .range;
}

namespace {

// Searches for the range and cuts the text out of the subject. No range gives nullopt, while an
// empty match gives an empty string, so callers can tell the two apart.
std::optional<std::u16string> matchedString(const Call& call)
{
    const fnd::Range found = run(call).range;
    if (found.location == fnd::NSNotFound) return std::nullopt;
    // The range found is in coordinates of the whole subject, not of the searched range, so it
    // indexes the subject without any shift.
    return call.subject.substr(found.location, found.length);
}

} // namespace

std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex)
{
    return matchedString({ "stringByMatching:", RXLRangeOp, s, regex });
}

std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, long capture)
{
    return matchedString({ "stringByMatching:capture:", RXLRangeOp, s, regex, RXLNoOptions, RXLWholeRange, capture });
}

std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return matchedString({ "stringByMatching:inRange:", RXLRangeOp, s, regex, RXLNoOptions, range });
}

std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, long capture, fnd::Error* error)
{
    return matchedString(
        { "stringByMatching:options:inRange:capture:error:", RXLRangeOp, s, regex, options, range, capture, error });
}

// No receiver is passed to run, so the subject stays untouched and the new text comes back as the
// result's object. The mutable forms further down share the operation code and read the count
// instead.
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, RXLStringArg replacement)
{
    return take<std::u16string>(
        run({ "stringByReplacingOccurrencesOfRegex:withString:", RXLReplaceOp, s, regex }, replacement));
}

std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, RXLStringArg replacement, fnd::Range range)
{
    return take<std::u16string>(
        run({ "stringByReplacingOccurrencesOfRegex:withString:range:", RXLReplaceOp, s, regex, RXLNoOptions, range },
            replacement));
}

std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(const std::u16string& s, RXLStringArg regex,
    RXLStringArg replacement, RXLRegexOptions options, fnd::Range range, fnd::Error* error)
{
    return take<std::u16string>(run({ "stringByReplacingOccurrencesOfRegex:withString:options:range:error:",
                                        RXLReplaceOp, s, regex, options, range, 0, error },
        replacement));
}

std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex)
{
    return take<RXLStringArray>(run({ "componentsMatchedByRegex:", RXLArrayOfStringsOp, s, regex }));
}

// `capture` selects which group's text is collected; the form without it leaves capture 0, the
// whole match.
std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex, long capture)
{
    return take<RXLStringArray>(run(
        { "componentsMatchedByRegex:capture:", RXLArrayOfStringsOp, s, regex, RXLNoOptions, RXLWholeRange, capture }));
}

std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return take<RXLStringArray>(
        run({ "componentsMatchedByRegex:range:", RXLArrayOfStringsOp, s, regex, RXLNoOptions, range }));
}

std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, long capture, fnd::Error* error)
{
    return take<RXLStringArray>(run({ "componentsMatchedByRegex:options:range:capture:error:", RXLArrayOfStringsOp, s,
        regex, options, range, capture, error }));
}

// Yields one flat array of strings, whereas the arrayOf form below yields an array of such arrays.
std::optional<RXLStringArray> captureComponentsMatchedByRegex(const std::u16string& s, RXLStringArg regex)
{
    return take<RXLStringArray>(run({ "captureComponentsMatchedByRegex:", RXLCapturesArrayOp, s, regex }));
}

std::optional<RXLStringArray> captureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return take<RXLStringArray>(
        run({ "captureComponentsMatchedByRegex:range:", RXLCapturesArrayOp, s, regex, RXLNoOptions, range }));
}

std::optional<RXLStringArray> captureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error)
{
    return take<RXLStringArray>(run({ "captureComponentsMatchedByRegex:options:range:error:", RXLCapturesArrayOp, s,
        regex, options, range, 0, error }));
}

std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(const std::u16string& s, RXLStringArg regex)
{
    // The operation and its flag share one code word, so they are combined with a bitwise or; run
    // may add the mutable flag in the same way.
    return take<RXLCaptureComponents>(
        run({ "arrayOfCaptureComponentsMatchedByRegex:", RXLArrayOfCapturesOp | RXLSubcapturesArray, s, regex }));
}

std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range)
{
    return take<RXLCaptureComponents>(run({ "arrayOfCaptureComponentsMatchedByRegex:range:",
        RXLArrayOfCapturesOp | RXLSubcapturesArray, s, regex, RXLNoOptions, range }));
}

std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error)
{
    return take<RXLCaptureComponents>(run({ "arrayOfCaptureComponentsMatchedByRegex:options:range:error:",
        RXLArrayOfCapturesOp | RXLSubcapturesArray, s, regex, options, range, 0, error }));
}

// The pairs are given as a list here and become the counted form in byKeys, so both ways of
// calling end in the same operation.
std::optional<RXLDictionary> dictionaryByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionary>(
        { "dictionaryByMatchingRegex:withKeysAndCaptures:", RXLDictionaryOfCapturesOp, s, regex }, keysAndCaptures);
}

std::optional<RXLDictionary> dictionaryByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionary>({ "dictionaryByMatchingRegex:range:withKeysAndCaptures:", RXLDictionaryOfCapturesOp, s,
                                     regex, RXLNoOptions, range },
        keysAndCaptures);
}

std::optional<RXLDictionary> dictionaryByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionary>({ "dictionaryByMatchingRegex:options:range:error:withKeysAndCaptures:",
                                     RXLDictionaryOfCapturesOp, s, regex, options, range, 0, error },
        keysAndCaptures);
}

// The caller owns both arrays and they are passed on as they are, without a copy. `count` applies
// to keys and captures alike, so the shorter of the two must still have that many elements.
std::optional<RXLDictionary> dictionaryByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLStringArg* keys, const int* captures,
    size_t count)
{
    return byKeys<RXLDictionary>({ "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:",
                                     RXLDictionaryOfCapturesOp, s, regex, options, range, 0, error },
        keys, captures, count);
}

// Differs from dictionaryByMatchingRegex in the operation code and in the result type, which have
// to change together for take to find the object.
std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionaryArray>(
        { "arrayOfDictionariesByMatchingRegex:withKeysAndCaptures:", RXLArrayOfDictionariesOfCapturesOp, s, regex },
        keysAndCaptures);
}

std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionaryArray>({ "arrayOfDictionariesByMatchingRegex:range:withKeysAndCaptures:",
                                          RXLArrayOfDictionariesOfCapturesOp, s, regex, RXLNoOptions, range },
        keysAndCaptures);
}

std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLKeysAndCaptures& keysAndCaptures)
{
    return byKeys<RXLDictionaryArray>({ "arrayOfDictionariesByMatchingRegex:options:range:error:withKeysAndCaptures:",
                                          RXLArrayOfDictionariesOfCapturesOp, s, regex, options, range, 0, error },
        keysAndCaptures);
}

std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLStringArg* keys, const int* captures,
    size_t count)
{
    return byKeys<RXLDictionaryArray>(
        { "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:",
            RXLArrayOfDictionariesOfCapturesOp, s, regex, options, range, 0, error },
        keys, captures, count);
}

// The block forms bypass run: they hand caller, range and options straight to the helper, which
// reports failures under the selector given here.
bool enumerateStringsMatchedByRegex(const std::u16string& s, RXLStringArg regex, const RXLEnumerationBlock& block)
{
    return RXLBlockEnumerationHelper::enumerateMatches(
        { RXLCaller::Kind::Instance, kString, "enumerateStringsMatchedByRegex:usingBlock:" }, s, regex, RXLNoOptions,
        RXLWholeRange, nullptr, RXLRegexEnumerationNoOptions, block);
}

bool enumerateStringsMatchedByRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block)
{
    return RXLBlockEnumerationHelper::enumerateMatches({ RXLCaller::Kind::Instance, kString,
                                                           "enumerateStringsMatchedByRegex:options:inRange:error:"
                                                           "enumerationOptions:usingBlock:" },
        s, regex, options, range, error, enumerationOptions, block);
}

// Takes the same arguments as the matching form but visits the pieces between the matches.
bool enumerateStringsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, const RXLEnumerationBlock& block)
{
    return RXLBlockEnumerationHelper::enumeratePieces(
        { RXLCaller::Kind::Instance, kString, "enumerateStringsSeparatedByRegex:usingBlock:" }, s, regex, RXLNoOptions,
        RXLWholeRange, nullptr, RXLRegexEnumerationNoOptions, block);
}

bool enumerateStringsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block)
{
    return RXLBlockEnumerationHelper::enumeratePieces({ RXLCaller::Kind::Instance, kString,
                                                          "enumerateStringsSeparatedByRegex:options:inRange:error:"
                                                          "enumerationOptions:usingBlock:" },
        s, regex, options, range, error, enumerationOptions, block);
}

std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, const RXLReplacementBlock& block)
{
    // The helper always reports a count through this reference; this form returns only the text,
    // so the number is dropped.
    long count = 0;
    return RXLBlockEnumerationHelper::replace(
        { RXLCaller::Kind::Instance, kString, "stringByReplacingOccurrencesOfRegex:usingBlock:" }, s, regex,
        RXLNoOptions, RXLWholeRange, nullptr, RXLRegexEnumerationNoOptions, block, count);
}

std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLReplacementBlock& block)
{
    long count = 0;
    return RXLBlockEnumerationHelper::replace({ RXLCaller::Kind::Instance, kString,
                                                  "stringByReplacingOccurrencesOfRegex:options:inRange:error:"
                                                  "enumerationOptions:usingBlock:" },
        s, regex, options, range, error, enumerationOptions, block, count);
}

// The string is passed twice, as the subject to search and as the receiver to change. The second
// is what selects the mutable operation in run, and the answer is the result's count rather than
// its object.
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement)
{
    return run({ "replaceOccurrencesOfRegex:withString:", RXLReplaceOp, s, regex }, replacement, &s).count;
}

long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement, fnd::Range range)
{
    return run(
        { "replaceOccurrencesOfRegex:withString:range:", RXLReplaceOp, s, regex, RXLNoOptions, range }, replacement, &s)
        .count;
}

long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error)
{
    return run({ "replaceOccurrencesOfRegex:withString:options:range:error:", RXLReplaceOp, s, regex, options, range, 0,
                   error },
        replacement, &s)
        .count;
}

namespace {

// Carries out the block replacement on a separate string and writes it back only at the end, so
// the subject keeps its old text while the helper works on it. Returns the number of replacements,
// 0 when nothing matched, and -1 when the helper returns nil because the pattern does not compile.
long replaceInPlace(const RXLCaller& caller, std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLReplacementBlock& block)
{
    long count = 0;
    std::optional<std::u16string> replaced
        = RXLBlockEnumerationHelper::replace(caller, s, regex, options, range, error, enumerationOptions, block, count);
    if (!replaced) return -1;
    // Without a replacement the text would be the same, so the string is not written to at all.
    if (count > 0) {
        // A length of SIZE_MAX stands for everything. The helper took the range by value, so
        // whatever it resolved for itself is not seen here and the length has to be settled again.
        if (range.length == SIZE_MAX) range.length = s.size();
        // `replaced` covers the range only, not the whole subject. With "xaby", the range {1, 2}
        // and "ab" answered by "CDE", it is "CDE" and the string becomes "xCDEy".
        s.replace(range.location, range.length, *replaced);
    }
    return count;
}

} // namespace

// The third argument picks this overload: a block comes here, while a replacement string goes
// through run.
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, const RXLReplacementBlock& block)
{
    return replaceInPlace({ RXLCaller::Kind::Instance, kMutableString, "replaceOccurrencesOfRegex:usingBlock:" }, s,
        regex, RXLNoOptions, RXLWholeRange, nullptr, RXLRegexEnumerationNoOptions, block);
}

long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range,
    fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions, const RXLReplacementBlock& block)
{
    return replaceInPlace({ RXLCaller::Kind::Instance, kMutableString,
                              "replaceOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:" },
        s, regex, options, range, error, enumerationOptions, block);
}

// Closes all cached expressions, so the next use of a pattern compiles it again. An enumeration in
// progress is not disturbed, since it works on a clone that it owns.
void clearStringCache()
{
    RegexCache& cache = RegexCache::shared();
    // Taken only after shared() has returned, as in rxl_captureCount.
    std::lock_guard guard(rxl_cacheSpinLock);
    cache.flush();
}

// Releases the cached copies of this text but keeps the expressions compiled. Entries are found by
// comparing characters, so one set from another string with equal text is released too, and one
// set from this string before it was changed is not.
void flushCachedRegexData(const std::u16string& s)
{
    RegexCache& cache = RegexCache::shared();
    std::lock_guard guard(rxl_cacheSpinLock);
    cache.forgetSubject(s);
}

} // namespace lumentra
