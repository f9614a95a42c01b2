// Books that arrive through downloads: the placeholder book of a new download, and what the library does as the
// download starts, progresses, finishes, fails or is dropped. All of it runs on the main thread.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/book/BookFiles.h"
#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "library/download/epubDownloadManager.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/StoreCatalog.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr const char* kDownloadNextIdKey = "downloadNextId";

fnd::NotificationCenter& center()
{
    return fnd::NotificationCenter::defaultCenter();
}

} // namespace

std::shared_ptr<EMBook> BooksManager::createBookWithURL(
    const std::string& url, const std::optional<std::string>& bookId, bool openWhenFinished)
{
    std::shared_ptr<EMBook> book;
    fnd::RunLoop::main().performAndWait([&] {
        std::string id;
        if (bookId) {
            id = *bookId;
        } else {
            const int64_t next = takeIdNumbers("download", kDownloadNextIdKey, 1);
            id = fnd::format("download%lld", static_cast<long long>(next));
            fnd::UserDefaults::standard().synchronize();
        }
        const fnd::URLRequest request(fnd::replaceAll(url, "epub://", "http://"));
        // The name is free of the library's files too, found books not yet added included.
        auto operation = epubDownloadManager::manager().downloadFile(
            request, id, weak_from_this(), [this](const std::string& name) { return holdsFileName(name); });
        book = EMBook::initWithDownload(operation);
        m_books.push_back(book);
        m_booksByFilenames[fileNameOf(*book)] = book;
        putFirstOnShelf(LibraryElement(book));
        center().post(kBookAdded);
        m_openWhenFinished = openWhenFinished;
        m_bookToOpen = book;
    });
    return book;
}

void BooksManager::addOpenedBook(const std::shared_ptr<EMBook>& book)
{
    if (!book || holdsFileName(fileNameOf(*book))) return;
    const int64_t next = takeIdNumbers("download", kDownloadNextIdKey, 1);
    fnd::UserDefaults::standard().synchronize();
    book->setBookId(fnd::format("download%lld", static_cast<long long>(next)));
    book->setReady(true);
    m_books.push_back(book);
    m_booksByFilenames[fileNameOf(*book)] = book;
    putFirstOnShelf(LibraryElement(book));
    center().post(kBookAdded);
}

std::shared_ptr<EMBook> BooksManager::bookOfDownload(const epubFileLoadOperation& operation) const
{
    auto entry = m_booksByFilenames.find(operation.localFileName());
    if (entry == m_booksByFilenames.end()) return nullptr;
    const std::shared_ptr<EMBook>& book = entry->second;
    return book->loadOperation().get() == &operation ? book : nullptr;
}

void BooksManager::fileLoadOperationDidStart(epubFileLoadOperation& operation)
{
    if (auto book = bookOfDownload(operation)) center().post(kBookInListUpdated, book.get());
}

void BooksManager::fileLoadOperationUpdated(epubFileLoadOperation& operation)
{
    if (auto book = bookOfDownload(operation)) center().post(kBookInListUpdated, book.get());
}

void BooksManager::fileLoadOperationDidFinish(epubFileLoadOperation& operation)
{
    const std::shared_ptr<EMBook> book = bookOfDownload(operation);
    const std::optional<size_t> index = book ? indexOfTopLevelBook(book) : std::nullopt;
    if (!index) {
        cleanupIfPossible();
        return;
    }
    // The folder made for the download's own name, which the book it brings does not keep.
    const std::string downloadFolder = EMBook::bookFolderForFilePath(operation.localFileName());
    const auto removeDownloadFolder = [&] {
        std::error_code ignored;
        if (book->bookFolder() != downloadFolder) std::filesystem::remove(downloadFolder, ignored);
    };
    int32_t format = BookFormatUnknown;
    try {
        book->checkForArchive([this](const std::string& name) { return holdsFileName(name); });
        // Only a book is shelved: a page of the server, an empty reply or an archive of anything else is not.
        format = bookFormatOfContent(book->filePath());
        if (format == BookFormatUnknown || (book->fileFormat() != BookFormatUnknown && book->fileFormat() != format))
            throw std::runtime_error("it is no EPUB or FB2 book, or not of the format its name gives");
    } catch (const std::exception& e) {
        fnd::logf(fnd::LogLevel::Error, "The download %s is no book: %s", operation.localFileName().c_str(), e.what());
        operation.eraseFile();
        if (fileNameOf(*book) != operation.localFileName()) {
            // Unpacked, the archive gone: the file taken from it goes too (its name had no folder).
            fnd::FileManager::defaultManager().removeItemAtPath(book->filePath());
            removeDownloadFolder();
        }
        fileLoadOperationDidFail(operation);
        return;
    }
    book->setLoadOperation(nullptr);
    removeDownloadFolder();

    // The finished book keeps the download's id and takes its place in every list.
    const std::string name = fileNameOf(*book);
    auto ready = EMBook::initWithFilePath(name);
    ready->setBookId(book->bookId());
    if (ready->fileFormat() == BookFormatUnknown) ready->setFileFormat(format);
    std::replace(m_books.begin(), m_books.end(), book, ready);
    m_booksByFilenames.erase(operation.localFileName());
    m_booksByFilenames[name] = ready;
    m_topLevelElements[*index] = LibraryElement(ready);
    if (m_bookToOpen.lock() == book) m_bookToOpen = ready;
    saveState();

    preOpenBook(ready);
    cleanupIfPossible();
}

void BooksManager::fileLoadOperationDidFail(epubFileLoadOperation& operation)
{
    const std::string name
        = StoreCatalog::shared()->nameOfItem(operation.itemId()).value_or(operation.remoteFileName());
    const std::string message
        = fnd::substituteFormat(fnd::localizedString("STRING_FAILED_TO_DOWNLOAD_BOOK_S"), { name });
    ui::AlertView::create(fnd::localizedString("STRING_ERROR"), message, weak_from_this(), std::string("Ok"), {})
        ->show();
    removeDownloadedBook(operation);
}

void BooksManager::fileLoadOperationWasDropped(epubFileLoadOperation& operation)
{
    removeDownloadedBook(operation);
}

void BooksManager::removeDownloadedBook(epubFileLoadOperation& operation)
{
    if (auto book = bookOfDownload(operation)) {
        m_booksByFilenames.erase(operation.localFileName());
        book->setBroken(true);
        book->setLoadOperation(nullptr);
        // Not ready: this aborts the download itself, whose file is gone already.
        deleteBook(book);
        center().post(kBookInListUpdated, book.get());
    }
    center().post(
        kBookDownloadFailed, nullptr, fnd::Value::dictionary({ { kBookDownloadFailedItemIdKey, operation.itemId() } }));
    center().post(kBooksListUpdated);
    cleanupIfPossible();
}

void BooksManager::cleanupIfPossible()
{
    // The download that is ending is still counted.
    if (epubDownloadManager::manager().activeDownloads().size() != 1) return;
    fnd::Thread::detachNewThread("library cleanup", [] {
        const std::string inbox = fnd::appendingPathComponent(SettingsManager::cacheFolder(), "Inbox");
        fnd::FileManager& files = fnd::FileManager::defaultManager();
        if (files.fileExistsAtPath(inbox)) files.removeItemAtPath(inbox);
    });
}

} // namespace lumentra
