/*
 * Compiles a pattern once with regcomp and answers questions about texts through the one matching
 * routine, search. The whole-text and substring methods look at the first match only, while the
 * enumerators call search repeatedly to walk a text. Replacement is built on such a walk, and uses
 * a second one, with a regex of its own, to split the replacement text. regexWithPattern is the
 * sole way to get an object and returns one only after a successful compile, so the other methods
 * use m_regex without a null check.
 */
#include "util/regex/PXRegex.h"

#include <charconv>
#include <regex.h>

#include "foundation/Text.h"
#include "util/regex/PXRegexEnumerator.h"
#include "util/regex/Utf8Locale.h"

namespace lumentra {

void PXRegex::RegexDeleter::operator()(re_pattern_buffer* regex) const
{
    // regfree releases what regcomp allocated inside the structure, not the structure itself,
    // which came from make_unique.
    regfree(regex);
    delete regex;
}

PXRegex::PXRegex(std::string pattern, unsigned options)
    : m_pattern(std::move(pattern))
    , m_options(options)
{
}

PXRegex::~PXRegex() = default;

std::shared_ptr<PXRegex> PXRegex::regexWithPattern(std::string_view pattern, unsigned options, fnd::Error* error)
{
    if (pattern.empty()) return nullptr;
    auto reportError = [&](const std::string& message) {
        if (!error) return;
        fnd::Value info = fnd::Value::dictionary();
        info.set(PXRegexPatternKey, std::string(pattern));
        info.set(PXRegexPatternErrorKey, message);
        *error = fnd::Error(PXRegexErrorDomain, PXRegexPatternError, std::move(info));
    };
    // regcomp reads a C string; a NUL inside the pattern would silently cut it short.
    if (pattern.find('\0') != std::string_view::npos) {
        reportError("the pattern holds a NUL character");
        return nullptr;
    }

    std::shared_ptr<PXRegex> regex(new PXRegex(std::string(pattern), options));
    int flags = REG_EXTENDED;
    if (options & PXRegexIgnoreCase) flags |= REG_ICASE;
    // The option is negative: options 0 compiles with REG_NEWLINE, and setting NoNewlineSupport
    // leaves it out.
    if (!(options & PXRegexNoNewlineSupport)) flags |= REG_NEWLINE;

    // Held with a plain deleter until the compile succeeds, because regfree may only be given a
    // pattern that regcomp accepted. Ownership moves to m_regex afterwards.
    auto compiled = std::make_unique<regex_t>();
    // The locale must be in force for the compile as well as for the match, since regcomp settles
    // character boundaries and case folding for the pattern.
    detail::ScopedUtf8Locale locale;
    int status = regcomp(compiled.get(), regex->m_pattern.c_str(), flags);
    if (status != 0) {
        char message[256] = {};
        size_t length = regerror(status, compiled.get(), message, sizeof message);
        reportError(length > 0 && message[0] ? std::string(message) : std::string("internal error"));
        return nullptr;
    }
    regex->m_regex.reset(compiled.release());
    return regex;
}

std::string PXRegex::escapedPatternForString(std::string_view text)
{
    // "]" and "}" are absent because they are ordinary characters when no opening bracket or brace
    // is active, and the openers are escaped. "a.b[0]" becomes "a\.b\[0]".
    static constexpr std::string_view special = "$()*+.?[\\^{|";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

size_t PXRegex::subPatternCount() const
{
    // Counts the parenthesised groups, numbered by opening parenthesis and without the whole
    // match: "(a)(b(c))" gives 3.
    return m_regex->re_nsub;
}

std::optional<std::vector<PXRegexRange>> PXRegex::search(
    std::string_view text, size_t from, PXLineStart lineStart) const
{
    // A start equal to the size is allowed and can still find an empty match at the end.
    if (from > text.size()) return std::nullopt;
    // A default-constructed view has a null data pointer; regexec gets a real address instead.
    const char* bytes = text.data() ? text.data() : "";
    // One slot for the whole match and one per group. Slot 0 also carries the search bounds in, so
    // it has to be filled before regexec overwrites it.
    std::vector<regmatch_t> matches(m_regex->re_nsub + 1);
    // REG_STARTEND bounds the text by offsets, so the view needs no terminating NUL and may
    // contain NUL bytes.
    int flags = REG_STARTEND;
    size_t offset = 0;
    // With REG_STARTEND the matcher reads the byte before the start for "^" and word boundaries, and never
    // lets "^" match past offset 0 unless that byte is a newline. A start that must count as a line start is
    // therefore searched as a text of its own.
    if (from > 0 && lineStart == PXLineStart::Yes) {
        // Results are then relative to `from` and get it added back below: with `from` 3, a match
        // reported at 2 is at byte 5 of the text. In the other branch they already count from the
        // start of the text, and offset stays 0.
        offset = from;
        matches[0].rm_so = 0;
        matches[0].rm_eo = static_cast<regoff_t>(text.size() - from);
    } else {
        matches[0].rm_so = static_cast<regoff_t>(from);
        matches[0].rm_eo = static_cast<regoff_t>(text.size());
    }
    int status;
    {
        detail::ScopedUtf8Locale locale;
        status = regexec(m_regex.get(), bytes + offset, matches.size(), matches.data(), flags);
    }
    if (status != 0) return std::nullopt;
    std::vector<PXRegexRange> ranges(matches.size());
    for (size_t i = 0; i < matches.size(); ++i) {
        // A group that took no part has -1 here. Adding the offset would turn that into a
        // plausible position, so the slot keeps its default invalid range.
        if (matches[i].rm_so < 0) continue;
        ranges[i].location = static_cast<ptrdiff_t>(matches[i].rm_so + offset);
        ranges[i].end = static_cast<ptrdiff_t>(matches[i].rm_eo + offset);
    }
    return ranges;
}

bool PXRegex::matchesString(std::string_view text) const
{
    auto ranges = search(text, 0, PXLineStart::Yes);
    // Checking the first match is enough because POSIX matching takes the longest of the leftmost
    // matches: "a|ab" on "ab" yields bytes 0 to 2, not 0 to 1.
    return ranges && (*ranges)[0].location == 0 && static_cast<size_t>((*ranges)[0].end) == text.size();
}

std::optional<std::vector<std::optional<std::string>>> PXRegex::subPatternsOfString(std::string_view text) const
{
    auto ranges = search(text, 0, PXLineStart::Yes);
    if (!ranges || (*ranges)[0].location != 0 || static_cast<size_t>((*ranges)[0].end) != text.size())
        return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    groups.reserve(ranges->size());
    for (const PXRegexRange& range : *ranges) {
        // An empty string and no value differ: "(x*)b" on "b" gives group 1 as "", while "(x)?b"
        // gives it no value.
        if (range.isValid())
            groups.emplace_back(text.substr(range.location, range.end - range.location));
        else
            groups.emplace_back(std::nullopt);
    }
    return groups;
}

std::optional<std::string> PXRegex::firstSubStringMatchedInString(std::string_view text) const
{
    auto ranges = search(text, 0, PXLineStart::Yes);
    if (!ranges) return std::nullopt;
    return std::string(text.substr((*ranges)[0].location, (*ranges)[0].end - (*ranges)[0].location));
}

bool PXRegex::matchesSubStringInString(std::string_view text) const
{
    return search(text, 0, PXLineStart::Yes).has_value();
}

std::shared_ptr<PXRegexEnumerator> PXRegex::segmentEnumeratorForString(std::string_view text) const
{
    // The enumerator shares ownership of this regex, so it stays usable after the caller drops its
    // own pointer.
    return PXRegexEnumerator::create(shared_from_this(), text, PXRegexSegments::All);
}

std::shared_ptr<PXRegexEnumerator> PXRegex::matchSegmentEnumeratorForString(std::string_view text) const
{
    return PXRegexEnumerator::create(shared_from_this(), text, PXRegexSegments::MatchesOnly);
}

namespace {

// One piece of a replacement text: literal text, or a back-reference with the text before it.
struct ReplacementPiece {
    std::string text;
    bool isReference = false;
    // Empty when the number does not fit size_t; the reference then inserts nothing.
    std::optional<size_t> group;
};

std::vector<ReplacementPiece> splitReplacement(std::string_view replacement)
{
    // A back-reference: a backslash and digits at the start or after a character other than a backslash
    // and an even run of backslashes.
    static const std::shared_ptr<PXRegex> splitter
        = PXRegex::regexWithPattern("((^|[^\\\\])(\\\\\\\\)*)(\\\\([0-9]+))", PXRegexNoNewlineSupport);
    std::vector<ReplacementPiece> pieces;
    auto segments = splitter->segmentEnumeratorForString(replacement);
    // Lets "^" match right after the previous reference. In "\1\2" the first match consumes bytes
    // 0 to 2, and without this "\2" would have no preceding character left to match.
    segments->treatStartOfNewSegmentAsBeginningOfString(true);
    while (auto segment = segments->nextObject()) {
        ReplacementPiece piece;
        if (!segment->isMatch()) {
            piece.text = segment->string();
        } else {
            piece.isReference = true;
            // Group 1 is the character before the reference plus any backslash pairs, which the
            // match has swallowed and which must be put back. Group 5 is the digits: "a\12" gives
            // text "a" and group 12, not group 1 followed by "2".
            piece.text = segment->subPatternString(1).value_or("");
            std::string digits = segment->subPatternString(5).value_or("");
            size_t group = 0;
            auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), group);
            if (status == std::errc() && end == digits.data() + digits.size()) piece.group = group;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace

std::string PXRegex::stringByReplacingMatchesInString(std::string_view text, std::string_view replacement) const
{
    // Split once, then reused for each match. The text's own enumerator keeps its default
    // line-start rule, so replacing "^a" with "b" in "aaa" gives "baa".
    std::vector<ReplacementPiece> pieces = splitReplacement(replacement);
    std::string out;
    out.reserve(text.size());
    auto segments = segmentEnumeratorForString(text);
    while (auto segment = segments->nextObject()) {
        if (!segment->isMatch()) {
            out += segment->string();
            continue;
        }
        for (const ReplacementPiece& piece : pieces) {
            out += piece.text;
            // subPatternString answers nothing for an unknown or unused group, which becomes an
            // empty insertion. Group 0 is the whole match.
            if (piece.isReference && piece.group) out += segment->subPatternString(*piece.group).value_or("");
        }
    }
    return out;
}

std::string PXRegex::description() const
{
    std::string options;
    if (m_options & PXRegexIgnoreCase) options += " IgnoreCase";
    if (m_options & PXRegexNoNewlineSupport) options += " NoNewlineSupport";
    if (options.empty()) options = " None(Default)";
    // Printing the pattern as a C string loses nothing, since regexWithPattern refuses patterns
    // with a NUL.
    return fnd::format("PXRegex<%p> { pattern=\"%s\", rawNumSubPatterns=%zu, options=(%s ) }",
        static_cast<const void*>(this), m_pattern.c_str(), subPatternCount(), options.c_str());
}

} // namespace lumentra
