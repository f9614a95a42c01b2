#include "engine/css/epubCSSParser.h"

#include <algorithm>
#include <cmath>

#include "engine/chapter/epubTagNode.h"
#include "engine/css/CSSBoxSides.h"
#include "engine/css/CSSColorTable.h"
#include "engine/css/CSSNumber.h"
#include "engine/css/PlainCSSReader.h"
#include "engine/css/StyleCascade.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/regex/RegexLayer.h"
#include "engine/regex/RegexOp.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "text/Attributes.h"

namespace lumentra {

namespace {

constexpr size_t kInitialBuckets = 10;
// No length a book gives goes past this many points either way, so that sums of lengths stay finite.
constexpr double kLengthLimit = 100000;

const char16_t* const kCommentPattern = u"\\/\\*.*\\*\\/";
// A statement at-rule (@charset, @import, @namespace) ends at its ";": cut it so that it never becomes the
// selector of the rule that follows it on the line.
const char16_t* const kStatementAtRulePattern = u"(?m)^(?:[ \\t]*@[^;{\\n]*;)+";
const char16_t* const kRuleLinePattern = u"^\\s*(.+?)\\s+\\{\\s*(.*?)\\s*\\}\\s*$";
// What every rule line holds: white space right before a "{".
const char16_t* const kSpaceBeforeBracePattern = u"\\s\\{";
const char16_t* const kSelectorSeparator = u"\\s*,\\s*";
const char16_t* const kDeclarationSeparator = u"\\s*;\\s*";

const epubTagStyleArray* listUnder(
    const std::unordered_map<std::string, epubTagStyleArray>& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The rule-line pattern backtracks for hours over a long line that it cannot match (the white space after the
// last "}", a last rule never closed), so only a line with white space before a "{" and a "}" after it is
// matched: no other line can match, and those that can are matched as before.
bool mayHoldRule(const std::u16string& line)
{
    const fnd::Range brace = rangeOfRegex(line, kSpaceBeforeBracePattern);
    return brace.location != fnd::NSNotFound && line.find(u'}', brace.location + brace.length) != std::u16string::npos;
}

// Removes the pattern's matches; the text stays as it is when ICU gives up on it.
void replaceUnlessTooCostly(std::u16string& text, const char16_t* pattern)
{
    try {
        replaceOccurrencesOfRegex(text, pattern, u"");
    } catch (const fnd::Exception& e) {
        if (e.name() != RXLICURegexException) throw;
    }
}

// False when the sheet's rules reached their limit before the line's last one.
bool appendRulesOfPatternLine(const std::u16string& line, epubTagStyleArray& rules)
{
    if (!mayHoldRule(line)) return true;
    const auto matches = arrayOfCaptureComponentsMatchedByRegex(line, kRuleLinePattern);
    if (!matches || matches->empty() || matches->front().size() != 3) return true;
    const RXLStringArray& match = matches->front();
    const auto selectors = componentsSeparatedByRegex(match[1], kSelectorSeparator);
    const auto declarations = componentsSeparatedByRegex(match[2], kDeclarationSeparator);
    if (!selectors || !declarations) return true;
    for (const std::u16string& selector : *selectors) {
        auto rule = epubTagStyle::initWithString(selector, *declarations);
        if (!rule) continue;
        if (rules.size() == epubCSSParser::kMaxRulesPerSheet) return false;
        rules.push_back(std::move(rule));
    }
    return true;
}

// As above; a line that the patterns give up on (ICU stopped a search that backtracked too long) is one that does
// not fit them.
bool appendRulesOfLine(const std::u16string& line, epubTagStyleArray& rules)
{
    try {
        return appendRulesOfPatternLine(line, rules);
    } catch (const fnd::Exception& e) {
        if (e.name() != RXLICURegexException) throw;
        return true;
    }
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
    if (css.size() > kMaxStyleSheetLength) {
        fnd::logf(fnd::LogLevel::Error, "a style sheet of %zu characters is not read: more than %zu", css.size(),
            kMaxStyleSheetLength);
        return {};
    }
    bool limitReached = false;
    std::optional<epubTagStyleArray> plain
        = PlainCSSReader::read(css, kMaxRulesPerSheet, appendRulesOfLine, limitReached);
    if (!plain) return rulesByPatterns(css);
    if (limitReached)
        fnd::logf(fnd::LogLevel::Error, "a style sheet gives more than %zu rules; the rest of it is not read",
            kMaxRulesPerSheet);
    return std::move(*plain);
}

epubTagStyleArray epubCSSParser::rulesByPatterns(std::u16string_view css)
{
    if (css.size() > kMaxStyleSheetLength) return {};
    // Each rule on a line of its own: line breaks go (they are not replaced by spaces), every "}" ends a line.
    std::u16string text = fnd::replaceAll(fnd::replaceAll(fnd::replaceAll(css, u"\r", u""), u"\n", u""), u"}", u"}\n");
    // Greedy and line-bound: two comments on one line take what stands between them.
    replaceUnlessTooCostly(text, kCommentPattern);
    replaceUnlessTooCostly(text, kStatementAtRulePattern);

    epubTagStyleArray rules;
    for (const std::u16string& line : fnd::split(text, u"\n")) {
        if (!appendRulesOfLine(line, rules)) {
            fnd::logf(fnd::LogLevel::Error, "a style sheet gives more than %zu rules; the rest of it is not read",
                kMaxRulesPerSheet);
            break;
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

void epubCSSParser::marginForNode(const epubTagNode& node, float& top, float& right, float& bottom, float& left) const
{
    top = right = bottom = left = 0;
    auto pixels = [this](std::string_view value) {
        return epubPPIConvertor::pointsToPixels(sizeWithString(value, m_baseFontSize));
    };
    for (const epubTagStyleRef& rule : rulesForNode(node.tagInfo())) {
        for (const auto& [property, value] : rule->attributes()) {
            if (property == "margin" || property == "padding") {
                if (const std::optional<CSSBoxSides> sides = CSSBoxSides::withString(value, pixels)) {
                    top += sides->top;
                    right += sides->right;
                    bottom += sides->bottom;
                    left += sides->left;
                }
            } else if (property == "margin-top" || property == "padding-top") {
                top += pixels(value);
            } else if (property == "margin-right" || property == "padding-right") {
                right += pixels(value);
            } else if (property == "margin-bottom" || property == "padding-bottom") {
                bottom += pixels(value);
            } else if (property == "margin-left" || property == "padding-left") {
                left += pixels(value);
            }
        }
    }
}

void epubCSSParser::applyToAttributedString(txt::AttributedString& text, epubTagNode* rootNode, gfx::Size targetSize)
{
    m_targetSize = targetSize;
    StyleCascade(*this, text).run(rootNode);
}

gfx::Color epubCSSParser::linkColor()
{
    if (!m_linkColor) {
        SettingsManager& settings = SettingsManager::manager();
        const fnd::ColorComponents text = settings.textColor();
        const fnd::ColorComponents background = settings.backgroundColor();
        auto mix = [](double t, double b) { return 0.6 * t + 0.4 * b; };
        m_linkColor = gfx::Color(
            mix(text.red, background.red), mix(text.green, background.green), mix(text.blue, background.blue), 1);
    }
    return *m_linkColor;
}

float epubCSSParser::sizeWithString(std::string_view value, float parentSize)
{
    if (fnd::hasPrefix(value, "\"")) value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    double points = 0;
    if (fnd::hasSuffix(value, "em")) {
        points = scanCSSNumber(value.substr(0, value.size() - 2)).value_or(0) * parentSize;
    } else if (fnd::hasSuffix(value, "%")) {
        points = scanCSSNumber(value).value_or(-1) * parentSize * 0.01;
    } else if (fnd::hasSuffix(value, "pt")) {
        points = scanCSSNumber(value).value_or(-1);
    } else if (fnd::hasSuffix(value, "px")) {
        points = epubPPIConvertor::pixelsToPoints(static_cast<float>(scanCSSNumber(value).value_or(-1)));
    } else if (value == "auto") {
        points = 0;
    } else {
        points = scanCSSNumber(value).value_or(parentSize);
    }
    if (std::isnan(points)) return 0;
    return static_cast<float>(std::clamp(points, -kLengthLimit, kLengthLimit));
}

std::optional<gfx::Color> epubCSSParser::colorWithString(std::string_view value)
{
    return CSSColorTable::shared().colorWithString(value);
}

std::map<std::string, gfx::Color> epubCSSParser::colors()
{
    return CSSColorTable::shared().colors();
}

txt::Attributes epubCSSParser::attributesForNode(const epubTagNode& node)
{
    txt::Attributes attributes;
    const auto& name = node.tagInfo().tagName();
    if (name == "sub")
        attributes.set(txt::AttributeKey::Superscript, int32_t { -1 });
    else if (name == "sup")
        attributes.set(txt::AttributeKey::Superscript, int32_t { 1 });
    return attributes;
}

} // namespace lumentra
