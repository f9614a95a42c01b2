#pragma once
// The book pick that the feedback form starts on the grid shelf, shared with the list so that it lasts whichever
// shelf the user goes to: while it is on, a tap on a book on either shelf hands the book to the form instead of
// opening it, and both shelves show a bar that says so with a Cancel button. Cancel ends it, and so does a book
// opened by any road, so that no later tap is taken for a pick the user has left. Each change is posted as
// kBookPickChanged with the pick as its object. Main thread only.
#include <memory>

#include "library/service/BookPickingShelf.h"

namespace lumentra {

namespace ui {
class ViewController;
}

class BookPick {
public:
    static constexpr const char* kBookPickChanged = "kBookPickChanged";
    using BookReport = BookPickingShelf::BookReport;

    bool active() const { return m_active; }
    // Starts a pick (a pick already on is replaced) whose book goes to `report`.
    void begin(BookReport report);
    // Ends the pick and hands `book`, tapped on `shelf`, to its report; nothing when no pick is on.
    void complete(const std::shared_ptr<EMBook>& book, ui::ViewController& shelf);
    // Ends the pick without a book; nothing when no pick is on.
    void cancel();
    // The shelf the last book was picked on, while its report runs and after; null once that shelf is gone.
    std::shared_ptr<ui::ViewController> pickedOn() const { return m_pickedOn.lock(); }

private:
    void changed();

    bool m_active = false;
    BookReport m_report;
    std::weak_ptr<ui::ViewController> m_pickedOn;
};

} // namespace lumentra
