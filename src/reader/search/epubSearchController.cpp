/*
 * Turns a flat list of hits into a paged table and passes the reader's actions on to the host. The
 * list belongs to the reading screen and arrives through setSearchResults, which reloads the
 * table; counting the rows then fixes the paging rows and the title for the displayed page. Cells,
 * heights and taps read what that count stored, so they fit only the table as last counted. The
 * host is held weakly and locked for each use, and most actions simply lapse once it is gone.
 */
#include "reader/search/epubSearchController.h"

#include <algorithm>

#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "graphics/Image.h"
#include "reader/search/epubSearchViewCell.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/core/Device.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/TableView.h"
#include "ui/textinput/TextField.h"

namespace lumentra {

namespace {

constexpr const char* kMoreCell = "MoreCell";

gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

// One cell, for the whole process, that measures hit rows.
epubSearchViewCell& measuringCell()
{
    // Heights are needed before a row has a cell of its own, so this one is filled with each hit
    // in turn. It is shared state, which the main thread rule makes possible.
    static const std::shared_ptr<epubSearchViewCell> cell = std::make_shared<epubSearchViewCell>("checkCell");
    return *cell;
}

} // namespace

epubSearchController::epubSearchController(std::weak_ptr<SearchHost> bookController)
    : m_bookController(std::move(bookController))
{
    if (isPad()) {
        m_searchBar = std::make_shared<ui::SearchBar>(gfx::Rect(5, 5, 470, 44));
        m_tableView = std::make_shared<ui::TableView>(gfx::Rect(), ui::TableViewStyle::Plain);
    } else {
        m_searchBar = std::make_shared<ui::SearchBar>(gfx::Rect(0, 0, 320, 44));
        m_tableView = std::make_shared<ui::TableView>(gfx::Rect(0, 44, 320, 460 - 44 - kPhoneKeyboardPortrait));
        m_searchBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        // The button's handler captures a weak host and not this controller, so it neither keeps
        // the reading screen alive nor depends on this object's lifetime.
        std::weak_ptr<SearchHost> host = m_bookController;
        navigationItem().setLeftBarButtonItem(
            std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [host](ui::BarButtonItem&) {
                if (auto alive = host.lock()) alive->hideSearchPopover();
            }));
    }
    m_searchBar->setTintColor(gfx::Color(0, 0, 0, 0));
    m_searchBar->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

epubSearchController::~epubSearchController()
{
    // Bar and table are shared with the view tree and may outlive this object, so their plain
    // pointers back to it are cleared.
    m_searchBar->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
}

bool epubSearchController::isPad()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

gfx::Size epubSearchController::size() const
{
    return { m_size.width, m_size.height + kChromeHeight };
}

void epubSearchController::setSize(gfx::Size size)
{
    m_size = size;
    // The bar takes 44 with 5 above and 5 below, hence 54.
    if (isPad()) m_tableView->setFrame(gfx::Rect(0, 54, size.width, size.height));
}

void epubSearchController::setSearchResults(std::shared_ptr<SearchResultList> results)
{
    m_searchResults = std::move(results);
    m_tableView->reloadData();
    if (hitCount() > 0) m_searchBar->resignEditing();
}

void epubSearchController::continueSearch()
{
    if (!m_searchResults || m_searchResults->empty()) return;
    // The string is taken from the last hit and not from the bar, whose text may have been edited
    // since. The offset is that hit's end, so the continuation starts behind it in the same
    // chapter.
    const epubSearchResultRef& last = m_searchResults->back();
    if (auto host = m_bookController.lock())
        host->searchStringFromSymbol(
            last->searchString(), size_t(last->rangeInChapter().end()), last->chapterDescription());
}

std::string epubSearchController::captionFor(size_t n) const
{
    if (n == 0)
        return fnd::localizedString(m_searchBar->text().empty() ? "STRING_SEARCH_CAPTION" : "STRING_SEARCH_FAILED");
    const std::string results = fnd::localizedString("STRING_SEARCH_RESULTS");
    // The range counts from 1 and appears only when there is a page to go to. With 250 hits, page
    // 1 gives "(101 - 200)" and page 2 "(201 - 250)"; with 80 hits the title has no range.
    const long first = long(kPageSize) * m_displayedPage;
    const bool previous = n >= size_t(kPageSize) && m_displayedPage > 0;
    const bool next = n >= size_t(kPageSize) && first + kPageSize < long(n);
    if (!previous && !next) return results;
    return fnd::format("%s (%ld - %ld)", results.c_str(), first + 1, std::min(first + kPageSize, long(n)));
}

void epubSearchController::updateCaption()
{
    setTitle(captionFor(hitCount()));
}

epubSearchResultRef epubSearchController::recordForRow(int row) const
{
    if ((m_shouldShowPrevButton && row == 0) || (m_shouldShowNextButton && row == m_totalRowsCount - 1)) return nullptr;
    // A previous-page row pushes the hits down by one. On page 1, row 0 is that paging row and row
    // 1 gives 1 + 100 - 1 = 100, the 101st hit.
    const long index = long(row) + long(kPageSize) * m_displayedPage - (m_shouldShowPrevButton ? 1 : 0);
    if (index < 0 || size_t(index) >= hitCount()) return nullptr;
    return (*m_searchResults)[size_t(index)];
}

// --- Table

int epubSearchController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    const long n = long(hitCount());
    // A list shown after paging on, then replaced by a shorter one, has no rows on this page.
    m_totalRowsCount = int(std::clamp(n - long(kPageSize) * m_displayedPage, 0L, long(kPageSize)));
    // These flags and m_totalRowsCount are set together, because recordForRow and the tap handler
    // recognise the paging rows by them. With 250 hits, page 0 has 101 rows, page 1 has 102 and
    // page 2 has 51.
    m_shouldShowPrevButton = false;
    m_shouldShowNextButton = false;
    if (n == 0) {
        updateCaption();
        return m_totalRowsCount;
    }
    if (n >= kPageSize) {
        if (m_displayedPage > 0) {
            ++m_totalRowsCount;
            m_shouldShowPrevButton = true;
        }
        if (long(kPageSize) * m_displayedPage + kPageSize < n) {
            ++m_totalRowsCount;
            m_shouldShowNextButton = true;
        }
    }
    updateCaption();
    return m_totalRowsCount;
}

std::shared_ptr<ui::TableViewCell> epubSearchController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    const int row = indexPath.row;
    const bool previous = m_shouldShowPrevButton && row == 0;
    const bool next = m_shouldShowNextButton && row == m_totalRowsCount - 1;
    auto host = m_bookController.lock();
    if (previous || next) {
        // Both paging rows share one identifier, so a reused cell may have served the other
        // direction; its text and arrow are therefore set every time.
        std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(kMoreCell);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kMoreCell);
        const std::string format = fnd::localizedString(previous ? "STRING_PREV_D_RESULTS" : "STRING_NEXT_D_RESULTS");
        cell->textLabel().setText(fnd::substituteFormat(format, { std::to_string(kPageSize) }));
        if (host) {
            cell->textLabel().setTextColor(host->searchTextColor());
            cell->contentView().setBackgroundColor(host->searchBackgroundColor());
        }
        cell->imageView().setImage(bundleImage(previous ? "back_arrow.png" : "forward_arrow.png"));
        return cell;
    }
    const char* identifier = row % 2 == 1 ? "LightRow" : "DarkRow";
    std::shared_ptr<epubSearchViewCell> cell
        = std::dynamic_pointer_cast<epubSearchViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<epubSearchViewCell>(identifier);
        cell->setController(this);
    }
    // The hit goes in before repaint, which does nothing unless setSearchResult has marked the
    // cell as changed.
    cell->setSearchResult(recordForRow(row), tableView.bounds().width());
    cell->repaint();
    return cell;
}

double epubSearchController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    // A row without a record is taken for a paging row and gets the fixed height. Hit rows are
    // measured at the same table width that their cells are later given, so that height and
    // drawing agree.
    const epubSearchResultRef record = recordForRow(indexPath.row);
    if (!record) return kPagingRowHeight;
    epubSearchViewCell& cell = measuringCell();
    cell.setController(this);
    cell.setSearchResult(record, tableView.bounds().width());
    return cell.height();
}

void epubSearchController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    const int row = indexPath.row;
    if (m_shouldShowPrevButton && row == 0) {
        --m_displayedPage;
        tableView.reloadData();
        return;
    }
    if (m_shouldShowNextButton && row == m_totalRowsCount - 1) {
        ++m_displayedPage;
        // The page now displayed starts at index 100 × page, so this count means that just one of
        // its hits is known. From page 0 with 101 hits the tap leads to page 1, 101 equals 101,
        // and more are asked for; with 150 hits the page is shown as it is.
        const size_t lastOfPage = size_t(kPageSize) * size_t(m_displayedPage) + 1;
        if (hitCount() == lastOfPage) continueSearch();
        tableView.reloadData();
        tableView.setContentOffset({ 0, 0 }, false);
        // This comes after the reload because counting the rows rewrites the title through
        // updateCaption.
        if (hitCount() == lastOfPage) setTitle(fnd::localizedString("STRING_SEARCH_IN_PROGRESS"));
        return;
    }
    const epubSearchResultRef record = recordForRow(row);
    auto host = m_bookController.lock();
    if (!record || !host) return;
    host->switchTo(record);
    tableView.deselectRowAtIndexPath(indexPath, true);
    host->hideSearchPopover();
}

// --- Search bar

void epubSearchController::searchBarTextDidBeginEditing(ui::SearchBar&)
{
    correctViewForInterfaceOrientation(interfaceOrientation());
}

void epubSearchController::searchBarTextDidEndEditing(ui::SearchBar&)
{
    correctViewForInterfaceOrientation(interfaceOrientation());
}

void epubSearchController::searchBarTextDidChange(ui::SearchBar&, const std::string& text)
{
    // Typing alone starts nothing; only an emptied bar acts here. newSearch has to precede
    // searchCompleted, so that the list handed over is the new, empty one.
    if (!text.empty()) return;
    auto host = m_bookController.lock();
    if (!host) return;
    host->newSearch();
    host->searchCompleted(nullptr);
    m_displayedPage = 0;
}

void epubSearchController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    auto host = m_bookController.lock();
    if (!host) return;
    // Without this, the new hits would open at the page the reader had reached in the old list.
    m_displayedPage = 0;
    host->newSearch();
    // Until the pager has loaded the whole book the search can only wait, so the title says which
    // of the two is happening. A missing pager counts as not loaded.
    const std::shared_ptr<epubPager> pager = host->searchPager();
    setTitle(fnd::localizedString(
        pager && pager->loadingComplete() ? "STRING_SEARCH_IN_PROGRESS" : "STRING_SEARCH_IS_WAITING_FOR_PARSE"));
    host->searchString(fnd::toUtf16(searchBar.text()));
}

// --- View life

void epubSearchController::loadView()
{
    // On a tablet the height comes from size(), which already includes the 98 for the bars.
    auto root = std::make_shared<ui::View>(isPad() ? gfx::Rect(0, 0, 480, size().height) : gfx::Rect(0, 0, 320, 460));
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(gfx::Color::withWhite(0.85));
    root->addSubview(m_searchBar);
    root->addSubview(m_tableView);
    setView(root);
}

void epubSearchController::viewWillAppear(bool)
{
    if (auto host = m_bookController.lock()) {
        m_tableView->setBackgroundColor(host->searchBackgroundColor());
        view().setBackgroundColor(host->searchBackgroundColor());
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
    correctViewForInterfaceOrientation(interfaceOrientation());
    updateCaption();
}

void epubSearchController::viewDidAppear(bool)
{
    // Focus starts editing, and on a phone searchBarTextDidBeginEditing then shortens the table
    // for the keyboard.
    m_searchBar->textField().becomeFirstResponder();
}

void epubSearchController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    correctViewForInterfaceOrientation(orientation);
    // Hit rows are measured and drawn for one table width, so a new width needs new heights and
    // images.
    m_tableView->reloadData();
}

void epubSearchController::correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    // A tablet's table is placed by setSize instead, and before loadView there are no bounds to
    // fit.
    if (isPad() || !isViewLoaded()) return;
    const gfx::Rect bounds = view().bounds();
    double keyboard = 0;
    if (m_searchBar->isEditing())
        keyboard = ui::isLandscape(orientation) ? kPhoneKeyboardLandscape : kPhoneKeyboardPortrait;
    m_searchBar->setFrame(gfx::Rect(0, 0, bounds.width(), 44));
    // With a view 460 high and the portrait keyboard up, the table gets 460 - 44 - 216 = 200. The
    // lower bound keeps a very low view from giving a negative height.
    m_tableView->setFrame(gfx::Rect(0, 44, bounds.width(), std::max(0.0, bounds.height() - 44 - keyboard)));
}

} // namespace lumentra
