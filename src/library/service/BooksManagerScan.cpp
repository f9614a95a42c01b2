// The scan for new book files in the documents and caches folders, the question about them, and the adding
// and pre-opening of the books the user accepts. The scan and the adding run on threads of their own and do the
// file work there; every look at or change of the library's lists is made on the main thread.
#include <algorithm>
#include <fstream>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "ui/AlertView.h"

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

bool isPlainFile(const std::string& path)
{
    bool isDirectory = false;
    return scanFiles().fileExistsAtPath(path, &isDirectory) && !isDirectory;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool haveSameBytes(const std::string& a, const std::string& b)
{
    auto first = scanFiles().attributesOfItemAtPath(a);
    auto second = scanFiles().attributesOfItemAtPath(b);
    if (!first || !second || first->isDirectory || second->isDirectory || first->size != second->size) return false;
    std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
    if (!one || !other) return false;
    constexpr std::streamsize kChunk = 1 << 16;
    std::vector<char> x(kChunk), y(kChunk);
    while (one && other) {
        one.read(x.data(), kChunk);
        other.read(y.data(), kChunk);
        if (one.gcount() != other.gcount() || !std::equal(x.begin(), x.begin() + one.gcount(), y.begin())) return false;
    }
    return one.eof() && other.eof();
}

// Copies a documents file into the caches folder under `name` so that the name only ever holds the whole
// file: the copy is made under a hidden name, which scans pass over, and renamed into place. A file already
// there stays. False when the file is not there afterwards.
bool copyIntoCaches(const std::string& source, const std::string& caches, const std::string& name)
{
    const std::string target = fnd::appendingPathComponent(caches, name);
    const std::string partial = fnd::appendingPathComponent(caches, "." + name + ".copying");
    if (scanFiles().fileExistsAtPath(partial)) scanFiles().removeItemAtPath(partial);
    if (scanFiles().copyItemAtPath(source, partial) && !scanFiles().moveItemAtPath(partial, target))
        scanFiles().removeItemAtPath(partial);
    return isPlainFile(target);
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
    fnd::Thread::detachNewThread("library scan", [self] { self->scanDocumentsFolder(); });
}

void BooksManager::scanDocumentsFolder()
{
    // One scan at a time: a second would take the first one's copies for other books.
    std::lock_guard scanning(m_scanMutex);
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
        if (!isPlainFile(source)) continue;

        std::string target;
        bool inCaches = false;
        for (int n = 0; target.empty(); ++n) {
            const std::string candidate = candidateName(name, n);
            const std::string path = fnd::appendingPathComponent(caches, candidate);
            if (scanFiles().fileExistsAtPath(path)) {
                inCaches = haveSameBytes(source, path);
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
        if (!isPlainFile(fnd::appendingPathComponent(caches, name))) continue;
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
    fnd::Thread::detachNewThread("library adding", [self] { self->addFindedBooks(); });
}

void BooksManager::addFindedBooks()
{
    // After a scan, and after another adding: a second answer finds the books added already.
    std::lock_guard adding(m_scanMutex);
    setScanning(true);
    std::vector<std::shared_ptr<EMBook>> found;
    fnd::RunLoop::main().performAndWait([&] { found = m_foundBooks; });

    for (const auto& book : found) {
        bool taken = false;
        fnd::RunLoop::main().performAndWait([&] {
            const std::string name = fileNameOf(*book);
            auto entry = m_booksByFilenames.find(name);
            if (entry == m_booksByFilenames.end() || entry->second != book || containsBook(book)) return;
            // The counter is stored with each book, so that an id is never given twice, even after a crash.
            fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
            const int64_t id = defaults.integerForKey(kItunesNextIdKey);
            defaults.setInteger(id + 1, kItunesNextIdKey);
            book->setBookId(fnd::format("itunes%lld", static_cast<long long>(id)));
            m_books.push_back(book);
            putFirstOnShelf(LibraryElement(book));
            fnd::NotificationCenter::defaultCenter().post(kBookAdded);
            taken = true;
        });
        if (taken) preOpenBook(book);
    }

    setScanning(false);
    fnd::RunLoop::main().performAndWait([this] {
        fnd::NotificationCenter::defaultCenter().post(kManagerScanningCompite);
        m_foundBooks.clear();
    });
}

} // namespace lumentra
