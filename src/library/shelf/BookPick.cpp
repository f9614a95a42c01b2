/*
 * Runs one pick of a book at a time, from begin() to complete() or cancel(), announcing each
 * change to observers.
 */
#include "library/shelf/BookPick.h"

#include "foundation/NotificationCenter.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

void BookPick::begin(BookReport report)
{
    m_active = true;
    // Beginning again during a pick drops the earlier report uncalled.
    m_report = std::move(report);
    changed();
}

void BookPick::complete(const std::shared_ptr<EMBook>& book, ui::ViewController& shelf)
{
    if (!m_active) return;
    m_active = false;
    // Taken out before observers run, so a pick begun by one of them keeps its own report.
    BookReport report = std::exchange(m_report, nullptr);
    m_pickedOn = shelf.weak_from_this();
    // The shelves drop the bar before the form comes back over them.
    changed();
    if (report) report(book);
}

void BookPick::cancel()
{
    if (!m_active) return;
    m_active = false;
    m_report = nullptr;
    changed();
}

void BookPick::changed()
{
    fnd::NotificationCenter::defaultCenter().post(kBookPickChanged, this);
}

} // namespace lumentra
