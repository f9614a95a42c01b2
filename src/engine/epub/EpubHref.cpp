/*
 * Builds a path from the decoded href, falls back to the literal spelling, and tests the outcome
 * against the book's root.
 */
#include "engine/epub/EpubHref.h"

#include "foundation/FileManager.h"
#include "foundation/Text.h"

namespace lumentra {

std::optional<std::string> resolveEpubHref(
    const std::string& baseFolder, std::string_view href, const std::string& bookRoot)
{
    if (href.empty()) return std::nullopt;
    std::string decodedHref = fnd::percentDecode(href);
    // A NUL would cut the path short when it reaches the file system.
    if (decodedHref.find('\0') != std::string::npos) return std::nullopt;

    std::string path = fnd::standardizePath(fnd::appendingPathComponent(baseFolder, decodedHref));
    if (decodedHref != href) {
        std::string literal = fnd::standardizePath(fnd::appendingPathComponent(baseFolder, href));
        const fnd::FileManager& files = fnd::FileManager::defaultManager();
        // For "a%20b.html", "a b.html" wins if it exists, and also when neither file does.
        if (!files.fileExistsAtPath(path) && files.fileExistsAtPath(literal)) path = literal;
    }
    // Tested after ".." is resolved and the spelling chosen, so either candidate must pass.
    if (!fnd::isPathInside(path, bookRoot) || path == fnd::standardizePath(bookRoot)) return std::nullopt;
    return path;
}

} // namespace lumentra
