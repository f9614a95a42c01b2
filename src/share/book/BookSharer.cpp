/*
 * Passes chosen elements to the presenter taken at construction, and separately turns an element
 * into the item a share sheet can offer. A presenter installed later does not reach a sharer that
 * already exists.
 */
#include "share/book/BookSharer.h"

#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "share/book/BookShareElement.h"
#include "share/core/SHRConfiguration.h"

namespace lumentra {

BookSharer::BookSharer()
    : m_presenter(BookSharePresenter::shared())
{
}

void BookSharer::shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView)
{
    // A null element, or a presenter set to null, makes the call do nothing.
    if (element && m_presenter) m_presenter->presentElement(element, baseView);
}

std::string BookSharer::publisherSiteRoot()
{
    return SHRPublisherSite();
}

std::string BookSharer::productPageAddress()
{
    return publisherSiteRoot() + "app/#lumentra";
}

SHRItem BookSharer::SHRItemFromBookShareElement(const BookShareElement& element)
{
    SHRItem item;
    const auto& book = element.selectedBook();
    // The picture is tested first; an element with neither picture nor text gives an item left as
    // constructed.
    if (element.selectedImage()) {
        item.image = gfx::Image::contentsOfFile(element.selectedImage()->src());
        if (book) item.title = book->bookName();
    } else if (!element.selectedText().empty()) {
        if (book) {
            item.image = book->cover();
            item.title = book->bookName();
        }
        item.text = fnd::toUtf8(element.selectedText());
        item.URL = fnd::URL::withString(publisherSiteRoot());
    }
    return item;
}

} // namespace lumentra
