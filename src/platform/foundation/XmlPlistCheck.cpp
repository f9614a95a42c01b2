// A look over an XML property list's markup before it is read (see PlistNode.h).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "foundation/PlistNode.h"

namespace lumentra::fnd::detail {

namespace {

// The <plist> element and the top object's own element, above the levels below the top object.
constexpr int kElementsAboveTheLevels = 2;

// Where `end` first occurs at or after `from`; npos when nowhere.
size_t find(std::string_view text, std::string_view end, size_t from)
{
    return from > text.size() ? std::string_view::npos : text.find(end, from);
}

// Markup a reader may read with quotes in mind (a tag, a declaration, a processing instruction) ends at the first
// `end` outside quotes. Taken only when that is also the first `end` at all and the markup holds no '<': both
// readings then agree on where it ends, so no element can hide from this count inside it.
bool plainMarkupEnd(std::string_view text, size_t from, std::string_view end, size_t& at)
{
    at = find(text, end, from);
    if (at == std::string_view::npos) return false;
    std::string_view inside = text.substr(from, at - from);
    return inside.find('<') == std::string_view::npos && std::count(inside.begin(), inside.end(), '"') % 2 == 0;
}

} // namespace

bool xmlPlistNestsTooDeeply(const char* bytes, size_t size)
{
    const std::string_view text(bytes, size);
    const int limit = kMaxPlistNesting + kElementsAboveTheLevels;
    int depth = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        size_t end = 0;
        if (rest.starts_with("<!--")) {
            end = find(text, "-->", at + 4);
            if (end == std::string_view::npos) return false;
            at = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = find(text, "]]>", at + 9);
            if (end == std::string_view::npos) return false;
            at = end + 3;
        } else if (rest.starts_with("<?")) {
            if (!plainMarkupEnd(text, at + 2, "?>", end)) return true;
            at = end + 2;
        } else {
            if (!plainMarkupEnd(text, at + 1, ">", end)) return true;
            std::string_view tag = text.substr(at, end - at);
            // An internal DTD subset may hold markup of its own; no property list has one.
            if (tag.starts_with("<!") && tag.find('[') != std::string_view::npos) return true;
            if (tag.starts_with("</"))
                depth = std::max(0, depth - 1);
            else if (!tag.starts_with("<!") && !tag.ends_with("/") && ++depth > limit)
                return true;
            at = end + 1;
        }
    }
    return false;
}

} // namespace lumentra::fnd::detail
