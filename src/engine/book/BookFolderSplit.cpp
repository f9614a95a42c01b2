/*
 * Gives each book file a folder of its own where files differing only in extension used to share
 * one. Names are grouped by the old shared folder, and each group whose folder still exists is
 * split. A lone file takes the folder whole by a move; several files each get a copy of their
 * share, and the old folder is removed or trimmed only after the copies succeed. Files whose own
 * folder already has content are passed over, so a later call takes up only what is left.
 */
#include "engine/book/BookFolderSplit.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sys/stat.h>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// The unzipped EPUB, and the marks of either format.
constexpr const char* kUnzippedBook = "book";
constexpr const char* kMarksFile = "marks.plist";

fnd::FileManager& fileManager()
{
    return fnd::FileManager::defaultManager();
}

// A link to a folder does not count, since lstat looks at the link itself.
bool isFolder(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something other than a folder at the path answers false, so splitFolder leaves it alone.
bool isMissingOrEmpty(const std::string& folder)
{
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0) return true;
    return S_ISDIR(st.st_mode) && fileManager().contentsOfDirectoryAtPath(folder).empty();
}

// The extension is dropped, so "a.epub" and "a.fb2" both give ".a folder".
std::string oldBookFolder(const std::string& name)
{
    return fnd::appendingPathComponent(
        SettingsManager::cacheFolder(), "." + fnd::deletingPathExtension(name) + " folder");
}

int32_t formatOfName(const std::string& name)
{
    return EMBook::fileFormatForString(fnd::pathExtension(name));
}

// Who gets what a format made from its file: the only file of that format among `names`, else nobody.
struct Makers {
    explicit Makers(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            const int32_t format = formatOfName(name);
            if (format == BookFormatUnknown) continue;
            // The optional has three states: unset for no file yet, a name for exactly one, and an
            // empty string for several. A third file finds the optional set, so it stays empty,
            // and no listed name matches it.
            std::optional<std::string>& maker = format == BookFormatEPUB ? epub : fb2;
            // A second file of the format: nobody, the empty name.
            maker = maker ? std::string() : name;
        }
    }
    bool ownsUnzippedBook(const std::string& name) const { return epub && *epub == name; }
    bool ownsConvertedBook(const std::string& name) const { return fb2 && *fb2 == name; }
    std::optional<std::string> epub, fb2;
};

// What of the old folder's entry `entry` (a plain name in it) goes to the file `name`.
bool belongsTo(const std::string& old, const std::string& entry, const std::string& name, const Makers& makers)
{
    if (entry.empty() || entry[0] == '.') return false; // what an interrupted unzip or conversion left
    if (entry == kMarksFile) return true;
    // This must come before the folder test below, which would give an unzipped book folder to
    // every sharer.
    if (entry == kUnzippedBook) return makers.ownsUnzippedBook(name);
    if (isFolder(fnd::appendingPathComponent(old, entry))) return true; // the reader's per-title lists
    // What remains are loose files, which go to the only FB2 file of the group, if there is
    // exactly one.
    return makers.ownsConvertedBook(name);
}

// A copy of `name`'s share, made beside and renamed into place, so that the folder is never half there.
bool copyShare(const std::string& old, const std::string& name, const Makers& makers)
{
    const std::string target = EMBook::bookFolderForFilePath(name);
    // The staging folder lies in the caches folder under a hidden name; mkdtemp replaces the X
    // characters in this string.
    std::string staging = fnd::appendingPathComponent(SettingsManager::cacheFolder(), ".splitting-XXXXXX");
    if (!::mkdtemp(staging.data())) return false;
    bool ok = true;
    for (const std::string& entry : fileManager().contentsOfDirectoryAtPath(old)) {
        if (!belongsTo(old, entry, name, makers)) continue;
        // The copy stands before "&& ok", so the remaining entries are still tried after a
        // failure, while the result stays false.
        ok = fileManager().copyItemAtPath(
                 fnd::appendingPathComponent(old, entry), fnd::appendingPathComponent(staging, entry))
            && ok;
    }
    // The target is cleared only once the whole share is staged. splitFolder sends only names
    // whose own folder was missing or empty, so no marks are lost here.
    if (ok && isFolder(target)) fileManager().removeItemAtPath(target);
    ok = ok && fileManager().moveItemAtPath(staging, target);
    if (!ok) fileManager().removeItemAtPath(staging);
    return ok;
}

void splitFolder(const std::string& old, const std::vector<std::string>& names)
{
    std::vector<std::string> movers;
    bool keptInPlace = false;
    for (const std::string& name : names) {
        const std::string own = EMBook::bookFolderForFilePath(name);
        // A file whose new folder path equals the old one needs no copy; its folder is trimmed at
        // the end instead.
        if (own == old)
            keptInPlace = true;
        else if (isMissingOrEmpty(own))
            movers.push_back(name);
    }
    if (movers.empty()) return;
    fnd::logf(fnd::LogLevel::Info, "Giving the books of %s folders of their own", old.c_str());
    // With a single file there is nobody to share with, so the folder is moved as it is, hidden
    // entries included. An empty folder in the way is removed first.
    if (names.size() == 1) {
        const std::string own = EMBook::bookFolderForFilePath(names.front());
        if (isFolder(own)) fileManager().removeItemAtPath(own);
        if (!fileManager().moveItemAtPath(old, own)) fnd::logf(fnd::LogLevel::Error, "Could not move %s", old.c_str());
        return;
    }
    const Makers makers(names);
    bool copied = true;
    for (const std::string& name : movers) {
        if (copyShare(old, name, makers)) continue;
        fnd::logf(fnd::LogLevel::Error, "Could not copy %s for %s", old.c_str(), name.c_str());
        copied = false;
    }
    // The old folder goes only once every share of it is safe.
    if (!copied) return;
    // After a failed copy the old folder stays complete, and a later call tries again for names
    // whose own folder is still missing or empty.
    if (!keptInPlace) {
        fileManager().removeItemAtPath(old);
        return;
    }
    // The file that keeps the old folder loses only entries that are not its share. For "a.epub",
    // a loose file made by the FB2 conversion goes, while the marks stay.
    for (const std::string& name : names) {
        if (EMBook::bookFolderForFilePath(name) != old) continue;
        for (const std::string& entry : fileManager().contentsOfDirectoryAtPath(old))
            if (entry[0] != '.' && !belongsTo(old, entry, name, makers))
                fileManager().removeItemAtPath(fnd::appendingPathComponent(old, entry));
    }
}

} // namespace

void splitSharedBookFolders(const std::vector<std::string>& names)
{
    std::map<std::string, std::vector<std::string>> byOldFolder;
    for (const std::string& name : names)
        if (fnd::isSinglePathComponent(name) && name[0] != '.') byOldFolder[oldBookFolder(name)].push_back(name);
    for (auto& [old, sharers] : byOldFolder) {
        // A name listed twice would make a lone file look like two, and Makers would then find no
        // single owner for its format.
        std::sort(sharers.begin(), sharers.end());
        sharers.erase(std::unique(sharers.begin(), sharers.end()), sharers.end());
        if (isFolder(old)) splitFolder(old, sharers);
    }
}

} // namespace lumentra
