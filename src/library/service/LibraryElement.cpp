/*
 * Turns a shelf element into its library file record by asking whichever of the book or the folder
 * it holds.
 */
#include "library/service/LibraryElement.h"

#include "engine/book/EMBook.h"
#include "library/service/epubFolder.h"

namespace lumentra {

fnd::Value bookRecord(const EMBook& book)
{
    fnd::Value record = book.data();
    if (book.loadOperation()) record.set(kDownloadingRecordKey, fnd::Value::boolean(true));
    return record;
}

LibraryElement::LibraryElement(std::shared_ptr<EMBook> book)
    : m_book(std::move(book))
{
}

LibraryElement::LibraryElement(std::shared_ptr<epubFolder> folder)
    : m_folder(std::move(folder))
{
}

fnd::Value LibraryElement::data() const
{
    // Without a book the folder is dereferenced unchecked, so neither constructor may be given
    // null.
    return m_book ? bookRecord(*m_book) : m_folder->data();
}

} // namespace lumentra
