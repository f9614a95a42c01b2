#pragma once
// Regular expressions over UTF-16 strings (ICU underneath), safe from any thread. Compiled expressions are
// cached process-wide; a memory warning empties the cache.
//
// Positions and lengths count UTF-16 code units. A nil answer is an empty optional; a range that was not
// found has the location fnd::NSNotFound. A pattern that does not compile answers nil (or -1, or a
// not-found range) and, where the form takes one, fills the error. Misuse (a nil pattern or replacement, a
// range beyond the subject, a capture the pattern does not have) raises fnd::Exception.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Range.h"

namespace lumentra::fnd {
class Error;
}

namespace lumentra {

// ICU's flags (UREGEX_CASE_INSENSITIVE and friends), passed through unchanged.
using RXLRegexOptions = uint32_t;
inline constexpr RXLRegexOptions RXLNoOptions = 0;

using RXLRegexEnumerationOptions = uint32_t;
inline constexpr RXLRegexEnumerationOptions RXLRegexEnumerationNoOptions = 0;

// The whole subject, whatever its length.
inline constexpr fnd::Range RXLWholeRange = { 0, SIZE_MAX };

using RXLStringArray = std::vector<std::u16string>;
using RXLCaptureComponents = std::vector<RXLStringArray>;
using RXLDictionary = std::map<std::u16string, std::u16string>;
using RXLDictionaryArray = std::vector<RXLDictionary>;
// Key and capture number pairs for the dictionary forms.
using RXLKeysAndCaptures = std::vector<std::pair<std::u16string, int>>;

// A string argument that may be nil. It only views the caller's characters for the length of the call.
class RXLStringArg {
public:
    RXLStringArg() = default;
    RXLStringArg(std::nullptr_t) { }
    RXLStringArg(std::nullopt_t) { }
    RXLStringArg(const char16_t* s)
    {
        if (s) m_view = std::u16string_view(s);
    }
    RXLStringArg(std::u16string_view s)
        : m_view(s)
    {
    }
    RXLStringArg(const std::u16string& s)
        : m_view(std::u16string_view(s))
    {
    }
    RXLStringArg(const std::optional<std::u16string>& s)
    {
        if (s) m_view = std::u16string_view(*s);
    }

    bool isNil() const { return !m_view; }
    std::u16string_view view() const { return m_view.value_or(std::u16string_view()); }

private:
    std::optional<std::u16string_view> m_view;
};

// Block forms: the texts and ranges of the whole match (or piece) and of every capture group; setting
// `stop` ends the enumeration.
using RXLEnumerationBlock = std::function<void(
    const RXLStringArray& capturedStrings, const std::vector<fnd::Range>& capturedRanges, bool& stop)>;
using RXLReplacementBlock = std::function<std::u16string(
    const RXLStringArray& capturedStrings, const std::vector<fnd::Range>& capturedRanges, bool& stop)>;

// Capture groups of a pattern; -1 when it does not compile.
long captureCountForRegex(RXLStringArg regex);
long captureCountForRegex(RXLStringArg regex, RXLRegexOptions options, fnd::Error* error);
long captureCount(const std::u16string& regex);
long captureCountWithOptions(const std::u16string& regex, RXLRegexOptions options, fnd::Error* error);

// The pieces between matches, each followed by the texts of its match's capture groups. Empty pieces at
// the end are dropped.
std::optional<RXLStringArray> componentsSeparatedByRegex(const std::u16string& s, RXLStringArg regex);
std::optional<RXLStringArray> componentsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range);
std::optional<RXLStringArray> componentsSeparatedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error);

bool isMatchedByRegex(const std::u16string& s, RXLStringArg regex);
bool isMatchedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range);
bool isMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error);

bool isRegexValid(const std::u16string& regex);
bool isRegexValidWithOptions(const std::u16string& regex, RXLRegexOptions options, fnd::Error* error);

// The first match (or one of its captures); fnd::Range::notFound() when there is none.
fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex);
fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, long capture);
fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range);
fnd::Range rangeOfRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range,
    long capture, fnd::Error* error);

std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex);
std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, long capture);
std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, fnd::Range range);
std::optional<std::u16string> stringByMatching(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, long capture, fnd::Error* error);

// The characters of the range with every match replaced by the template ("$1" inserts capture 1).
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, RXLStringArg replacement);
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, RXLStringArg replacement, fnd::Range range);
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(const std::u16string& s, RXLStringArg regex,
    RXLStringArg replacement, RXLRegexOptions options, fnd::Range range, fnd::Error* error);

// The text of every match, or of one capture of every match.
std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex);
std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex, long capture);
std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex, fnd::Range range);
std::optional<RXLStringArray> componentsMatchedByRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, long capture, fnd::Error* error);

// The whole first match and its captures ("" for a group that took no part).
std::optional<RXLStringArray> captureComponentsMatchedByRegex(const std::u16string& s, RXLStringArg regex);
std::optional<RXLStringArray> captureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range);
std::optional<RXLStringArray> captureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error);

// One entry per match: the whole match, then every capture.
std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(const std::u16string& s, RXLStringArg regex);
std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range);
std::optional<RXLCaptureComponents> arrayOfCaptureComponentsMatchedByRegex(
    const std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range, fnd::Error* error);

// Key to capture text of the first match (an empty dictionary when nothing matches).
std::optional<RXLDictionary> dictionaryByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, const RXLKeysAndCaptures& keysAndCaptures);
std::optional<RXLDictionary> dictionaryByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range, const RXLKeysAndCaptures& keysAndCaptures);
std::optional<RXLDictionary> dictionaryByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLKeysAndCaptures& keysAndCaptures);
// `keys` and `captures` hold `count` entries each; either may be null, and so may a key.
std::optional<RXLDictionary> dictionaryByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLStringArg* keys, const int* captures,
    size_t count);

// One such dictionary per match.
std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, const RXLKeysAndCaptures& keysAndCaptures);
std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(
    const std::u16string& s, RXLStringArg regex, fnd::Range range, const RXLKeysAndCaptures& keysAndCaptures);
std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLKeysAndCaptures& keysAndCaptures);
std::optional<RXLDictionaryArray> arrayOfDictionariesByMatchingRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, const RXLStringArg* keys, const int* captures,
    size_t count);

// Block forms. They run on a private copy of the compiled expression and of the subject, without holding
// the cache lock, so a block may itself use this layer. They answer false (or nil, or -1) when the pattern
// does not compile.
bool enumerateStringsMatchedByRegex(const std::u16string& s, RXLStringArg regex, const RXLEnumerationBlock& block);
bool enumerateStringsMatchedByRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block);
bool enumerateStringsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, const RXLEnumerationBlock& block);
bool enumerateStringsSeparatedByRegex(const std::u16string& s, RXLStringArg regex, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLEnumerationBlock& block);
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(
    const std::u16string& s, RXLStringArg regex, const RXLReplacementBlock& block);
std::optional<std::u16string> stringByReplacingOccurrencesOfRegex(const std::u16string& s, RXLStringArg regex,
    RXLRegexOptions options, fnd::Range range, fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions,
    const RXLReplacementBlock& block);

// In place: the number of matches replaced, 0 when nothing matched (the receiver is untouched), -1 when
// the pattern does not compile.
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement);
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement, fnd::Range range);
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLStringArg replacement, RXLRegexOptions options,
    fnd::Range range, fnd::Error* error);
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, const RXLReplacementBlock& block);
long replaceOccurrencesOfRegex(std::u16string& s, RXLStringArg regex, RXLRegexOptions options, fnd::Range range,
    fnd::Error* error, RXLRegexEnumerationOptions enumerationOptions, const RXLReplacementBlock& block);

// Empties every cache of the layer.
void clearStringCache();
// Forgets every cached association with this subject.
void flushCachedRegexData(const std::u16string& s);

} // namespace lumentra
