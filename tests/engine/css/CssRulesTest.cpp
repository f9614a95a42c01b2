/*
 * Pins down how CSS text becomes rules and how rules are matched to elements. Most tests render
 * the rules to short strings such as "p.note/2{color:red}" and compare whole lists, so selector
 * parts, specificity, declarations and order are checked at once. The sheet table is used twice:
 * against written expectations, and to compare the plain reading with the pattern reading. Later
 * tests file rules in an epubCSSParser and ask it for the rules or margins of one element, and the
 * last ones check the selector match on its own.
 */
#include "engine/css/epubCSSParser.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/chapter/epubTagNode.h"
#include "engine/css/epubPPIConvertor.h"
#include "foundation/Text.h"

using namespace lumentra;

namespace {

// "p.note#main/2{color:red;margin:0}": the selector parts, the specificity and the declarations in order.
std::string render(const epubTagStyle& rule)
{
    const epubTagInfo& tag = rule.tag();
    std::string out = tag.tagName().value_or("");
    if (tag.tagClass()) out += "." + *tag.tagClass();
    if (tag.tagId()) out += "#" + *tag.tagId();
    out += "/" + std::to_string(rule.specificity()) + "{";
    bool first = true;
    for (const auto& [property, value] : rule.attributes()) {
        out += (first ? "" : ";") + property + ":" + value;
        first = false;
    }
    return out + "}";
}

std::vector<std::string> render(const epubTagStyleArray& rules)
{
    std::vector<std::string> out;
    for (const epubTagStyleRef& rule : rules) out.push_back(render(*rule));
    return out;
}

std::vector<std::string> read(const char* css)
{
    return render(epubCSSParser::rulesForRawCSS(fnd::toUtf16(css)));
}

using Rules = std::vector<std::string>;

struct SheetCase {
    const char* what;
    const char* css;
    Rules expected;
};

// The rows fix the parser's own rules: a rule needs white space before its brace on the same line,
// and a selector with a descendant part gives no rule. Specificity counts the selector parts
// present, one each: .note is 1, p.note is 2, and #main is also 1. Rows added here are also run
// through the comparison with rulesByPatterns().
const SheetCase kSheets[] = {
    { "white space before the brace", "p { color: red }", { "p/1{color:red}" } },
    { "no white space before the brace", "p{color:red}", {} },
    { "brace at the start of the next line", "p\n{ color: red }", {} },
    { "declaration split over two lines is joined", "p { margin-\nleft: 0 }", { "p/1{margin-left:0}" } },
    { "carriage returns go", "p {\r\n  color: red;\r\n}", { "p/1{color:red}" } },
    { "selector list", "h1, h2 { margin: 0 }", { "h1/1{margin:0}", "h2/1{margin:0}" } },
    { "descendant selector", "p .note { color: red }", {} },
    { "name and class", "p.note { color: red }", { "p.note/2{color:red}" } },
    { "media block is lost", "@media screen { p { color: red } }", {} },
    { "comments around a rule", "/* a */ p { color: red } /* b */", { "p/1{color:red}" } },
    { "greedy comment takes the declarations between two comments", "p { color: red; /* one */ margin: 0; /* two */ }",
        { "p/1{color:red}" } },
    { "id only, class only, class and id", "#main { a: 1 }\n.note { b: 2 }\n.note#main { c: 3 }",
        { "#main/1{a:1}", ".note/1{b:2}", ".note#main/2{c:3}" } },
    { "property names keep their case", "p { Color: red }", { "p/1{Color:red}" } },
    { "first simple selector only", "p:first-child { a: 1 }\na:hover { b: 2 }\ndiv.a.b { c: 3 }\nh1>p { d: 4 }",
        { "p/1{a:1}", "a/1{b:2}", "div.a/2{c:3}", "h1/1{d:4}" } },
    { "universal selector", "* { margin: 0 }", {} },
    { "at-rule with a block becomes a tag rule", "@font-face { font-family: x }", { "@font-face/1{font-family:x}" } },
    { "a value holding a colon is dropped", "a { background: url(http://x/y.png); color: red }", { "a/1{color:red}" } },
    { "a later declaration replaces the value in place", "p { color: red; margin: 0; color: blue }",
        { "p/1{color:blue;margin:0}" } },
    { "statement at-rules before a rule", "@charset \"UTF-8\";\n@namespace epub \"http://x\";\n\nbody { margin: 0 }",
        { "body/1{margin:0}" } },
    { "import with a semicolon-free media list", "@import url(a.css) screen; p { a: b }", { "p/1{a:b}" } },
    { "statement at-rule between rules", "h1 { a: 1 }\n@import \"x.css\";\nh2 { b: 2 }", { "h1/1{a:1}", "h2/1{b:2}" } },
    { "media query after a statement at-rule stays lost", "@charset \"x\"; @media print { p { a: b } }", {} },
    { "empty sheet", "", {} },
    { "empty block", "h1.title { }", { "h1.title/2{}" } },
};

} // namespace

TEST(CssRulesFromText, ReadAsTheRuleLinesGiveThem)
{
    for (const SheetCase& c : kSheets) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.css), c.expected);
    }
}

// Lines that the patterns would backtrack over for hours.
TEST(CssRulesFromText, LongWhiteSpaceWhereNoRuleCanStandEndsAtOnce)
{
    // No clock is read here: a reading that backtracks shows as a test that does not end. The
    // blanks stand after a rule, before a brace, inside a selector and inside a value, the places
    // where a pattern could divide them in many ways.
    const std::string blank(3000, ' ');
    const struct {
        const char* what;
        std::string css;
        Rules expected;
    } rows[] = {
        { "white space after the last rule", "p { a: b }\n" + blank + "\n" + blank, { "p/1{a:b}" } },
        { "a last rule never closed", "p { a: b }\nh1" + blank + "{" + blank + "x", { "p/1{a:b}" } },
        { "no white space before the brace", "h1" + blank + "x{" + blank + "y }\np { a: b }", { "p/1{a:b}" } },
        { "a selector holding long white space", "h1" + blank + "x { a: b }", {} },
        { "long white space before the brace and in a value", "h1" + blank + "{ a:" + blank + "b }", { "h1/1{a:b}" } },
        // Read to the end this line would take hours; the patterns give up on it and the next rule still reads.
        { "white space inside a rule too long to read", "h1 { a:" + std::string(200000, ' ') + "b }\np { a: b }",
            { "p/1{a:b}" } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(read(row.css.c_str()), row.expected);
    }
}

// The plain reading stands in for the patterns on plain sheets: the rules must be the same, rule for rule.
TEST(CssRulesFromText, PlainSheetsGiveThePatternsRules)
{
    // These sheets carry no expected rules, since only the agreement of the two readings counts;
    // that leaves room for odd input such as stray braces, empty selectors in a list, doubled
    // semicolons and unclosed comments. The non-ASCII rows put letters, a digit and several kinds
    // of space where the two readings might class characters differently.
    std::vector<std::string> sheets = {
        "  { a: b }\np { c: d }",
        "\t{a:b} x",
        " \t { a : b ; } ",
        "p\t{ a: b }",
        "p \t {\t a:\tb\t}",
        "h1,,h2 { a: b }",
        ", h1 { a:b }",
        "h1 , { a: b }",
        "h1 ,\th2\t, h3 { a: b }",
        "p { ;a: b;; c : d ; }",
        "p { a: }",
        "p { : b }",
        "p { a:b:c; d: e }",
        "p { a: b;;; }",
        "p {}",
        "p { }",
        "p { a: b } p2 { c: d }",
        "/* x */ /* y */ p { a: b }",
        "/*/ p { a: b }",
        "/**/p { a: b }",
        "p /* { */ { a: b }",
        "p { a: b } /* open\nh1 { c: d }",
        "@import x; @charset y; p { a: b }",
        "  @media x { p { a: b } }",
        "@a;@b{ c: d }",
        "@;p { a: b }",
        "\t@a \"b\";  @c;p { a: b }",
        "p.a#b { x: y }",
        "p#b.a { x: y }",
        "-x_y@z { a: b }",
        "p..a { b: c }",
        "#.a { b: c }",
        "p\t.x { a: b }",
        "p {a: b} {c: d}",
        "p { a: b }}",
        "}}",
        "{ }",
        " {",
        "p  {  a  :  b  ;  c  :  d  }",
        "p { a: b",
        "p {\n a: b;\n}\n",
        "p {\r\n a: b;\r\n}\r\n",
        "a:hover, a.b:c > d { e: f }",
        "p { a: b } " + std::string(600, 'x') + " { c: d }",
        "h1 { a:" + std::string(700, ' ') + "b }\np { a: b }",
        "q { quotes: \"\u201c\" \"\u201d\"; }",
        "p\u00e9.\u0660 { a: b }\n\u00e9 { c: d }",
        "p { a\u00a0: b }",
        "p {\u3000a: b }",
        "p\u2028{ a: b }",
    };
    for (const SheetCase& c : kSheets) sheets.push_back(c.css);
    for (const std::string& css : sheets) {
        SCOPED_TRACE(css.substr(0, 80));
        const std::u16string text = fnd::toUtf16(css);
        EXPECT_EQ(render(epubCSSParser::rulesForRawCSS(text)), render(epubCSSParser::rulesByPatterns(text)));
    }
}

TEST(CssRulesFromText, SelectorsThatGiveNoRule)
{
    // The declaration is a good one each time, so the null comes from the selector: none of these
    // five leaves a usable name, class or id, and "p .x" is refused for its descendant part.
    for (const char16_t* selector : { u"", u"p .x", u"*", u">", u"." }) {
        SCOPED_TRACE(fnd::toUtf8(selector));
        EXPECT_EQ(epubTagStyle::initWithString(selector, { u"color: red" }), nullptr);
    }
}

TEST(CssRuleOrder, SpecificityComparesAndIgnoresTheSetters)
{
    // Three parts against one: b has specificity 3 and a has 1, yet nestedLevel() answers -1 or 1,
    // the sign and not the difference of 2.
    auto a = epubTagStyle::initWithString(u"p", {});
    auto b = epubTagStyle::initWithString(u"p.x#y", {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->nestedLevel(*b), -1);
    EXPECT_EQ(b->nestedLevel(*a), 1);
    EXPECT_EQ(a->nestedLevel(*a), 0);
    a->setImportant(true);
    a->setTagAttribute(true);
    // Setting the two flags leaves the stored specificity at 1. It takes calculateSpecificity() to
    // count them in, and together they raise it to 3, so code that sets a flag has to recalculate
    // before the new value shows.
    EXPECT_EQ(a->specificity(), 1);
    a->calculateSpecificity();
    EXPECT_EQ(a->specificity(), 3);
}

namespace {

struct ElementCase {
    const char* what;
    epubTagInfo element;
    Rules expected;
};

// Each rule has a property letter of its own, so the expected lists show which rules matched. The
// selectors cover name, class, id and their pairs; "span.a b" holds a descendant part and is there
// for the element whose class is "a b".
const char* const kCascadeSheet = "p { a: 1 }\n"
                                  ".note { b: 2 }\n"
                                  "#main { c: 3 }\n"
                                  "p.note { d: 4 }\n"
                                  ".note#main { e: 5 }\n"
                                  "p#main { f: 6 }\n"
                                  "span.a b { g: 7 }\n";

} // namespace

TEST(CssRulesForNode, MatchingRulesComeInTheOrderTheyApply)
{
    epubCSSParser parser(16);
    parser.appendRules(epubCSSParser::rulesForRawCSS(fnd::toUtf16(kCascadeSheet)));

    // For a div with class note and id main the candidates are .note (1), #main (1) and .note#main
    // (2), and they come back from low to high specificity so that a later rule can override an
    // earlier one. Among equals in this table the order is name, class, id. A rule that names two
    // parts is left out unless both match, as p.note is for this div.
    const ElementCase cases[] = {
        { "a name rule alone", { "p", std::nullopt, std::nullopt }, { "p/1{a:1}" } },
        { "name, then class, sorted by specificity", { "p", "note", std::nullopt },
            { "p/1{a:1}", ".note/1{b:2}", "p.note/2{d:4}" } },
        { "class and id rules of another tag", { "div", "note", "main" },
            { ".note/1{b:2}", "#main/1{c:3}", ".note#main/2{e:5}" } },
        { "an id rule matches whatever the tag", { "h1", std::nullopt, "main" }, { "#main/1{c:3}" } },
        { "a class rule naming an id needs that id", { "div", "note", "other" }, { ".note/1{b:2}" } },
        { "the class attribute is compared whole", { "span", "a b", std::nullopt }, {} },
        { "a name rule with an id needs the id", { "p", std::nullopt, "main" },
            { "p/1{a:1}", "#main/1{c:3}", "p#main/2{f:6}" } },
        { "nothing for another tag", { "em", std::nullopt, std::nullopt }, {} },
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(parser.rulesForNode(c.element)), c.expected);
    }
}

TEST(CssRulesForNode, InlineRulesFiledAfterTheSheetWin)
{
    // Both rules have specificity 1, so the order of the appendRules() calls decides: blue was
    // filed last and is applied last. A caller has to file the sheet before the inline style.
    epubCSSParser parser(16);
    parser.appendRules(epubCSSParser::rulesForRawCSS(u"p { color: red }"));
    parser.appendRules(epubCSSParser::rulesForRawCSS(u"p { color: blue }"));
    // The parentheses around Rules keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(render(parser.rulesForNode({ "p", std::nullopt, std::nullopt })),
        (Rules { "p/1{color:red}", "p/1{color:blue}" }));
}

TEST(CssMarginForNode, AddsUpEveryMarginAndPaddingOfTheMatchingRules)
{
    epubCSSParser parser(16);
    // For a p of class wide, p gives 1 2 1 2 in the order top, right, bottom, left, padding-top
    // lifts the top to 5, and .wide adds 1 2 3 4, which makes 6 4 4 6. With the base size of 16,
    // 1em is 16 and 50% is 8. The color and font-size declarations add nothing.
    parser.appendRules(epubCSSParser::rulesForRawCSS(u"p { margin: 1pt 2pt; padding-top: 4pt; color: red }\n"
                                                     u".wide { padding: 1pt 2pt 3pt 4pt }\n"
                                                     u"#x { margin-left: 1em; margin-right: 50% }\n"
                                                     u"h1 { font-size: 2em }"));
    struct Case {
        const char* what;
        epubTagInfo element;
        std::array<float, 4> points; // top, right, bottom, left
    } cases[] = {
        { "shorthand and one side", { "p", std::nullopt, std::nullopt }, { 5, 2, 1, 2 } },
        { "name and class rules add", { "p", "wide", std::nullopt }, { 6, 4, 4, 6 } },
        { "lengths of the base font size", { "div", std::nullopt, "x" }, { 0, 8, 0, 16 } },
        { "rules without margins", { "h1", std::nullopt, std::nullopt }, { 0, 0, 0, 0 } },
        { "no rule at all", { "em", std::nullopt, std::nullopt }, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        epubTagNode node;
        node.setTagInfo(c.element);
        // The -1 shows whether marginForNode() writes all four results, also when no rule matches
        // and each must be 0.
        float top = -1, right = -1, bottom = -1, left = -1;
        parser.marginForNode(node, top, right, bottom, left);
        // Results come in pixels, so the expected points go through the same conversion and the
        // test does not depend on its factor.
        EXPECT_FLOAT_EQ(top, epubPPIConvertor::pointsToPixels(c.points[0]));
        EXPECT_FLOAT_EQ(right, epubPPIConvertor::pointsToPixels(c.points[1]));
        EXPECT_FLOAT_EQ(bottom, epubPPIConvertor::pointsToPixels(c.points[2]));
        EXPECT_FLOAT_EQ(left, epubPPIConvertor::pointsToPixels(c.points[3]));
    }
}

TEST(CssTagInfo, EmptySelectorPartsAreAbsent)
{
    // A selector with three empty parts is no selector at all, while one with a single part keeps
    // the others absent rather than empty.
    EXPECT_FALSE(epubTagInfo::tagWithTagName("", "", ""));
    const auto selector = epubTagInfo::tagWithTagName("", "note", "");
    ASSERT_TRUE(selector);
    EXPECT_FALSE(selector->tagName());
    // The element is asked and the selector is the argument: the answer is true when each part the
    // selector has equals the element's. Parts the selector lacks are not looked at, so p.note#x
    // fits .note.
    EXPECT_TRUE(epubTagInfo("p", "note", "x").isSubsetOf(*selector));
    EXPECT_FALSE(epubTagInfo("p", std::nullopt, "x").isSubsetOf(*selector));
    EXPECT_FALSE(epubTagInfo("p", "note", std::nullopt).isSubsetOf(*epubTagInfo::tagWithTagName("p", "", "x")));
}

TEST(CssTagInfo, SelectorsMatchElementsByTheirPresentParts)
{
    struct Row {
        const char* what;
        epubTagInfo element;
        std::optional<epubTagInfo> selector;
        bool matches;
    };
    const std::nullopt_t none = std::nullopt;
    const Row rows[] = {
        { "a two-word class matches the same two words", { "p", "a b", none },
            epubTagInfo::tagWithTagName("", "a b", ""), true },
        { "and not one of them", { "p", "a b", none }, epubTagInfo::tagWithTagName("", "a", ""), false },
        { "an id alone matches whatever the tag and class", { "h2", "x", "main" },
            epubTagInfo::tagWithTagName("", "", "main"), true },
        { "an element without an id never matches a selector naming one", { "h2", "x", none },
            epubTagInfo::tagWithTagName("h2", "", "main"), false },
        { "another tag name", { "h2", "x", none }, epubTagInfo::tagWithTagName("h1", "", ""), false },
        { "names are compared case-sensitively", { "P", none, none }, epubTagInfo::tagWithTagName("p", "", ""), false },
        { "every part equal", { "p", "x", "y" }, epubTagInfo::tagWithTagName("p", "x", "y"), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.selector);
        EXPECT_EQ(row.element.isSubsetOf(*row.selector), row.matches);
    }
}
