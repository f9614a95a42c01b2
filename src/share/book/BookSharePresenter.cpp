/*
 * Holds the one process-wide presenter slot, which starts with the logging presenter and is never
 * left null.
 */
#include "share/book/BookSharePresenter.h"

#include "share/book/LoggingSharePresenter.h"

namespace lumentra {

namespace {

std::shared_ptr<BookSharePresenter>& installedPresenter()
{
    // Allocated once and never freed, so the slot outlives static destructors that may still ask
    // for it.
    static auto* slot = new std::shared_ptr<BookSharePresenter>(std::make_shared<LoggingSharePresenter>());
    return *slot;
}

} // namespace

std::shared_ptr<BookSharePresenter> BookSharePresenter::shared()
{
    return installedPresenter();
}

void BookSharePresenter::install(std::shared_ptr<BookSharePresenter> presenter)
{
    installedPresenter() = presenter ? std::move(presenter) : std::make_shared<LoggingSharePresenter>();
}

} // namespace lumentra
