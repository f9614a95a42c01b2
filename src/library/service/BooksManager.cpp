// The library's lists and file: start-up, loading, saving, lookups, deletion, reordering and pre-opening.
#include "library/service/BooksManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/book/BookFiles.h"
#include "engine/book/EMBook.h"
#include "engine/epub/BookFolderLock.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/fb2/BookCacheForFormat.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UnreadableFile.h"
#include "foundation/UserDefaults.h"
#include "library/download/epubDownloadManager.h"
#include "library/service/BookOpener.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/epubFolder.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/tally/TallySession.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra {

namespace {

constexpr const char* kLibraryFileName = ".Books.plist";
// The library file: up to the default 64 MiB, expanding to at most 1,000,000 values (~75 MB). A book's record
// holds about a dozen, so 10,000 books come to some 150,000.
constexpr fnd::PropertyListLimits kLibraryFileLimits { .bytes = fnd::kPropertyListFileCap, .values = 1'000'000 };
constexpr const char* kBundleVersionKey = "kCFBundleVersionKey";
constexpr const char* kOpenedBookEvent = "Открыта книга";
constexpr const char* kScanningChange = "scanning";
// A record's texts are names, ids and paths: longer ones are damage, cut at load so that no screen lays out or
// keeps megabytes of them.
constexpr size_t kMaxRecordText = 4096;
// The longest file name the file system takes; a record naming a longer one names no file.
constexpr size_t kMaxFileName = 255;

fnd::FileManager& files()
{
    return fnd::FileManager::defaultManager();
}

// The defaults key of the bundle merge: the bundle's version under its literal key, formatted as the platform
// formats an object, so that a bundle without one gives "(null)-bundle".
std::string mergeFlagKey()
{
    fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey(kBundleVersionKey);
    std::string text = version.isNull() ? "(null)" : (version.isString() ? version.asString() : version.description());
    return text + "-bundle";
}

bool isTextOrAbsent(const fnd::Value& record, const char* key)
{
    const fnd::Value* value = record.find(key);
    return !value || value->isString();
}

bool isFlagOrAbsent(const fnd::Value& record, const char* key)
{
    const fnd::Value* value = record.find(key);
    return !value || value->isBool() || value->isNumber();
}

// A Book record the library can take: texts where texts belong, a flag for "broken", and a file name that is
// one plain name inside the caches folder.
bool isWellShapedBookRecord(const fnd::Value& record)
{
    if (!record.isDictionary()) return false;
    for (const char* key : { "id", "name", "filename", "format", "cover_path", "author" })
        if (!isTextOrAbsent(record, key)) return false;
    return isFlagOrAbsent(record, "broken") && fnd::isSinglePathComponent(record.get("filename").asString());
}

// The first `limit` bytes of `text`, not ending inside a character.
std::string cutText(const std::string& text, size_t limit)
{
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A well-shaped Book record with its texts cut to kMaxRecordText; nullopt when its file name is longer than
// any file's.
std::optional<fnd::Value> cappedBookRecord(const fnd::Value& record)
{
    if (record.get("filename").asString().size() > kMaxFileName) return std::nullopt;
    fnd::Value capped = record.deepCopy();
    for (const char* key : { "id", "name", "format", "cover_path", "author" })
        if (const fnd::Value* text = record.find(key); text && text->asString().size() > kMaxRecordText)
            capped.set(key, fnd::Value(cutText(text->asString(), kMaxRecordText)));
    return capped;
}

bool isWellShapedFolderRecord(const fnd::Value& record)
{
    const fnd::Value* name = record.find("folderName");
    const fnd::Value* books = record.find("books");
    return name && name->isString() && books && books->isArray();
}

// The format a Book record's book will have, as EMBook reads it.
int32_t recordFormat(const fnd::Value& record)
{
    int32_t format = EMBook::fileFormatForString(record.get("format").asString());
    if (format != BookFormatUnknown) return format;
    return EMBook::fileFormatForString(fnd::pathExtension(record.get("filename").asString()));
}

// Whether a Book record marked as downloading stands for a book: its download wrote under a name of its own and gave
// the file the record's name only once whole, so a file of the record's format there is the book, arrived while the
// process ended. Otherwise the download was cut short: what it made goes with the record. Before the record's book
// is made (which makes its book folder).
bool downloadArrived(const fnd::Value& record)
{
    const std::string path
        = fnd::appendingPathComponent(SettingsManager::cacheFolder(), record.get("filename").asString());
    if (bookFormatOfContent(path) == recordFormat(record) && recordFormat(record) != BookFormatUnknown) return true;
    fnd::logf(fnd::LogLevel::Info, "Dropped the record of %s, whose download did not end", path.c_str());
    struct stat entry { };
    if (::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) files().removeItemAtPath(path);
    // Only the empty folder the download's book was given.
    std::error_code ignored;
    std::filesystem::remove(EMBook::bookFolderForFilePath(path), ignored);
    return false;
}

void logSkipped(const fnd::Value& record)
{
    fnd::logf(fnd::LogLevel::Error, "Skipped a malformed record of the library file: %s",
        cutText(record.description(), 512).c_str());
}

// The temporary files of saves and the partial files of downloads that a killed process left, in the folders where
// the library, the marks, the settings and the preferences are saved and the books downloaded.
void removeLeftoverSaves()
{
    const std::string caches = SettingsManager::cacheFolder();
    fnd::removeLeftoverTemporaryFiles(caches);
    epubFileLoadOperation::removeLeftoverPartialFiles(caches);
    fnd::removeLeftoverTemporaryFiles(fnd::AppHome::preferencesPath());
    for (const std::string& name : files().contentsOfDirectoryAtPath(caches)) {
        const std::string path = fnd::appendingPathComponent(caches, name);
        bool isDirectory = false;
        if (name.starts_with(".") && files().fileExistsAtPath(path, &isDirectory) && isDirectory)
            fnd::removeLeftoverTemporaryFiles(path);
    }
}

// The number in an id "PREFIXn"; none for another id.
std::optional<int64_t> idNumber(const std::string& id, const std::string& prefix)
{
    if (!id.starts_with(prefix) || id.size() == prefix.size() || id.size() > prefix.size() + 18) return std::nullopt;
    int64_t n = 0;
    for (char c : std::string_view(id).substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string bundleBooksPlist()
{
    return fnd::Bundle::main().pathForResource("Books", "plist");
}

} // namespace

BooksManager& BooksManager::manager()
{
    static auto* shared = new std::shared_ptr<BooksManager>(create());
    return **shared;
}

BooksManager& BooksManager::launch()
{
    BooksManager& library = manager();
    library.rescanDocumentsFolder();
    return library;
}

std::shared_ptr<BooksManager> BooksManager::create()
{
    auto library = std::make_shared<BooksManager>(PrivateTag {});
    library->start();
    return library;
}

BooksManager::BooksManager(PrivateTag) { }

BooksManager::~BooksManager() = default;

void BooksManager::start()
{
    m_booksPlistPath = fnd::appendingPathComponent(SettingsManager::cacheFolder(), kLibraryFileName);
    removeLeftoverSaves();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    if (files().fileExistsAtPath(m_booksPlistPath)) {
        load();
        const std::string flag = mergeFlagKey();
        if (defaults.objectForKey(flag).isNull()) {
            safeCopyBooksFromBundle();
            defaults.setBool(true, flag);
        }
    } else {
        // The merge flag stays unset: the next start merges once, finds every seed book and copies nothing.
        const std::string seed = bundleBooksPlist();
        if (!seed.empty()) files().copyItemAtPath(seed, m_booksPlistPath);
        load();
        copyBooksFromBundle();
    }
    m_foundBooks.reserve(50);

    std::weak_ptr<BooksManager> weak = weak_from_this();
    auto save = [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->saveState();
    };
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    m_willTerminateObserver
        = fnd::ScopedObserver(center, center.addObserver(ui::UIApplicationWillTerminateNotification, save));
    m_willResignActiveObserver
        = fnd::ScopedObserver(center, center.addObserver(ui::UIApplicationWillResignActiveNotification, save));
}

void BooksManager::load()
{
    std::optional<fnd::Value> list = fnd::readPropertyListFile(m_booksPlistPath, nullptr, kLibraryFileLimits);
    // An unreadable library is kept aside, never saved over; the books files stay and the scan offers them.
    if (!list || !list->isArray()) fnd::setAsideUnreadableFile(m_booksPlistPath);
    const fnd::Array records = list && list->isArray() ? list->asArray() : fnd::Array();
    giveBooksFoldersOfTheirOwn(records);

    m_books.clear();
    m_topLevelElements.clear();
    m_folders.clear();
    m_books.reserve(records.size());
    m_topLevelElements.reserve(records.size());
    for (const fnd::Value& record : records) {
        if (!record.isDictionary() || !isFlagOrAbsent(record, "folder")) {
            logSkipped(record);
            continue;
        }
        if (record.get("folder").asBool()) {
            if (!isWellShapedFolderRecord(record)) {
                logSkipped(record);
                continue;
            }
            std::vector<std::shared_ptr<EMBook>> books;
            for (const fnd::Value& bookRecord : record.get("books").asArray()) {
                std::optional<fnd::Value> capped
                    = isWellShapedBookRecord(bookRecord) ? cappedBookRecord(bookRecord) : std::nullopt;
                if (!capped) {
                    logSkipped(bookRecord);
                    continue;
                }
                if (capped->get(kDownloadingRecordKey).asBool() && !downloadArrived(*capped)) continue;
                // A folder keeps its books whatever their format.
                auto book = EMBook::initWithDictionary(*capped);
                m_books.push_back(book);
                books.push_back(std::move(book));
            }
            auto folder = std::make_shared<epubFolder>(record.get("folderName").asString(), std::move(books));
            m_folders.push_back(folder);
            m_topLevelElements.emplace_back(std::move(folder));
            continue;
        }
        std::optional<fnd::Value> capped = isWellShapedBookRecord(record) ? cappedBookRecord(record) : std::nullopt;
        if (!capped) {
            logSkipped(record);
            continue;
        }
        if (capped->get(kDownloadingRecordKey).asBool() && !downloadArrived(*capped)) continue;
        // A file the reader cannot open leaves the shelf; the next save drops its record, the file stays.
        if (recordFormat(*capped) == BookFormatUnknown) continue;
        auto book = EMBook::initWithDictionary(*capped);
        m_books.push_back(book);
        m_topLevelElements.emplace_back(std::move(book));
    }

    m_booksByFilenames.clear();
    for (const auto& book : m_books) m_booksByFilenames[fileNameOf(*book)] = book;
}

void BooksManager::safeCopyBooksFromBundle()
{
    std::optional<fnd::Value> seed = fnd::readPropertyListFile(bundleBooksPlist());
    if (!seed || !seed->isArray()) return;
    const std::string caches = SettingsManager::cacheFolder();
    for (const fnd::Value& record : seed->asArray()) {
        if (!record.isDictionary() || bookWithId(record.get("id").asString())) continue;
        const std::string name = record.get("filename").asString();
        if (!fnd::isSinglePathComponent(name)) continue;
        const std::string source = fnd::Bundle::main().pathForResource(name, "");
        const std::string target = fnd::appendingPathComponent(caches, name);
        // The next scan of the caches folder offers the copied file as a new book.
        if (!source.empty() && !files().fileExistsAtPath(target)) files().copyItemAtPath(source, target);
    }
}

void BooksManager::copyBooksFromBundle()
{
    // The platform's exclusion from backups has no counterpart here.
    for (const auto& book : m_books) {
        const std::string source = fnd::Bundle::main().pathForResource(fileNameOf(*book), "");
        if (!source.empty()) files().copyItemAtPath(source, book->filePath());
    }
}

std::string BooksManager::fileNameOf(const EMBook& book)
{
    return fnd::lastPathComponent(book.filePath());
}

std::optional<size_t> BooksManager::indexOfTopLevelBook(const std::shared_ptr<EMBook>& book) const
{
    for (size_t i = 0; i < m_topLevelElements.size(); ++i)
        if (m_topLevelElements[i].book() == book) return i;
    return std::nullopt;
}

bool BooksManager::containsBook(const std::shared_ptr<EMBook>& book) const
{
    return std::find(m_books.begin(), m_books.end(), book) != m_books.end();
}

bool BooksManager::wasDeleted(const std::shared_ptr<EMBook>& book) const
{
    return std::any_of(m_deletedBooks.begin(), m_deletedBooks.end(),
        [&book](const std::weak_ptr<EMBook>& deleted) { return deleted.lock() == book; });
}

std::vector<std::string> BooksManager::heldFileNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, book] : m_booksByFilenames) {
        names.push_back(name);
        names.push_back(fileNameOf(*book));
    }
    return names;
}

bool BooksManager::holdsFileName(const std::string& name) const
{
    if (m_booksByFilenames.count(name)) return true;
    return std::any_of(m_booksByFilenames.begin(), m_booksByFilenames.end(),
        [&name](const auto& entry) { return fileNameOf(*entry.second) == name; });
}

int64_t BooksManager::takeIdNumbers(const std::string& prefix, const std::string& counterKey, int64_t count)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    int64_t next = std::max<int64_t>(0, defaults.integerForKey(counterKey));
    // The counter may have been lost with an unreadable preferences file: the library's ids still stand.
    for (const auto& book : m_books)
        if (std::optional<int64_t> n = idNumber(book->bookId(), prefix)) next = std::max(next, *n + 1);
    defaults.setInteger(next + count, counterKey);
    return next;
}

std::shared_ptr<EMBook> BooksManager::bookWithId(const std::string& bookId)
{
    std::shared_ptr<EMBook> found;
    onMainAndWait([&] {
        for (const auto& book : m_books)
            if (book->bookId() == bookId) {
                found = book;
                return;
            }
    });
    return found;
}

std::shared_ptr<EMBook> BooksManager::findBookById(const std::string& bookId)
{
    std::shared_ptr<EMBook> found;
    onMainAndWait([&] {
        for (const LibraryElement& element : m_topLevelElements)
            if (element.isBook() && element.book()->bookId() == bookId) {
                found = element.book();
                return;
            }
    });
    return found;
}

void BooksManager::openBook(const std::shared_ptr<EMBook>& book)
{
    if (!book) return;
    onMainAndWait([&] {
        if (auto controller = m_mainCatalogController.lock()) controller->openBook(book);
    });
    const AnalyticsAttributes attributes { { "Название", book->bookName() }, { "Автор", book->authorName() } };
    BeaconAnalytics::logEvent(kOpenedBookEvent, attributes);
    TallySession::sharedTallySession().tagEvent(kOpenedBookEvent, attributes);
}

void BooksManager::deleteBook(std::shared_ptr<EMBook> book)
{
    if (!book) return;
    onMainAndWait([&] {
        if (book->ready()) {
            // A pre-open or an opening that is filling the folder finishes first; then everything goes.
            BookFolderLock hold(book->bookFolder());
            book->eraseBook();
        } else {
            epubDownloadManager::manager().cancellDownloadingFileForBook(*book);
            // The folder made for the book, which the download has not filled.
            std::error_code ignored;
            std::filesystem::remove(book->bookFolder(), ignored);
        }
        std::erase(m_books, book);
        auto entry = m_booksByFilenames.find(fileNameOf(*book));
        if (entry != m_booksByFilenames.end() && entry->second == book) m_booksByFilenames.erase(entry);
        std::erase(m_topLevelElements, LibraryElement(book));
        std::erase_if(m_deletedBooks, [](const std::weak_ptr<EMBook>& deleted) { return deleted.expired(); });
        m_deletedBooks.push_back(book);
        saveState();
    });
}

void BooksManager::moveTopLevelElementFrom(size_t from, size_t to)
{
    onMainAndWait([&] {
        const size_t count = m_topLevelElements.size();
        if (from >= count || to >= count) {
            fnd::logf(
                fnd::LogLevel::Error, "A shelf move from %zu to %zu lies outside its %zu elements", from, to, count);
            return;
        }
        LibraryElement element = m_topLevelElements[from];
        m_topLevelElements.erase(m_topLevelElements.begin() + static_cast<std::ptrdiff_t>(from));
        m_topLevelElements.insert(m_topLevelElements.begin() + static_cast<std::ptrdiff_t>(to), std::move(element));
        saveState();
    });
}

bool BooksManager::exchangeTopLevelElements(LibraryElement first, LibraryElement second)
{
    bool exchanged = false;
    onMainAndWait([&] {
        auto a = std::find(m_topLevelElements.begin(), m_topLevelElements.end(), first);
        auto b = std::find(m_topLevelElements.begin(), m_topLevelElements.end(), second);
        if (a == m_topLevelElements.end() || b == m_topLevelElements.end() || a == b) {
            fnd::log(fnd::LogLevel::Warning, "A shelf exchange names an element no longer on the shelf");
            return;
        }
        std::iter_swap(a, b);
        saveState();
        exchanged = true;
    });
    return exchanged;
}

void BooksManager::putFirstOnShelf(LibraryElement element)
{
    m_topLevelElements.insert(m_topLevelElements.begin(), std::move(element));
    saveState();
}

void BooksManager::saveState()
{
    onMainAndWait([this] {
        fnd::Value records = fnd::Value::array();
        for (const LibraryElement& element : m_topLevelElements) records.append(element.data());
        if (!fnd::writePropertyListFile(m_booksPlistPath, records, fnd::PropertyListFormat::XML))
            fnd::logf(fnd::LogLevel::Error, "Could not save the library file %s; the previous one stays",
                m_booksPlistPath.c_str());
    });
}

void BooksManager::purgeCache()
{
    onMainAndWait([this] {
        for (const auto& book : m_books) book->purgeCache();
    });
}

void BooksManager::preOpenBook(const std::shared_ptr<EMBook>& book)
{
    preOpenBook(book, Save::Yes);
}

void BooksManager::preOpenBook(const std::shared_ptr<EMBook>& book, Save save)
{
    if (!book) return;
    try {
        if (std::shared_ptr<CommonBookCache> cache = bookCacheForFormat(book)) cache->load();
    } catch (const std::exception& e) {
        fnd::logf(fnd::LogLevel::Error, "Pre-opening %s failed: %s", book->filePath().c_str(), e.what());
    }

    bool stillInLibrary = false;
    onMainAndWait([&] {
        if (!containsBook(book)) {
            // Deleted meanwhile: a load that started after the deletion may have made the folder again.
            if (wasDeleted(book) && !holdsFileName(fileNameOf(*book))) {
                BookFolderLock hold(book->bookFolder());
                book->eraseBook();
            }
            return;
        }
        stillInLibrary = true;
        book->setReady(true);
        if (save == Save::Yes) saveState();
        if (std::optional<size_t> index = indexOfTopLevelBook(book)) {
            fnd::Value indexes = fnd::Value::array({ fnd::Value::integer(static_cast<int64_t>(*index)) });
            fnd::NotificationCenter::defaultCenter().post(
                kSingleBookUpdate, nullptr, fnd::Value::dictionary({ { kSingleBookUpdateIndexesKey, indexes } }));
        }
    });
    if (!stillInLibrary) return;

    bool open = false;
    onMainAndWait([&] { open = m_openWhenFinished.load() && m_bookToOpen.lock() == book; });
    if (open) {
        openBook(book);
        m_openWhenFinished = false;
    }
}

bool BooksManager::onMainAndWait(const std::function<void()>& work)
{
    return fnd::RunLoop::main().performAndWait(work, fnd::Thread::currentStopToken());
}

fnd::ObserverToken BooksManager::addScanningObserver(std::function<void(bool)> callback)
{
    return m_scanningObservers.addObserver(
        kScanningChange, [callback = std::move(callback)](const fnd::Notification& change) {
            callback(change.userInfo.get("new").asBool());
        });
}

void BooksManager::removeScanningObserver(fnd::ObserverToken token)
{
    m_scanningObservers.removeObserver(token);
}

void BooksManager::setScanning(bool scanning)
{
    m_scanning = scanning;
    std::weak_ptr<BooksManager> weak = weak_from_this();
    auto tell = [weak, scanning] {
        if (auto self = weak.lock())
            self->m_scanningObservers.post(
                kScanningChange, self.get(), fnd::Value::dictionary({ { "new", fnd::Value::boolean(scanning) } }));
    };
    fnd::RunLoop::main().performOrRun(tell);
}

} // namespace lumentra
