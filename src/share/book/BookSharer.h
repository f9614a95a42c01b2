#pragma once
// Shares what the reader chose in a book: hands the element to the presenter, which shows the share sheet in the
// given view. Every sharer made uses the presenter installed then (BookSharePresenter::shared), unless given its
// own. Main thread only.
#include <memory>

#include "share/book/BookSharePresenter.h"
#include "share/core/SHRItem.h"

namespace lumentra {

class BookSharer {
public:
    BookSharer();

    void shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView);

    // The item the share sheet offers: of no type yet; a picture with the book's name as title, or a passage
    // with the book's cover, its name as title and the publisher's site as URL. A picture whose file cannot be
    // read gives an item without image, which the services refuse.
    static SHRItem SHRItemFromBookShareElement(const BookShareElement& element);
    // The publisher's web site root, ending in "/" (SHRPublisherSite).
    static std::string publisherSiteRoot();
    // The product page on that site that shared passages point to; not the configuration's appURL.
    static std::string productPageAddress();

    const std::shared_ptr<BookSharePresenter>& presenter() const { return m_presenter; }
    void setPresenter(std::shared_ptr<BookSharePresenter> presenter) { m_presenter = std::move(presenter); }

private:
    std::shared_ptr<BookSharePresenter> m_presenter;
};

} // namespace lumentra
