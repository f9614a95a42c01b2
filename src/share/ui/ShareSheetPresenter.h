#pragma once
// The application's presenter of what the reader shares: without a connection to the internet an alert says so
// and nothing else happens; otherwise the element becomes an item and the share sheet offers it. Installed at
// launch (BookSharePresenter::install). Main thread.
#include "share/book/BookSharePresenter.h"

namespace lumentra {

class ShareSheetPresenter : public BookSharePresenter {
public:
    void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView) override;

    // Whether the internet can be reached now, as the platform's reachability tells.
    static bool connected();
};

} // namespace lumentra
