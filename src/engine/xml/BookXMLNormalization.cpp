#include "engine/xml/BookXMLNormalization.h"

#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLReferences.h"

namespace lumentra {

std::string normalizeBookXML(std::string source)
{
    if (fnd::isValidUtf8(source)) {
        static const std::pair<const char*, const char*> replacements[] = {
            { "(\"", "(" },
            { "\")", ")" },
            { "<stanza>", "<epigraph>" },
            { "</stanza>", "</epigraph>" },
            { "<v>", "<p>" },
            { "</v>", "</p>" },
            { "<wbr>", "" },
        };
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
