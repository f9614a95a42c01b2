/*
 * Repairs book XML in memory in two steps: literal replacements, applied when the bytes are valid
 * UTF-8, then entity rewriting, applied when the encoding is ASCII-compatible. A text that passes
 * neither test comes back as it was.
 */
#include "engine/xml/BookXMLNormalization.h"

#include <algorithm>
#include <iterator>

#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLReferences.h"

namespace lumentra {

std::string normalizeBookXML(std::string source)
{
    static const std::pair<const char*, const char*> replacements[] = {
        { "(\"", "(" },
        { "\")", ")" },
        { "<stanza>", "<epigraph>" },
        { "</stanza>", "</epigraph>" },
        { "<v>", "<p>" },
        { "</v>", "</p>" },
        { "<wbr>", "" },
    };
    // Most chapters hold none of these; they are looked for before the whole text is checked as UTF-8.
    const bool anyToReplace = std::any_of(std::begin(replacements), std::end(replacements),
        [&](const auto& replacement) { return source.find(replacement.first) != std::string::npos; });
    // In valid UTF-8 an ASCII byte is never part of a longer character, so these byte replacements
    // cannot split one.
    if (anyToReplace && fnd::isValidUtf8(source)) {
        // Each pass works on the result of the one before: ("a") becomes (a") and then (a).
        for (const auto& [from, to] : replacements)
            if (source.find(from) != std::string::npos) source = fnd::replaceAll(source, from, to);
    }
    if (fnd::isAsciiCompatibleXML(source))
        fnd::rewriteEntityReferencesInPlace(source, fnd::BareAmpersand::Escape, fnd::UnknownEntityInAttribute::Drop);
    return source;
}

std::optional<std::string> normalizedBookXMLFile(const std::string& path)
{
    std::optional<std::string> bytes = fnd::FileManager::defaultManager().stringContentsAtPath(path);
    if (!bytes) return std::nullopt;
    return normalizeBookXML(std::move(*bytes));
}

} // namespace lumentra
