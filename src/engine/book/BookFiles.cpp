/*
 * Brings book files into the caches folder without replacing what is there, and tells a book's
 * format from its bytes. Names are tested first and then claimed by a rename that fails if the
 * target exists, so a file that arrives between the two steps is kept. Copies are written under a
 * hidden temporary name and renamed when complete. Comparing and copying share the descriptor and
 * full-read helpers, while format detection looks for a zip entry or an XML root element.
 */
#include "engine/book/BookFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "engine/zip/ZipArchive.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLParser.h"
#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

namespace {

// Far more than any user keeps of one name; it bounds the search when names cannot be made at all.
constexpr int kMostNumberedNames = 10000;
// An FB2 file names its root element within its first bytes (a declaration, a comment or two before it).
constexpr std::streamsize kRootElementWindow = 64 * 1024;
// What a compare or a copy reads at a time.
constexpr size_t kChunk = 1 << 16;

// Looks at the entry itself and not at a link's target, so a dangling link still counts as holding
// its name.
bool lexists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

// A file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // The moved-from object is left with -1, so the descriptor is closed once, by its new owner.
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The file opened for reading, or nothing unless it is a regular file once open: the entry may have changed
// since it was looked at, and opening without waiting keeps a FIFO put there meanwhile from blocking.
FileDescriptor openRegularFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileDescriptor();
    return fd;
}

// Up to `size` bytes; fewer only at the end of the file. -1 on an error.
ssize_t readFully(int fd, char* bytes, size_t size)
{
    // One read may return less than was asked for or be interrupted by a signal, so it repeats
    // until the buffer is full or the file ends. filesHoldSameBytes depends on this to keep its
    // two files in step.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// A write may take only part of the bytes; the pointer and the count move on by what was taken
// until nothing is left.
bool writeFully(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Stops at the first element and keeps its local name.
class RootElement : public fnd::XMLParserDelegate {
public:
    void didStartElement(fnd::XMLParser& parser, const std::string& elementName, const std::string&, const std::string&,
        const fnd::XMLAttributes&) override
    {
        name = elementName;
        parser.abortParsing();
    }
    std::string name;
};

bool isFictionBook(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(static_cast<size_t>(kRootElementWindow), '\0');
    file.read(head.data(), kRootElementWindow);
    // A file shorter than the window would otherwise leave trailing zero bytes in the text given
    // to the parser.
    head.resize(static_cast<size_t>(file.gcount()));
    fnd::XMLParser parser(std::move(head));
    RootElement root;
    parser.setDelegate(&root);
    parser.setShouldProcessNamespaces(fnd::NamespaceProcessing::On);
    // The result is ignored: parsing is stopped on purpose at the first element, and a long file
    // is cut off in mid-document. Without an element the name stays empty and the answer is false.
    parser.parse();
    return root.name == "FictionBook";
}

bool isEpubContainer(const std::string& path)
{
    ZipArchive zip;
    const bool found = zip.UnzipOpenFile(path) && zip.UnzipHasEntry("META-INF/container.xml");
    zip.UnzipCloseFile();
    return found;
}

} // namespace

std::string numberedFileName(const std::string& name, int n)
{
    if (n == 0) return name;
    // For "a.epub" and 2, the extension "epub" is set aside, "a" becomes "a(2)", and the result is
    // "a(2).epub".
    const std::string extension = fnd::pathExtension(name);
    return fnd::format("%s(%d)", fnd::deletingPathExtension(name).c_str(), n)
        + (extension.empty() ? std::string() : "." + extension);
}

bool isFreeBookFileName(const std::string& name, const FileNameTaken& isTaken)
{
    const std::string caches = SettingsManager::cacheFolder();
    if (lexists(fnd::appendingPathComponent(caches, name))) return false;
    // A leftover folder would hand its marks to the new book, so it blocks the name even when no
    // file has it.
    if (lexists(EMBook::bookFolderForFilePath(fnd::appendingPathComponent(caches, name)))) return false;
    return !isTaken || !isTaken(name);
}

bool moveIntoCachesAs(const std::string& from, const std::string& name)
{
    // A file that came meanwhile keeps its name: the move never replaces.
    const std::string target = fnd::appendingPathComponent(SettingsManager::cacheFolder(), name);
    // The kernel tests and renames in one step. On failure errno tells moveIntoCachesUnderFreeName
    // whether the name was taken.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

std::optional<std::string> moveIntoCachesUnderFreeName(
    const std::string& from, const std::string& name, const FileNameTaken& isTaken)
{
    for (int n = 0; n < kMostNumberedNames; ++n) {
        const std::string candidate = numberedFileName(name, n);
        if (!isFreeBookFileName(candidate, isTaken)) continue;
        if (moveIntoCachesAs(from, candidate)) return candidate;
        // EEXIST means that another file took the name after the test, so the next number is
        // tried. Another error, such as a different file system, would not be cured by a new
        // number.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool copyIntoCachesAs(const std::string& from, const std::string& name)
{
    // The process id and this counter together keep copies running at the same time, in other
    // threads or processes, on separate temporary names.
    static std::atomic<uint64_t> copies { 0 };
    const std::string caches = SettingsManager::cacheFolder();
    const std::string target = fnd::appendingPathComponent(caches, name);
    const std::string partial = fnd::appendingPathComponent(caches,
        fnd::format(".copy.%d.%llu.tmp", static_cast<int>(::getpid()), static_cast<unsigned long long>(++copies)));
    // The source is opened before the temporary file is made, so an unusable source leaves nothing
    // behind.
    FileDescriptor source = openRegularFile(from);
    if (!source) return false;
    bool copied = false;
    {
        // O_EXCL refuses a temporary file that already exists. The surrounding block closes the
        // descriptor before the rename.
        FileDescriptor to(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!to) return false;
        std::vector<char> bytes(kChunk);
        for (;;) {
            ssize_t n = readFully(source.get(), bytes.data(), kChunk);
            if (n <= 0) {
                // Zero is the end of the file and the only complete copy; -1 is a read error, and
                // the partial file is then removed.
                copied = n == 0;
                break;
            }
            if (!writeFully(to.get(), bytes.data(), static_cast<size_t>(n))) break;
        }
    }
    if (!copied || ::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        ::unlink(partial.c_str());
    // The answer rests on what has the name now, so it is also true when a regular file was there
    // first and the rename was refused.
    struct stat st { };
    return ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool filesHoldSameBytes(const std::string& a, const std::string& b)
{
    FileDescriptor one = openRegularFile(a);
    FileDescriptor other = openRegularFile(b);
    struct stat first { };
    struct stat second { };
    if (!one || !other || ::fstat(one.get(), &first) != 0 || ::fstat(other.get(), &second) != 0
        || first.st_size != second.st_size)
        return false;
    // The same device and inode mean one file under two names, so there is nothing to read.
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
    std::vector<char> x(kChunk), y(kChunk);
    for (;;) {
        ssize_t n = readFully(one.get(), x.data(), kChunk);
        ssize_t m = readFully(other.get(), y.data(), kChunk);
        // Both reads fill their chunk unless the file ends, so different counts mean different
        // lengths, even if a file changed after the size test. The error test comes first because
        // a negative count must not reach the range.
        if (n < 0 || n != m || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
        if (n == 0) return true;
    }
}

int32_t bookFormatOfContent(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a link to a book passes. A FIFO must be turned away here, because
    // isFictionBook opens the path with a plain stream, which could block.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return BookFormatUnknown;
    if (isEpubContainer(path)) return BookFormatEPUB;
    if (isFictionBook(path)) return BookFormatFB2;
    return BookFormatUnknown;
}

} // namespace lumentra
