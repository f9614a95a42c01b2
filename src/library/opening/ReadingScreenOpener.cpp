/*
 * Carries a shelf's book from tap to reading screen and back, with the shelf's `opening` flag as
 * the gate between the steps. An opening sets the flag, loads a cache and pushes the screen; the
 * flag then stays set until closeBookOnShelf, or failOpeningOnShelf after a failure, clears it.
 * The book holds its cache only while an opening is under way or has succeeded.
 */
#include "library/opening/ReadingScreenOpener.h"

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/fb2/BookCacheForFormat.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "ui/presentation/AlertView.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra {

std::shared_ptr<EMBookViewController> openReadingScreen(const std::shared_ptr<EMBook>& book)
{
    std::shared_ptr<CommonBookCache> cache = bookCacheForFormat(book);
    // No cache reads another format: as a book that cannot be read.
    if (!cache) return nullptr;
    try {
        // Attached before the load, so every exit below except the successful return has to detach
        // it again.
        book->setBookCache(cache);
        cache->load();
        fnd::NotificationCenter::defaultCenter().post(kBookInListUpdated, book.get());
        if (std::shared_ptr<EMBookViewController> reader = EMBookViewController::initWithCache(cache)) return reader;
    } catch (const InvalidBookException&) {
    } catch (...) {
        book->setBookCache(nullptr);
        throw;
    }
    // Reached in two ways: the book proved invalid, or the cache loaded but no screen could be
    // made.
    book->setBookCache(nullptr);
    return nullptr;
}

void openBookFromShelf(const std::shared_ptr<EMBook>& book, ui::ViewController& shelf,
    const std::weak_ptr<EMBookViewDelegateOwner>& owner, BooksManager& library, bool& opening,
    std::weak_ptr<EMBookViewController>& reader, const std::function<void()>& fail)
{
    if (opening || !book) return;
    opening = true;
    library.purgeCache();
    try {
        std::shared_ptr<EMBookViewController> screen = openReadingScreen(book);
        // Runs inside the try, so an error thrown by `fail` also clears `opening` before it goes
        // on.
        if (!screen) return fail();
        reader = screen;
        screen->setOwner(owner);
        if (auto* navigation = shelf.navigationController()) navigation->pushViewController(screen, true);
    } catch (...) {
        // Not handled here; the book keeps no half-loaded cache and the shelf opens books again.
        book->setBookCache(nullptr);
        opening = false;
        throw;
    }
}

void failOpeningOnShelf(const std::shared_ptr<EMBook>& book, bool& opening)
{
    opening = false;
    // A book that failed to load keeps no half-loaded cache.
    book->setBookCache(nullptr);
    ui::AlertView::create(fnd::localizedString("STRING_ERROR"), fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"), {},
        std::string("Ok"), {})
        ->show();
    book->setBroken(true);
}

void closeBookOnShelf(bool& opening, std::weak_ptr<EMBookViewController>& reader)
{
    // Drops only the shelf's weak reference; taking the screen off the navigation is not done
    // here.
    reader.reset();
    opening = false;
    SettingsManager::manager().rememberBook(std::nullopt);
}

} // namespace lumentra
