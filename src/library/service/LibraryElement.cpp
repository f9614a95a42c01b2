#include "library/service/LibraryElement.h"

#include "engine/book/EMBook.h"
#include "library/service/epubFolder.h"

namespace lumentra {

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
    return m_book ? m_book->data() : m_folder->data();
}

} // namespace lumentra
