#pragma once
// The presenter the application uses until its share sheet exists: it writes what would be shared to the log.
#include "share/book/BookSharePresenter.h"

namespace lumentra {

class LoggingSharePresenter : public BookSharePresenter {
public:
    void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView) override;
};

} // namespace lumentra
