/*
 * Finds the folder that bounds a book and turns hrefs into paths within it. The two functions work
 * as a pair: the folder found by the first is meant as the limit given to the second, which checks
 * it only after the path is fully resolved.
 */
#include "engine/chapter/BookPaths.h"

#include "foundation/FileManager.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

bool exists(const std::string& path)
{
    return fnd::FileManager::defaultManager().fileExistsAtPath(path);
}

bool hasScheme(std::string_view href)
{
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (href.empty() || !isAlpha(href.front())) return false;
    // A scheme ends at the first colon: "mailto:x" has one, while "a/b:c" stops at the slash and
    // counts as a path.
    for (char c : href.substr(1)) {
        if (c == ':') return true;
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

} // namespace

std::string bookFolderOfChapter(const std::string& chapterPath)
{
    std::string chapterFolder = fnd::deletingLastPathComponent(fnd::standardizePath(chapterPath));
    for (std::string folder = chapterFolder; !folder.empty() && folder != ".";) {
        if (exists(fnd::appendingPathComponent(folder, "META-INF/container.xml"))) return folder;
        std::string parent = fnd::deletingLastPathComponent(folder);
        // At the root the parent is the folder itself, and without this test the loop would never
        // end.
        if (parent == folder) break;
        folder = parent;
    }
    return chapterFolder;
}

std::optional<std::string> resolveBookPath(
    const std::string& baseFolder, std::string_view href, const std::string& bookFolder)
{
    std::string_view file = href.substr(0, href.find('#'));
    if (file.empty() || hasScheme(file)) return std::nullopt;
    auto place
        = [&](std::string_view name) { return fnd::standardizePath(fnd::appendingPathComponent(baseFolder, name)); };
    std::string decoded = fnd::percentDecode(file);
    // A NUL would cut the path short when it reaches the file system.
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    std::string path = place(decoded);
    // The decoded name wins when both files exist, or neither does.
    if (decoded != file && !exists(path)) {
        std::string literal = place(file);
        if (exists(literal)) path = literal;
    }
    // Compared after ".." is resolved: from "/b/OPS", "../../x" becomes "/x" and is refused for
    // the book folder "/b". The book folder itself is refused too.
    if (!fnd::isPathInside(path, bookFolder) || path == fnd::standardizePath(bookFolder)) return std::nullopt;
    return path;
}

} // namespace lumentra
