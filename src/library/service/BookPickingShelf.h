#pragma once
// A shelf screen that lends itself to the feedback form as a book picker (the form's "springboard"). The form
// starts book pick mode with the shelf's own bookChoosen as the report, then closes; the next book the user taps
// on the shelf comes back through it, and the shelf presents a new form with that book. Main thread only.
#include <functional>
#include <memory>

namespace lumentra {

namespace ui {
class ViewController;
}

class EMBook;

class BookPickingShelf {
public:
    using BookReport = std::function<void(const std::shared_ptr<EMBook>& book)>;

    virtual ~BookPickingShelf() = default;

    // Enters book pick mode: the next tap on a book hands it to `report` and opens nothing; the tap after that
    // opens as usual.
    virtual void pickBookAndReportTo(BookReport report) = 0;
    // The report the feedback form registers: presents a new feedback form with `book` attached.
    virtual void bookChoosen(const std::shared_ptr<EMBook>& book) = 0;
    // The shelf's own screen, whose navigation the form pops to its root on a phone.
    virtual ui::ViewController& pickingShelfController() = 0;
};

} // namespace lumentra
