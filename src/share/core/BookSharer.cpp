#include "share/core/BookSharer.h"

#include "share/core/BookShareElement.h"
#include "share/core/LoggingSharePresenter.h"

namespace lumentra {

namespace {

std::shared_ptr<BookSharePresenter>& defaultSlot()
{
    static auto* slot = new std::shared_ptr<BookSharePresenter>(std::make_shared<LoggingSharePresenter>());
    return *slot;
}

} // namespace

BookSharer::BookSharer()
    : m_presenter(defaultPresenter())
{
}

void BookSharer::shareElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView)
{
    if (element && m_presenter) m_presenter->presentElement(element, baseView);
}

void BookSharer::setDefaultPresenter(std::shared_ptr<BookSharePresenter> presenter)
{
    defaultSlot() = presenter ? std::move(presenter) : std::make_shared<LoggingSharePresenter>();
}

std::shared_ptr<BookSharePresenter> BookSharer::defaultPresenter()
{
    return defaultSlot();
}

} // namespace lumentra
