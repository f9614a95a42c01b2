/*
 * Copies into the caches folder what it lacks of the documents folder; nothing is removed from the
 * source. moveStorage makes a Mover, which walks the tree recursively, takes each entry's kind
 * from lstat and hands links to copyLink, regular files to copyRegularFile and folders to mkdir.
 * An item that fails is counted in the Mover's result and logged, and the walk goes on.
 */
#include "shell/launch/StorageMove.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"

namespace lumentra {

namespace {

bool exists(const std::string& path)
{
    struct stat st { };
    // lstat, so that a link whose target is gone still counts as present.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> sortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const struct dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting makes the walk and its log repeatable. A folder that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

bool copyLink(const std::string& from, const std::string& to)
{
    std::vector<char> target(PATH_MAX + 1);
    // readlink adds no terminating zero, so the string is built from the returned length. The
    // target text is kept as it stands, so a relative link resolves from its new place.
    const ssize_t length = readlink(from.c_str(), target.data(), target.size() - 1);
    if (length < 0) return false;
    return symlink(std::string(target.data(), size_t(length)).c_str(), to.c_str()) == 0;
}

class Mover {
public:
    Mover(std::string documents, std::string caches)
        : m_documents(std::move(documents))
        , m_caches(std::move(caches))
    {
    }

    // Every item under `relative` (a folder of the documents folder, "" for its top), in name order, each
    // before what it holds, as a deep enumeration yields them.
    void moveItemsOf(const std::string& relative)
    {
        for (const std::string& name : sortedEntries(join(m_documents, relative))) {
            const std::string item = relative.empty() ? name : relative + "/" + name;
            struct stat st { };
            if (lstat(join(m_documents, item).c_str(), &st) != 0) continue;
            // A folder already in the caches is not copied but is still entered: with "Books" on
            // both sides and "Books/a.epub" in the documents alone, copied ends at 1. st comes
            // from lstat, so a link to a folder is not entered and cannot lead the walk in a
            // circle.
            if (!exists(join(m_caches, item))) copyItem(item, st);
            if (S_ISDIR(st.st_mode)) moveItemsOf(item);
        }
    }

    StorageMoveResult result;

private:
    static std::string join(const std::string& folder, const std::string& relative)
    {
        return relative.empty() ? folder : folder + "/" + relative;
    }

    void copyItem(const std::string& item, const struct stat& st)
    {
        const std::string from = join(m_documents, item);
        const std::string to = join(m_caches, item);
        bool ok = true;
        if (S_ISLNK(st.st_mode)) {
            ok = copyLink(from, to);
        } else if (S_ISREG(st.st_mode)) {
            ok = copyRegularFile(from, to);
        } else if (S_ISDIR(st.st_mode)) {
            // Its items follow in the enumeration, each copied as it comes.
            ok = mkdir(to.c_str(), 0755) == 0;
        } else {
            fnd::logf(fnd::LogLevel::Info, "Storage move passes over %s: not a file, folder or link", item.c_str());
            ++result.skipped;
            return;
        }
        if (ok) {
            ++result.copied;
        } else {
            fnd::logf(fnd::LogLevel::Warning, "Storage move could not copy %s: %s", item.c_str(), std::strerror(errno));
            ++result.failed;
        }
    }

    std::string m_documents;
    std::string m_caches;
};

} // namespace

bool copyRegularFile(const std::string& from, const std::string& to)
{
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    std::string contents;
    struct stat st { };
    // fstat asks about the opened descriptor, not the path, so the answer holds for what is read
    // below.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) errno = EINVAL;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            contents.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    // close may overwrite errno, which copyItem reads for its warning.
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    return ok && fnd::writeFileAtomically(to, contents);
}

StorageMoveResult moveStorage(const std::string& documentsFolder, const std::string& cachesFolder)
{
    Mover mover(documentsFolder, cachesFolder);
    // Fails with EEXIST when the folder is already there, so the result is not looked at.
    mkdir(cachesFolder.c_str(), 0755);
    mover.moveItemsOf("");
    return mover.result;
}

} // namespace lumentra
