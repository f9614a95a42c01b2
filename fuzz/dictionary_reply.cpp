// The dictionary server's reply comes from outside. It is read as the lookup reads it when the transfer ends: JSON
// text that must complete, an array whose objects become entries. Every entry's styled text is there, its runs of
// attributes cover it without a gap, and nothing raises or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Log.h"
#include "reader/dictionary/epubWiktionaryPage.h"
#include "text/AttributedString.h"
#include "util/json/yajl/YAJLDocument.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (fnd::setLogLevel(fnd::LogLevel::Off), true);
    (void)quiet;
    const fnd::Data reply(data, data + size);
    std::optional<fnd::Error> parseError;
    YAJLDocument document(reply, YAJLParserOptionsNone, &parseError);
    if (parseError || document.parserStatus() != ParserStatusOK || !document.root().isArray()) return 0;
    std::vector<std::shared_ptr<epubWiktionaryPage>> pages;
    for (const fnd::Value& entry : document.root().asArray())
        if (entry.isDictionary()) pages.push_back(std::make_shared<epubWiktionaryPage>(entry));
    for (const auto& page : pages) {
        const std::shared_ptr<const txt::AttributedString>& text = page->formattedText();
        if (!text) std::abort();
        for (long at = 0; at < text->length();) {
            txt::Range run;
            text->attributesAtIndex(at, &run);
            if (run.location > at || run.location + run.length <= at) std::abort();
            at = run.location + run.length;
        }
    }
    return 0;
}
