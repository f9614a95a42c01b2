#pragma once
// Shares what the reader chose in a book: hands the element to the presenter, which shows the share sheet in the
// given view. Every sharer made uses the presenter installed then (BookSharePresenter::shared), unless given its
// own. Main thread only.
#include <memory>

#include "share/core/BookSharePresenter.h"

namespace lumentra {

class BookSharer {
public:
    BookSharer();

    void shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView);

    const std::shared_ptr<BookSharePresenter>& presenter() const { return m_presenter; }
    void setPresenter(std::shared_ptr<BookSharePresenter> presenter) { m_presenter = std::move(presenter); }

private:
    std::shared_ptr<BookSharePresenter> m_presenter;
};

} // namespace lumentra
