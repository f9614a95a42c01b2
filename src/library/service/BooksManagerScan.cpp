// The scan for new book files in the documents and caches folders, the question about them, and the adding
// and pre-opening of the books the user accepts. The scan and the adding run on threads of their own and do the
// file work there; every look at or change of the library's lists is made on the main thread.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Operation.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr const char* kItunesNextIdKey = "itunesNextId";

fnd::FileManager& scanFiles()
{
    return fnd::FileManager::defaultManager();
}

bool isPassedOver(const std::string& name)
{
    return name.empty() || name[0] == '.' || name == "Inbox";
}

bool isBookFileName(const std::string& name)
{
    return EMBook::fileFormatForString(fnd::pathExtension(name)) != BookFormatUnknown;
}

// Whether a folder's entry is one the scan takes: a regular file, and in the documents folder also a link to one,
// whose bytes are then copied. Told without opening anything, so that a FIFO, a device or a socket can neither
// block the scan nor become a book; a link in the caches folder would make a book of a file outside the home.
enum class Links : bool { Refused, Followed };
bool isRegularFile(const std::string& path, Links links)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return true;
    return links == Links::Followed && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0
        && S_ISREG(info.st_mode);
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

constexpr size_t kChunk = 1 << 16;

bool haveSameBytes(const std::string& a, const std::string& b)
{
    FileDescriptor one = openRegularFile(a);
    FileDescriptor other = openRegularFile(b);
    struct stat first, second;
    if (!one || !other || ::fstat(one.get(), &first) != 0 || ::fstat(other.get(), &second) != 0
        || first.st_size != second.st_size)
        return false;
    std::vector<char> x(kChunk), y(kChunk);
    for (;;) {
        ssize_t n = readFully(one.get(), x.data(), kChunk);
        ssize_t m = readFully(other.get(), y.data(), kChunk);
        if (n < 0 || n != m || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
        if (n == 0) return true;
    }
}

// Copies a documents file (a link's target bytes) into the caches folder under `name` so that the name only
// ever holds the whole file: the copy is made under a short hidden name, which scans pass over and the next
// start removes when a kill left it, and renamed into place. A file already there stays. False when the file
// is not there afterwards.
bool copyIntoCaches(const std::string& source, const std::string& caches, const std::string& name)
{
    static std::atomic<uint64_t> copies { 0 };
    const std::string target = fnd::appendingPathComponent(caches, name);
    const std::string partial = fnd::appendingPathComponent(caches,
        fnd::format(".copy.%d.%llu.tmp", static_cast<int>(::getpid()), static_cast<unsigned long long>(++copies)));
    FileDescriptor from = openRegularFile(source);
    if (!from) return false;
    bool copied = false;
    {
        FileDescriptor to(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!to) return false;
        std::vector<char> bytes(kChunk);
        for (;;) {
            ssize_t n = readFully(from.get(), bytes.data(), kChunk);
            if (n <= 0) {
                copied = n == 0;
                break;
            }
            if (!writeFully(to.get(), bytes.data(), static_cast<size_t>(n))) break;
        }
    }
    if (!copied || ::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        ::unlink(partial.c_str());
    return isRegularFile(target, Links::Refused);
}

// A name that is not UTF-8 cannot be kept: the library file holds names as text, and a mended name would name
// no file, so that every start would offer the file again as a new book. Such a file is left where it is.
bool hasKeepableName(const std::string& name, const std::string& folder)
{
    if (fnd::isValidUtf8(name)) return true;
    fnd::logf(fnd::LogLevel::Error, "Passed over a file in %s whose name is not UTF-8: %s", folder.c_str(),
        fnd::toUtf8(fnd::toUtf16(name)).c_str());
    return false;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "name.epub", then "name(1).epub", "name(2).epub", …
std::string candidateName(const std::string& name, int n)
{
    if (n == 0) return name;
    const std::string extension = fnd::pathExtension(name);
    return fnd::format("%s(%d)", fnd::deletingPathExtension(name).c_str(), n)
        + (extension.empty() ? std::string() : "." + extension);
}

} // namespace

void BooksManager::rescanDocumentsFolder()
{
    setScanning(true);
    std::shared_ptr<BooksManager> self = shared_from_this();
    m_scanQueue.addOperationWithBlock([self](const fnd::Operation&) { self->scanDocumentsFolder(); });
}

void BooksManager::scanDocumentsFolder()
{
    fnd::RunLoop::main().perform([] { fnd::NotificationCenter::defaultCenter().post(kManagerScanning); });
    scanDocumentsFolderOlds();
    scanCachesFolder();
    setScanning(false);
    fnd::RunLoop::main().performAndWait([this] {
        if (m_foundBooks.empty())
            fnd::NotificationCenter::defaultCenter().post(kManagerScanningCompite);
        else
            showFoundBooksQuestion();
    });
}

// A documents file is taken under the first of its name and "name(n).ext" under which the caches folder lacks
// a file, or holds these very bytes: a different book of the same name is kept apart, never taken for this one.
// When a book of the library has the file under that name, the documents copy is no longer needed; a book
// found and not yet added keeps it.
void BooksManager::scanDocumentsFolderOlds()
{
    std::vector<std::string> held, inLibrary;
    fnd::RunLoop::main().performAndWait([&] {
        held = heldFileNames();
        for (const auto& book : m_books) inLibrary.push_back(fileNameOf(*book));
    });
    const std::string documents = fnd::AppHome::documentsPath();
    const std::string caches = SettingsManager::cacheFolder();
    for (const std::string& name : scanFiles().contentsOfDirectoryAtPath(documents)) {
        if (isPassedOver(name) || !isBookFileName(name)) continue;
        const std::string source = fnd::appendingPathComponent(documents, name);
        if (!isRegularFile(source, Links::Followed) || !hasKeepableName(name, documents)) continue;

        std::string target;
        bool inCaches = false;
        for (int n = 0; target.empty(); ++n) {
            const std::string candidate = candidateName(name, n);
            const std::string path = fnd::appendingPathComponent(caches, candidate);
            struct stat entry;
            if (::lstat(path.c_str(), &entry) == 0) {
                inCaches = S_ISREG(entry.st_mode) && haveSameBytes(source, path);
                if (inCaches) target = candidate;
            } else if (!contains(held, candidate)) {
                target = candidate;
            }
        }
        if (contains(inLibrary, target)) {
            scanFiles().removeItemAtPath(source);
            continue;
        }
        if (!inCaches && !copyIntoCaches(source, caches, target)) {
            fnd::logf(fnd::LogLevel::Error, "Could not copy %s into the caches folder", source.c_str());
            continue;
        }
        auto book = EMBook::initWithFilePath(target);
        fnd::log(fnd::LogLevel::Info, "FOUND BOOK Old style");
        if (offerFoundBook(book)) held.push_back(target);
    }
    setScanning(false);
}

void BooksManager::scanCachesFolder()
{
    std::vector<std::string> held;
    fnd::RunLoop::main().performAndWait([&] { held = heldFileNames(); });
    const std::string caches = SettingsManager::cacheFolder();
    for (const std::string& name : scanFiles().contentsOfDirectoryAtPath(caches)) {
        if (isPassedOver(name) || contains(held, name) || !isBookFileName(name)) continue;
        if (!isRegularFile(fnd::appendingPathComponent(caches, name), Links::Refused) || !hasKeepableName(name, caches))
            continue;
        if (offerFoundBook(EMBook::initWithFilePath(name))) held.push_back(name);
    }
}

bool BooksManager::offerFoundBook(const std::shared_ptr<EMBook>& book)
{
    bool offered = false;
    fnd::RunLoop::main().performAndWait([&] {
        // A name taken since the scan looked (by a download, say) is not offered twice.
        const std::string name = fileNameOf(*book);
        if (holdsFileName(name)) return;
        m_foundBooks.push_back(book);
        m_booksByFilenames[name] = book;
        offered = true;
    });
    return offered;
}

void BooksManager::showFoundBooksQuestion()
{
    const std::string message = fnd::format("Найдено книг: %zu. Добавить сейчас?", m_foundBooks.size());
    fnd::logf(fnd::LogLevel::Info, "Asking about the books found: %s", message.c_str());
    auto question = ui::AlertView::create("Внимание", message, weak_from_this(), std::string("Позже"), { "Добавить" });
    question->setTag(kFoundBooksAlertTag);
    question->show();
}

void BooksManager::alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (alertView.tag() != kFoundBooksAlertTag) return;
    if (buttonIndex == alertView.cancelButtonIndex()) {
        // The found books stay found for this run; the next start offers them again.
        fnd::NotificationCenter::defaultCenter().post(kManagerScanningCompite);
        return;
    }
    std::shared_ptr<BooksManager> self = shared_from_this();
    m_scanQueue.addOperationWithBlock([self](const fnd::Operation&) { self->addFindedBooks(); });
}

void BooksManager::addFindedBooks()
{
    // After a scan, and after another adding (the scan queue runs one at a time): a second answer finds the
    // books added already.
    setScanning(true);
    std::vector<std::shared_ptr<EMBook>> found;
    int64_t firstId = 0;
    fnd::RunLoop::main().performAndWait([&] {
        found = m_foundBooks;
        // The numbers of the whole batch are stored before the first book takes one, so that no id is given
        // twice, even after a crash.
        firstId = takeIdNumbers("itunes", kItunesNextIdKey, static_cast<int64_t>(found.size()));
    });

    // The library file is written once for the batch, after the last book: the books of a batch cut short
    // stay in the caches folder, and the next start offers them again.
    int64_t k = 0;
    for (const auto& book : found) {
        bool taken = false;
        fnd::RunLoop::main().performAndWait([&] {
            const std::string name = fileNameOf(*book);
            auto entry = m_booksByFilenames.find(name);
            if (entry == m_booksByFilenames.end() || entry->second != book || containsBook(book)) return;
            book->setBookId(fnd::format("itunes%lld", static_cast<long long>(firstId + k++)));
            m_books.push_back(book);
            m_topLevelElements.insert(m_topLevelElements.begin(), LibraryElement(book));
            fnd::NotificationCenter::defaultCenter().post(kBookAdded);
            taken = true;
        });
        if (taken) preOpenBook(book, Save::No);
    }

    setScanning(false);
    fnd::RunLoop::main().performAndWait([this] {
        saveState();
        fnd::NotificationCenter::defaultCenter().post(kManagerScanningCompite);
        m_foundBooks.clear();
    });
}

} // namespace lumentra
