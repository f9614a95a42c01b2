/*
 * Writes one log line for each element presented, choosing the wording by whether the element
 * holds a picture, and ignores the view.
 */
#include "share/book/LoggingSharePresenter.h"

#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "share/book/BookShareElement.h"

namespace lumentra {

void LoggingSharePresenter::presentElement(const std::shared_ptr<BookShareElement>& element, ui::View&)
{
    // A missing book is logged as an empty name. The element must not be null; BookSharer checks
    // that before it calls.
    const std::string book = element->selectedBook() ? element->selectedBook()->bookName() : std::string();
    if (element->selectedImage())
        fnd::logf(fnd::LogLevel::Info, "Share the picture %s of \"%s\"", element->selectedImage()->src().c_str(),
            book.c_str());
    else
        fnd::logf(fnd::LogLevel::Info, "Share a passage of \"%s\": %s", book.c_str(),
            fnd::toUtf8(element->selectedText()).c_str());
}

} // namespace lumentra
