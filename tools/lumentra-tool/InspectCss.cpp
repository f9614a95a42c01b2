// inspect --css SHEET: a style-sheet file read as the engine reads one, its rules in order as JSON.
#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"

namespace lumentra::tool {

// Exit status 2 means that no sheet was named, 1 that it could not be read, 0 that the JSON was
// printed. Both failures return before the JSON is built, so standard output stays empty then.
int inspectCss(const Arguments& arguments)
{
    std::optional<std::string> sheet;
    // Stopping one short of the end keeps i + 1 valid and makes a trailing --css without a file
    // count as missing. When the flag is repeated the last file wins; other arguments are ignored.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--css") sheet = arguments[i + 1];
    }
    if (!sheet) {
        std::fprintf(stderr, "lumentra-tool: inspect --css needs a style-sheet file\n");
        return 2;
    }
    std::string failure;
    const std::optional<std::u16string> text = epubCSSManager::styleSheetText(*sheet, failure);
    if (!text) {
        std::fprintf(stderr, "lumentra-tool: cannot read the style sheet %s: %s\n", sheet->c_str(), failure.c_str());
        return 1;
    }

    JsonOut out;
    out.beginObject();
    out.key("rules");
    out.beginArray();
    for (const epubTagStyleRef& rule : epubCSSParser::rulesForRawCSS(*text)) {
        out.beginObject();
        out.key("tag");
        // A selector part that is absent prints as null, so every rule object has the same keys.
        out.optionalString(rule->tag().tagName());
        out.key("class");
        out.optionalString(rule->tag().tagClass());
        out.key("id");
        out.optionalString(rule->tag().tagId());
        out.key("specificity");
        out.integer(rule->specificity());
        out.key("attributes");
        out.beginObject();
        for (const auto& [property, value] : rule->attributes()) {
            out.key(property);
            out.string(value);
        }
        out.endObject();
        out.endObject();
    }
    out.endArray();
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    return 0;
}

} // namespace lumentra::tool
