#pragma once
// The library service: every book and folder of the library, their order on the shelf, and the library file
// ".Books.plist" in the caches folder that keeps that order between runs. It seeds the library from the
// bundle, finds, deletes, reorders and pre-opens books, scans the documents and caches folders for new book
// files at start-up, and announces each change by the notifications of LibraryNotifications.h.
//
// Threads: the lists (books, folders, top-level elements, the index by file name, the found books) belong to
// the main thread. They are read and changed there only; the scan and the adding of found books work on
// threads of their own (fnd::Thread) and hand every change, with its save, to the main thread, waiting
// for it. The operations below may be called from any thread: off the main thread they run there, the caller
// waiting (so the main run loop must be running). The list accessors are for the main thread only.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "library/download/FileLoadOperationDelegate.h"
#include "library/service/LibraryElement.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

namespace gfx {
class Image;
}

class BookOpener;
class EMBook;
class epubFolder;

class BooksManager : public ui::AlertViewDelegate,
                     public FileLoadOperationDelegate,
                     public std::enable_shared_from_this<BooksManager> {
    struct PrivateTag { };

public:
    // The process-wide library, made on first use and never freed.
    static BooksManager& manager();
    // The application's start-up of the library: makes it (`manager`) and starts the scan for new book files.
    // Call on the main thread once the bundle, the app home and the screen scale are settled; the question
    // about found books is shown through the alert center when the main run loop runs.
    static BooksManager& launch();
    // A library of its own over the current app home and bundle, made as `manager` makes the shared one:
    // reads the library file, or seeds it from the bundle's "Books.plist" on the first start, and merges newly
    // shipped books once per bundle version. A book whose download had not ended when an earlier run stopped
    // leaves the shelf, with what its download made, unless its file had arrived whole; the temporary files of
    // that run's saves and downloads go. Main thread.
    static std::shared_ptr<BooksManager> create();

    explicit BooksManager(PrivateTag);
    ~BooksManager() override;
    BooksManager(const BooksManager&) = delete;
    BooksManager& operator=(const BooksManager&) = delete;

    // The lists; main thread only.
    const std::vector<std::shared_ptr<EMBook>>& books() const { return m_books; }
    const std::vector<std::shared_ptr<epubFolder>>& folders() const { return m_folders; }
    const std::vector<LibraryElement>& topLevelElements() const { return m_topLevelElements; }
    // Every book of the library (and every book a scan found) under its file's name.
    const std::map<std::string, std::shared_ptr<EMBook>>& booksByFilenames() const { return m_booksByFilenames; }
    // Books found by the scan and not yet added.
    const std::vector<std::shared_ptr<EMBook>>& foundBooks() const { return m_foundBooks; }
    // The book's place on the shelf; none for a book in a folder or outside the library. Main thread only.
    std::optional<size_t> indexOfTopLevelBook(const std::shared_ptr<EMBook>& book) const;

    // The first book of the library, folders included, with that id; null when none.
    std::shared_ptr<EMBook> bookWithId(const std::string& bookId);
    // The first top-level book, in shelf order, with that id; books in folders are passed over.
    std::shared_ptr<EMBook> findBookById(const std::string& bookId);

    // Hands the book to the main catalog controller, when one is set, and records the opening in both
    // analytics clients.
    void openBook(const std::shared_ptr<EMBook>& book);
    // The operations that change the lists take their books and folders by value: a shelf may hand in an element
    // of the very list that changes.
    // Removes the book from the library and saves. A ready book's file and book folder are erased first,
    // once a pre-open or opening that is filling the folder has finished with it; a book still downloading has
    // its download aborted and its partial file removed. A folder keeps its books.
    void deleteBook(std::shared_ptr<EMBook> book);
    // Moves one top-level element to index `to` of the list without it, and saves. Either index outside the
    // list: nothing happens.
    void moveTopLevelElementFrom(size_t from, size_t to);
    // Exchanges two top-level elements, each found by identity wherever it stands now, and saves. Either one no
    // longer on the shelf (or both the same): nothing happens and false is answered.
    bool exchangeTopLevelElements(LibraryElement first, LibraryElement second);
    // Writes the library file atomically; a failed write is logged and leaves the previous file whole.
    void saveState();
    // Drops every book's cached cover images.
    void purgeCache();
    // Unpacks or converts the book into its book folder on the calling thread, then, on the main thread,
    // marks it ready, saves and posts "kSingleBookUpdate" (only while the book is top-level), and opens it
    // when it is the book to open. A failure to read the book is logged; the book is still marked ready. A
    // book deleted meanwhile stops the pre-open: nothing is posted and nothing it made stays on disk.
    void preOpenBook(const std::shared_ptr<EMBook>& book);
    // Starts the scan for new book files on a thread of its own.
    void rescanDocumentsFolder();

    // Downloads (BooksManagerDownloads.cpp). A link ("epub://" read as "http://"), a store item's link or a file
    // URL handed over by another application becomes the first book on the shelf, not ready, saved, and
    // announced by "bookAdded" before this returns; its download is queued. Without an id the book takes
    // "download%d" from the user default "downloadNextId". The book is the one to open once it is ready when
    // `openWhenFinished`. Runs on the main thread (the caller waits when elsewhere).
    std::shared_ptr<EMBook> createBookWithURL(
        const std::string& url, const std::optional<std::string>& bookId = std::nullopt, bool openWhenFinished = false);

    // A book the user opened from its file, which lies in the caches folder: unless the library holds a file of
    // that name already, it joins the shelf first, ready, with a "download%d" id as a handed-over file takes,
    // saved and announced by "bookAdded". So the start-up scan does not offer it back. Main thread.
    void addOpenedBook(const std::shared_ptr<EMBook>& book);

    // How a download goes; main thread. A finished file becomes a ready book under the download's id, in the
    // placeholder's place, and is pre-opened; a failure is reported in an alert and the book leaves the library.
    void fileLoadOperationDidStart(epubFileLoadOperation& operation) override;
    void fileLoadOperationUpdated(epubFileLoadOperation& operation) override;
    void fileLoadOperationDidFinish(epubFileLoadOperation& operation) override;
    void fileLoadOperationDidFail(epubFileLoadOperation& operation) override;
    // As a failure, without the alert.
    void fileLoadOperationWasDropped(epubFileLoadOperation& operation) override;

    // Folders. Creating one takes the two books from the shelf, puts the folder first and saves; a name
    // already used fails with the error ("epubBooksManager", 0, "STRING_FOLDER_ALREADY_EXISTS") and changes
    // nothing. Moving a book into or out of a folder does not save. A folder emptied leaves the library.
    std::shared_ptr<epubFolder> createFolderWithName(
        const std::string& name, std::shared_ptr<EMBook> book1, std::shared_ptr<EMBook> book2, fnd::Error* error);
    void moveBook(std::shared_ptr<EMBook> book, std::shared_ptr<epubFolder> folder);
    // A book the folder does not hold changes nothing.
    void removeBook(std::shared_ptr<EMBook> book, std::shared_ptr<epubFolder> folder);
    // The placeholder cover: "book_cover.png" in the stretched frame "book_border.png", at the screen scale;
    // drawn on the first call and kept. Null when the bundle lacks the images. Any thread.
    std::shared_ptr<const gfx::Image> placeholderCover();

    // True while a scan or the adding of found books runs.
    bool scanning() const { return m_scanning.load(); }
    // Called on the main thread with the new value each time `scanning` changes.
    fnd::ObserverToken addScanningObserver(std::function<void(bool)> callback);
    void removeScanningObserver(fnd::ObserverToken token);
    bool openWhenFinished() const { return m_openWhenFinished.load(); }
    void setOpenWhenFinished(bool open) { m_openWhenFinished.store(open); }
    // The book to open once pre-opened; not kept alive. Main thread.
    std::shared_ptr<EMBook> bookToOpen() const { return m_bookToOpen.lock(); }
    void setBookToOpen(const std::shared_ptr<EMBook>& book) { m_bookToOpen = book; }
    // Not kept alive. Main thread.
    std::shared_ptr<BookOpener> mainCatalogController() const { return m_mainCatalogController.lock(); }
    void setMainCatalogController(std::weak_ptr<BookOpener> controller)
    {
        m_mainCatalogController = std::move(controller);
    }
    const std::string& booksPlistPath() const { return m_booksPlistPath; }

    // The answer to the question about found books.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    static constexpr int kFoundBooksAlertTag = 103;

private:
    // Runs `work` on the main thread (at once when called there) and waits for it to have run. A stop of the
    // calling thread's work, as the program ends, takes back work still waiting: false then, and it never runs.
    static bool onMainAndWait(const std::function<void()>& work);

    void start();
    void load();
    // Gives the book files of `records` and of the caches folder the folders of their own that once were shared
    // (BooksManagerFolders.cpp); before the records are made.
    void giveBooksFoldersOfTheirOwn(const fnd::Array& records);
    void safeCopyBooksFromBundle();
    void copyBooksFromBundle();

    void scanDocumentsFolder();
    void scanDocumentsFolderOlds();
    void scanCachesFolder();
    void addFindedBooks();
    // As the public preOpenBook; the adding of found books saves once for all of them.
    enum class Save : bool { No, Yes };
    void preOpenBook(const std::shared_ptr<EMBook>& book, Save save);
    bool offerFoundBook(const std::shared_ptr<EMBook>& book);
    void showFoundBooksQuestion();
    void setScanning(bool scanning);

    // Reserves `count` numbers for ids "PREFIXn" and answers the first: the counter stored under `counterKey`,
    // or past the highest such id of the library when that is higher; the counter is stored past the last
    // number taken. Main thread.
    int64_t takeIdNumbers(const std::string& prefix, const std::string& counterKey, int64_t count);
    // Puts a new element first on the shelf and saves. Main thread.
    void putFirstOnShelf(LibraryElement element);
    // The book's key in `booksByFilenames`: its file's name.
    static std::string fileNameOf(const EMBook& book);
    // Main thread: the names of the files the library holds (found books included).
    std::vector<std::string> heldFileNames() const;
    bool holdsFileName(const std::string& name) const;
    bool containsBook(const std::shared_ptr<EMBook>& book) const;
    bool wasDeleted(const std::shared_ptr<EMBook>& book) const;

    // The placeholder book of a download; null when the library no longer holds it. Main thread.
    std::shared_ptr<EMBook> bookOfDownload(const epubFileLoadOperation& operation) const;
    // A download that will not bring its book: the book leaves the library and the screens hear of it.
    void removeDownloadedBook(epubFileLoadOperation& operation);
    // After the last download, removes the "Inbox" that handed-over files leave in the caches folder.
    void cleanupIfPossible();

    std::map<std::string, std::shared_ptr<EMBook>> m_booksByFilenames;
    std::vector<std::shared_ptr<EMBook>> m_books;
    std::vector<std::shared_ptr<epubFolder>> m_folders;
    std::vector<LibraryElement> m_topLevelElements;
    std::weak_ptr<BookOpener> m_mainCatalogController;
    std::atomic<bool> m_scanning { false };
    std::atomic<bool> m_openWhenFinished { false };
    std::weak_ptr<EMBook> m_bookToOpen;
    std::string m_booksPlistPath;
    std::mutex m_coverMutex;
    std::shared_ptr<const gfx::Image> m_cachedCover;
    std::vector<std::shared_ptr<EMBook>> m_foundBooks;
    // Scans and addings of found books, one at a time in the order asked: a second scan would take the first
    // one's copies for other books.
    fnd::OperationQueue m_scanQueue { "library scan", 1 };
    // Books deleted in this run, so that a pre-open that outlives the deletion takes away what it made.
    std::vector<std::weak_ptr<EMBook>> m_deletedBooks;

    fnd::NotificationCenter m_scanningObservers;
    fnd::ScopedObserver m_willTerminateObserver;
    fnd::ScopedObserver m_willResignActiveObserver;
};

} // namespace lumentra
