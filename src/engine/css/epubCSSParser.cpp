#include "engine/css/epubCSSParser.h"

#include <algorithm>

#include "engine/regex/RegexLayer.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

constexpr size_t kInitialBuckets = 10;

const char16_t* const kCommentPattern = u"\\/\\*.*\\*\\/";
// A statement at-rule (@charset, @import, @namespace) ends at its ";": cut it so that it never becomes the
// selector of the rule that follows it on the line.
const char16_t* const kStatementAtRulePattern = u"(?m)^(?:[ \\t]*@[^;{\\n]*;)+";
const char16_t* const kRuleLinePattern = u"^\\s*(.+?)\\s+\\{\\s*(.*?)\\s*\\}\\s*$";
const char16_t* const kSelectorSeparator = u"\\s*,\\s*";
const char16_t* const kDeclarationSeparator = u"\\s*;\\s*";

const epubTagStyleArray* listUnder(
    const std::unordered_map<std::string, epubTagStyleArray>& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

epubCSSParser::epubCSSParser(float baseFontSize)
    : m_baseFontSize(baseFontSize)
{
    m_rulesByName.reserve(kInitialBuckets);
    m_rulesByClass.reserve(kInitialBuckets);
    m_rulesById.reserve(kInitialBuckets);
}

epubTagStyleArray epubCSSParser::rulesForRawCSS(std::u16string_view css)
{
    // Each rule on a line of its own: line breaks go (they are not replaced by spaces), every "}" ends a line.
    std::u16string text = fnd::replaceAll(fnd::replaceAll(fnd::replaceAll(css, u"\r", u""), u"\n", u""), u"}", u"}\n");
    // Greedy and line-bound: two comments on one line take what stands between them.
    replaceOccurrencesOfRegex(text, kCommentPattern, u"");
    replaceOccurrencesOfRegex(text, kStatementAtRulePattern, u"");

    epubTagStyleArray rules;
    for (const std::u16string& line : fnd::split(text, u"\n")) {
        const auto matches = arrayOfCaptureComponentsMatchedByRegex(line, kRuleLinePattern);
        if (!matches || matches->empty() || matches->front().size() != 3) continue;
        const RXLStringArray& match = matches->front();
        const auto selectors = componentsSeparatedByRegex(match[1], kSelectorSeparator);
        const auto declarations = componentsSeparatedByRegex(match[2], kDeclarationSeparator);
        if (!selectors || !declarations) continue;
        for (const std::u16string& selector : *selectors) {
            if (auto rule = epubTagStyle::initWithString(selector, *declarations)) rules.push_back(std::move(rule));
        }
    }
    return rules;
}

void epubCSSParser::appendRules(const epubTagStyleArray& rules)
{
    for (const epubTagStyleRef& rule : rules) {
        const epubTagInfo& tag = rule->tag();
        if (tag.tagName())
            m_rulesByName[*tag.tagName()].push_back(rule);
        else if (tag.tagClass())
            m_rulesByClass[*tag.tagClass()].push_back(rule);
        else if (tag.tagId())
            m_rulesById[*tag.tagId()].push_back(rule);
    }
}

epubTagStyleArray epubCSSParser::rulesForNode(const epubTagInfo& element) const
{
    epubTagStyleArray found;
    if (element.tagName()) {
        if (const epubTagStyleArray* list = listUnder(m_rulesByName, *element.tagName())) {
            for (const epubTagStyleRef& rule : *list) {
                if (element.isSubsetOf(rule->tag())) found.push_back(rule);
            }
        }
    }
    if (element.tagClass()) {
        if (const epubTagStyleArray* list = listUnder(m_rulesByClass, *element.tagClass())) {
            for (const epubTagStyleRef& rule : *list) {
                if (!rule->tag().tagId() || rule->tag().tagId() == element.tagId()) found.push_back(rule);
            }
        }
    }
    if (element.tagId()) {
        if (const epubTagStyleArray* list = listUnder(m_rulesById, *element.tagId()))
            found.insert(found.end(), list->begin(), list->end());
    }
    std::stable_sort(found.begin(), found.end(),
        [](const epubTagStyleRef& a, const epubTagStyleRef& b) { return a->nestedLevel(*b) < 0; });
    return found;
}

} // namespace lumentra
