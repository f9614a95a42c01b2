/*
 * Forwards a chosen element to the presenter fetched at construction, and does nothing when either
 * is null.
 */
#include "share/core/BookSharer.h"

#include "share/core/BookShareElement.h"

namespace lumentra {

BookSharer::BookSharer()
    : m_presenter(BookSharePresenter::shared())
{
}

void BookSharer::shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView)
{
    if (element && m_presenter) m_presenter->presentElement(element, baseView);
}

} // namespace lumentra
