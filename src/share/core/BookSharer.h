#pragma once
// Shares what the reader chose in a book: hands the element to the presenter, which shows the share sheet in the
// given view. Every sharer made uses the process-wide presenter set last (a logging one at first), unless given
// its own. Main thread only.
#include <memory>

#include "share/core/BookSharePresenter.h"

namespace lumentra {

class BookSharer {
public:
    BookSharer();

    void shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView);

    const std::shared_ptr<BookSharePresenter>& presenter() const { return m_presenter; }
    void setPresenter(std::shared_ptr<BookSharePresenter> presenter) { m_presenter = std::move(presenter); }

    // The presenter of sharers made from now on; null puts the logging one back.
    static void setDefaultPresenter(std::shared_ptr<BookSharePresenter> presenter);
    static std::shared_ptr<BookSharePresenter> defaultPresenter();

private:
    std::shared_ptr<BookSharePresenter> m_presenter;
};

} // namespace lumentra
