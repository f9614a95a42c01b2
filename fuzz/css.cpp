// Style-sheet text, decoded as a book's style sheet is, read into rules and filed into a chapter's parser.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text
        = epubCSSManager::decodeStyleSheet(std::string_view(reinterpret_cast<const char*>(data), size));
    const epubTagStyleArray rules = epubCSSParser::rulesForRawCSS(text);
    epubCSSParser parser(16);
    parser.appendRules(rules);
    for (const epubTagStyleRef& rule : rules) {
        const epubTagInfo& tag = rule->tag();
        // A rule always names something, and an element like its selector finds it.
        if (rule->specificity() < 1 || rule->specificity() > 3) std::abort();
        bool found = false;
        for (const epubTagStyleRef& match : parser.rulesForNode(tag)) found = found || match == rule;
        if (!found) std::abort();
    }
    return 0;
}
