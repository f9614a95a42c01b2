/*
 * Picks the cache class by the book's format and only constructs it: the caller tests for null,
 * then calls load itself.
 */
#include "engine/fb2/BookCacheForFormat.h"

#include "engine/book/EMBook.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/fb2BookCache.h"

namespace lumentra {

std::shared_ptr<CommonBookCache> bookCacheForFormat(const std::shared_ptr<EMBook>& book)
{
    if (book->fileFormat() == BookFormatEPUB) return std::make_shared<epubBookCache>(book);
    if (book->fileFormat() == BookFormatFB2) return std::make_shared<fb2BookCache>(book);
    return nullptr;
}

} // namespace lumentra
