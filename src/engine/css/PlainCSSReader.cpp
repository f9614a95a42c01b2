#include "engine/css/PlainCSSReader.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"

namespace lumentra {

namespace {

// What a plain sheet may hold: no control character but tab and line breaks, and no character that the patterns
// could take for white space or a line end (nor any near them), so that "\s", "." and "$" read it the ASCII way.
// A selector outside ASCII still goes to the selector pattern, for its Unicode word characters.
bool isPlain(char16_t c)
{
    if (c < 0x80) return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E);
    if (c <= 0xA0) return false;
    return !(c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F)
        || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF);
}

// "\s" over plain text without line breaks.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// "[\w\d\-]" over ASCII text.
bool isNamePart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// The ICU search budget of one pass over `length` characters, in matching steps (see the regex layer), with a
// wide margin: an estimate of the steps below a quarter of it is far from any give-up.
double searchBudget(size_t length)
{
    return (1000.0 + double(length) / 100) * 10000 / 4;
}

// As splitting at "\s*X\s*" gives the pieces: each separator takes the white space around the mark (from where the
// last separator ended); when the text ends with a separator, the empty pieces at its end are dropped.
std::vector<std::u16string_view> splitAround(std::u16string_view text, char16_t mark)
{
    std::vector<std::u16string_view> pieces;
    size_t previousEnd = 0;
    size_t kept = 0;
    for (size_t at = text.find(mark); at != std::u16string_view::npos; at = text.find(mark, previousEnd)) {
        size_t start = at;
        while (start > previousEnd && isSpace(text[start - 1])) --start;
        size_t end = at + 1;
        while (end < text.size() && isSpace(text[end])) ++end;
        pieces.push_back(text.substr(previousEnd, start - previousEnd));
        if (start != previousEnd) kept = pieces.size();
        previousEnd = end;
    }
    if (previousEnd != text.size())
        pieces.push_back(text.substr(previousEnd));
    else
        pieces.resize(kept);
    return pieces;
}

// The comment pattern "\/\*.*\*\/" on one line: from the first "/*" to the last "*/" behind it.
void removeComment(std::u16string& line)
{
    const size_t open = line.find(u"/*");
    if (open == std::u16string::npos) return;
    const size_t close = line.rfind(u"*/");
    if (close == std::u16string::npos || close < open + 2) return;
    line.erase(open, close + 2 - open);
}

// The statement at-rule pattern "^(?:[ \t]*@[^;{\n]*;)+" at the start of one line.
void removeStatementAtRules(std::u16string& line)
{
    size_t end = 0;
    for (size_t at = 0;;) {
        while (at < line.size() && isSpace(line[at])) ++at;
        if (at == line.size() || line[at] != u'@') break;
        const size_t stop = line.find_first_of(u";{", at + 1);
        if (stop == std::u16string::npos || line[stop] != u';') break;
        at = end = stop + 1;
    }
    line.erase(0, end);
}

// The steps the comment pattern may take over one line: a search from every "/*" that finds no end runs to the
// line's end.
double commentSteps(std::u16string_view line)
{
    double steps = double(line.size());
    const size_t close = line.rfind(u"*/");
    for (size_t open = line.find(u"/*"); open != std::u16string_view::npos; open = line.find(u"/*", open + 1)) {
        steps += 2.0 * double(line.size() - open);
        if (close != std::u16string_view::npos && close >= open + 2) break;
    }
    return steps;
}

// The rule-line pattern "^\s*(.+?)\s+\{\s*(.*?)\s*\}\s*$" on one line: the selectors run from the first character
// that is no white space to the first white space that only white space separates from a "{"; the block is what
// stands between that "{" and the line's last character, a "}", without white space at its ends. A line that
// only matches with white space as its selectors gives no rule either way.
bool splitRuleLine(std::u16string_view line, std::u16string_view& selectors, std::u16string_view& block)
{
    size_t first = 0;
    while (first < line.size() && isSpace(line[first])) ++first;
    size_t last = line.size();
    while (last > first && isSpace(line[last - 1])) --last;
    if (last == first || line[last - 1] != u'}') return false;
    const size_t close = last - 1;
    for (size_t brace = line.find(u'{', first + 2); brace != std::u16string_view::npos && brace < close;
         brace = line.find(u'{', brace + 1)) {
        if (!isSpace(line[brace - 1])) continue;
        size_t end = brace - 1;
        while (end > first + 1 && isSpace(line[end - 1])) --end;
        selectors = line.substr(first, end - first);
        size_t from = brace + 1;
        while (from < close && isSpace(line[from])) ++from;
        size_t to = close;
        while (to > from && isSpace(line[to - 1])) --to;
        block = line.substr(from, to - from);
        return true;
    }
    return false;
}

} // namespace

std::shared_ptr<epubTagStyle> PlainCSSReader::rule(
    std::u16string_view selector, const std::vector<std::u16string_view>& declarations)
{
    if (selector.empty() || selector.find(u' ') != std::u16string_view::npos) return nullptr;
    if (std::any_of(selector.begin(), selector.end(), [](char16_t c) { return c >= 0x80; })) {
        const std::vector<std::u16string> texts(declarations.begin(), declarations.end());
        return epubTagStyle::initWithString(selector, texts);
    }
    // "([\@\w\d\-]*)?(?:\.([\w\d\-]*))?(?:\#([\w\d\-]*))?" from the selector's start.
    size_t at = 0;
    auto run = [&](bool at_allowed) {
        const size_t start = at;
        while (at < selector.size() && (isNamePart(selector[at]) || (at_allowed && selector[at] == u'@'))) ++at;
        return fnd::toUtf8(selector.substr(start, at - start));
    };
    const std::string name = run(true);
    std::string tagClass;
    std::string tagId;
    if (at < selector.size() && selector[at] == u'.') {
        ++at;
        tagClass = run(false);
    }
    if (at < selector.size() && selector[at] == u'#') {
        ++at;
        tagId = run(false);
    }
    std::optional<epubTagInfo> tag = epubTagInfo::tagWithTagName(name, tagClass, tagId);
    if (!tag) return nullptr;
    StyleAttributes attributes;
    for (std::u16string_view declaration : declarations) {
        // A value that itself holds a colon gives three pieces and is dropped.
        const std::vector<std::u16string_view> pieces = splitAround(declaration, u':');
        if (pieces.size() == 2) attributes.set(fnd::toUtf8(pieces[0]), fnd::toUtf8(pieces[1]));
    }
    return epubTagStyle::withTag(std::move(*tag), std::move(attributes));
}

std::optional<epubTagStyleArray> PlainCSSReader::read(
    std::u16string_view css, size_t maxRules, const PatternLine& patternLine, bool& limitReached)
{
    limitReached = false;
    for (const char16_t c : css)
        if (!isPlain(c)) return std::nullopt;
    // Each rule on a line of its own: line breaks go (they are not replaced by spaces), every "}" ends a line.
    std::vector<std::u16string> lines(1);
    for (const char16_t c : css) {
        if (c == u'\r' || c == u'\n') continue;
        lines.back() += c;
        if (c == u'}') lines.emplace_back();
    }
    // The comment pass runs over the whole text at once: on text where it could give up, the patterns read it all.
    double steps = 0;
    size_t length = 0;
    for (const std::u16string& line : lines) {
        steps += commentSteps(line);
        length += line.size() + 1;
    }
    if (steps > searchBudget(length)) return std::nullopt;

    epubTagStyleArray rules;
    std::vector<std::u16string_view> declarations;
    for (std::u16string& line : lines) {
        removeComment(line);
        removeStatementAtRules(line);
        if (line.size() > kMaxPlainLineLength) {
            if (!patternLine(line, rules)) {
                limitReached = true;
                break;
            }
            continue;
        }
        std::u16string_view selectors;
        std::u16string_view block;
        if (!splitRuleLine(line, selectors, block)) continue;
        declarations = splitAround(block, u';');
        for (std::u16string_view selector : splitAround(selectors, u',')) {
            std::shared_ptr<epubTagStyle> made = rule(selector, declarations);
            if (!made) continue;
            if (rules.size() == maxRules) {
                limitReached = true;
                return rules;
            }
            rules.push_back(std::move(made));
        }
    }
    return rules;
}

} // namespace lumentra
