/*
 * Switches a search on and off and keeps the results table in step with the bar's text. The bar's
 * events arrive here first, change the active state or the table, and are then forwarded, so the
 * second delegate sees the state after the change. The table exists from the start but is in the
 * view tree only while it is shown, and its superview serves as the record of that.
 */
#include "ui/controls/SearchDisplayController.h"

#include "ui/controllers/ViewController.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SearchDisplayDelegate.h"
#include "ui/controls/TableView.h"

namespace lumentra::ui {

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController& contentsController)
    : m_searchBar(std::move(searchBar))
    , m_contents(contentsController)
    , m_resultsTable(std::make_shared<TableView>(gfx::Rect(), TableViewStyle::Plain))
{
    m_searchBar->setDelegate(this);
}

SearchDisplayController::~SearchDisplayController()
{
    // The bar is shared and may outlive this controller, so its pointer back must go; a delegate
    // that someone else has set since is left in place.
    if (m_searchBar->delegate() == this) m_searchBar->setDelegate(nullptr);
    m_resultsTable->removeFromSuperview();
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* dataSource)
{
    m_resultsTable->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* delegate)
{
    m_resultsTable->setDelegate(delegate);
}

void SearchDisplayController::setActive(bool active, bool animated)
{
    if (active == m_active) return;
    // Set before the bar is touched, so a bar event that leads back here with the same value
    // returns at once.
    m_active = active;
    m_searchBar->setShowsCancelButton(active, animated);
    if (active) {
        // A search made active while the bar already holds text shows its results straight away.
        showResultsTable(!m_searchBar->text().empty());
        return;
    }
    showResultsTable(false);
    // Setting the text sends no change event, which is why the table is hidden explicitly above.
    m_searchBar->setText("");
    m_searchBar->resignEditing();
}

bool SearchDisplayController::showsResultsTable() const
{
    return m_resultsTable->superview() != nullptr;
}

void SearchDisplayController::showResultsTable(bool shown)
{
    if (!shown) {
        m_resultsTable->removeFromSuperview();
        return;
    }
    if (showsResultsTable()) return;
    // Over the contents, below the bar: in the contents view's container when it has one, so that the table does
    // not scroll with a scrolling contents view.
    View& contents = m_contents.view();
    View* host = contents.superview() ? contents.superview() : &contents;
    const gfx::Rect bar = m_searchBar->convertRectToView(m_searchBar->bounds(), host);
    // The frame must be in the host's coordinates: the contents' bounds when it is the host
    // itself, its frame when its container is. With a frame of (0, 20, 320, 460) and a bar ending
    // at 64, the table starts at 64 and is 416 high. A bar at or below the bottom edge gives
    // height 0.
    const gfx::Rect area = host == &contents ? contents.bounds() : contents.frame();
    const double top = bar.maxY();
    m_resultsTable->setFrame({ area.x(), top, area.width(), std::max(0.0, area.maxY() - top) });
    host->addSubview(m_resultsTable);
    m_resultsTable->reloadData();
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar& bar)
{
    setActive(true, true);
    if (m_searchBarDelegate) m_searchBarDelegate->searchBarTextDidBeginEditing(bar);
}

void SearchDisplayController::searchBarTextDidEndEditing(SearchBar& bar)
{
    if (m_searchBarDelegate) m_searchBarDelegate->searchBarTextDidEndEditing(bar);
}

void SearchDisplayController::searchBarTextDidChange(SearchBar& bar, const std::string& text)
{
    if (m_active) {
        // Taken before the table is shown or hidden, to tell a table that was already there from
        // one that has just appeared.
        const bool wasShown = showsResultsTable();
        showResultsTable(!text.empty());
        // Without a delegate the answer counts as yes. The question is also asked when the text
        // has become empty, but the table is hidden by then and the answer has no effect.
        const bool reload = !m_delegate || m_delegate->searchDisplayControllerShouldReloadTableForSearchString(*this, text);
        // A table that has just appeared was loaded as it came.
        if (reload && wasShown && showsResultsTable()) m_resultsTable->reloadData();
    }
    if (m_searchBarDelegate) m_searchBarDelegate->searchBarTextDidChange(bar, text);
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar& bar)
{
    setActive(false, true);
    if (m_searchBarDelegate) m_searchBarDelegate->searchBarCancelButtonClicked(bar);
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& bar)
{
    if (m_searchBarDelegate) m_searchBarDelegate->searchBarSearchButtonClicked(bar);
}

} // namespace lumentra::ui
