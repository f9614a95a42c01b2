#pragma once
// A chapter's style parser. This part is its rule store: the rules of the chapter's style sheet and inline
// style block, filed by the one selector part they are found by, and the rules that match an element in the
// order they apply.
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/css/epubTagStyle.h"

namespace lumentra {

class epubCSSParser {
public:
    explicit epubCSSParser(float baseFontSize);

    // The rules of a style sheet's text, in the order of the text. Text that does not fit gives fewer
    // rules or none, silently.
    static epubTagStyleArray rulesForRawCSS(std::u16string_view css);

    float baseFontSize() const { return m_baseFontSize; }

    // Files each rule under its tag name, else its class, else its id. The parser keeps a reference to
    // every rule it files.
    void appendRules(const epubTagStyleArray& rules);
    // The rules that match an element with this tag information: name rules, then class rules, then id
    // rules, stably sorted by ascending specificity, so the later rule wins.
    epubTagStyleArray rulesForNode(const epubTagInfo& element) const;

private:
    // Keyed by the text of the selector part itself, so two names never share a list.
    using RuleMap = std::unordered_map<std::string, epubTagStyleArray>;

    float m_baseFontSize;
    RuleMap m_rulesByName;
    RuleMap m_rulesByClass;
    RuleMap m_rulesById;
};

} // namespace lumentra
