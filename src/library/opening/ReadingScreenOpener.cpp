#include "library/opening/ReadingScreenOpener.h"

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/NotificationCenter.h"
#include "library/service/LibraryNotifications.h"
#include "reader/screen/EMBookViewController.h"

namespace lumentra {

std::shared_ptr<EMBookViewController> openReadingScreen(const std::shared_ptr<EMBook>& book)
{
    std::shared_ptr<CommonBookCache> cache;
    if (book->fileFormat() == BookFormatEPUB)
        cache = std::make_shared<epubBookCache>(book);
    else if (book->fileFormat() == BookFormatFB2)
        cache = std::make_shared<fb2BookCache>(book);
    // No cache reads another format: as a book that cannot be read.
    if (!cache) return nullptr;
    try {
        book->setBookCache(cache);
        cache->load();
        fnd::NotificationCenter::defaultCenter().post(kBookInListUpdated, book.get());
        if (std::shared_ptr<EMBookViewController> reader = EMBookViewController::initWithCache(cache)) return reader;
    } catch (const InvalidBookException&) {
    } catch (...) {
        book->setBookCache(nullptr);
        throw;
    }
    book->setBookCache(nullptr);
    return nullptr;
}

} // namespace lumentra
