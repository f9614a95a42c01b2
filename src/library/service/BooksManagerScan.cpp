// The scan for new book files in the documents and caches folders, the question about them, and the adding
// and pre-opening of the books the user accepts. The scan and the adding run on threads of their own and do the
// file work there; every look at or change of the library's lists is made on the main thread.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "engine/book/BookFiles.h"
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
    onMainAndWait([this] {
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
    const bool read = onMainAndWait([&] {
        held = heldFileNames();
        for (const auto& book : m_books) inLibrary.push_back(fileNameOf(*book));
    });
    // Stopped before the library was read: nothing is copied on names it never checked.
    if (!read) {
        setScanning(false);
        return;
    }
    const std::string documents = fnd::AppHome::documentsPath();
    const std::string caches = SettingsManager::cacheFolder();
    for (const std::string& name : scanFiles().contentsOfDirectoryAtPath(documents)) {
        if (isPassedOver(name) || !isBookFileName(name)) continue;
        const std::string source = fnd::appendingPathComponent(documents, name);
        if (!isRegularFile(source, Links::Followed) || !hasKeepableName(name, documents)) continue;

        std::string target;
        bool inCaches = false;
        for (int n = 0; target.empty(); ++n) {
            const std::string candidate = numberedFileName(name, n);
            const std::string path = fnd::appendingPathComponent(caches, candidate);
            struct stat entry;
            if (::lstat(path.c_str(), &entry) == 0) {
                inCaches = S_ISREG(entry.st_mode) && filesHoldSameBytes(source, path);
                if (inCaches) target = candidate;
            } else if (!contains(held, candidate)) {
                target = candidate;
            }
        }
        if (contains(inLibrary, target)) {
            scanFiles().removeItemAtPath(source);
            continue;
        }
        if (!inCaches && !copyIntoCachesAs(source, target)) {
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
    if (!onMainAndWait([&] { held = heldFileNames(); })) return;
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
    onMainAndWait([&] {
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
    onMainAndWait([&] {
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
        onMainAndWait([&] {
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
    onMainAndWait([this] {
        saveState();
        fnd::NotificationCenter::defaultCenter().post(kManagerScanningCompite);
        m_foundBooks.clear();
    });
}

} // namespace lumentra
