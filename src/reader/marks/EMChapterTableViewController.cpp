/*
 * Drives one table that shows the contents, the bookmarks or the notes, as the segmented control
 * selects. dataSourceChanged copies the chosen rows from the host, and the table's callbacks read
 * that copy, so it has to be refreshed before the table is told of a change. Heights of mark rows
 * come from a shared measuring cell, while the cells on show draw themselves from the same inputs.
 * Taps and deletions are passed to the host, which does the moving and removing. While the pager
 * is still loading, a notification reloads the table once page numbers can be had.
 */
#include "reader/marks/EMChapterTableViewController.h"

#include <algorithm>

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "reader/marks/ContentsListHost.h"
#include "reader/marks/EMBookmarksCell.h"
#include "reader/marks/EMChapterCell.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/core/Device.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

gfx::Color colorOf(const fnd::ColorComponents& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

bool isPad()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

} // namespace

std::shared_ptr<EMChapterTableViewController> EMChapterTableViewController::initWithBookController(
    ContentsListHost& host)
{
    // The view is built only after make_shared has returned, because loadView calls
    // shared_from_this, which does not work inside the constructor.
    auto list = std::make_shared<EMChapterTableViewController>(Passkey {}, host);
    list->view();
    return list;
}

// The host is kept as a plain pointer, so it has to outlive the list.
EMChapterTableViewController::EMChapterTableViewController(Passkey, ContentsListHost& host)
    : m_host(&host)
{
}

EMChapterTableViewController::~EMChapterTableViewController()
{
    // The observer goes first, so that no reload is asked of a list being taken down. The table
    // holds plain pointers to this object and may be kept alive by others, so both are cleared.
    // There is no table if the view was never loaded.
    m_parserObserver.reset();
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void EMChapterTableViewController::loadView()
{
    auto root = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 600));
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setView(root);

    m_sourceSwitcher
        = std::make_shared<ui::SegmentedControl>(std::vector<std::string> { fnd::localizedString("STRING_CONTENTS"),
            fnd::localizedString("STRING_BOOKMARKS"), fnd::localizedString("STRING_NOTES") });
    m_sourceSwitcher->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    m_sourceSwitcher->setTintColor(gfx::Color::withWhite(120 / 255.0));
    // The list owns the control and the control owns this handler; a strong reference here would
    // keep both alive for ever.
    std::weak_ptr<EMChapterTableViewController> weak
        = std::static_pointer_cast<EMChapterTableViewController>(shared_from_this());
    m_sourceSwitcher->addTarget(ui::ControlEventValueChanged, [weak](ui::Control&) {
        if (auto alive = weak.lock()) alive->dataSourceChanged();
    });
    m_sourceSwitcher->setSelectedSegmentIndex(ContentsSegment);
    root->addSubview(m_sourceSwitcher);

    m_tableView = std::make_shared<ui::TableView>(gfx::Rect(), ui::TableViewStyle::Plain);
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setBackgroundColor(std::nullopt);
    m_tableView->setOpaque(false);
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(gfx::Color::withWhite(64 / 255.0));
    root->addSubview(m_tableView);

    m_colorBackground = std::make_shared<ui::View>(root->bounds());
    m_colorBackground->setBackgroundColor(colorOf(m_host->currentBook()->bgColor()));
    m_colorBackground->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(m_colorBackground);
    // Added last but moved behind the switcher and the table, whose clear background lets the
    // book's colour through.
    root->sendSubviewToBack(m_colorBackground.get());
    // setSize asks for view() and uses the switcher and the table, so it comes after all of them
    // are in place.
    setSize(320, 600);
}

int EMChapterTableViewController::segment() const
{
    // Before the view is loaded there is no switcher, and the list counts as showing the contents.
    return m_sourceSwitcher ? m_sourceSwitcher->selectedSegmentIndex() : ContentsSegment;
}

void EMChapterTableViewController::setSize(double width, double height)
{
    view();
    // The bar reaches 3 points past each side: for a width of 320 it runs from -3 to 323.
    m_sourceSwitcher->setFrame({ -3, 0, width + 6, 44 });
    double tableHeight = height - 80;
    // The table starts below the 44-point bar. A phone at 320 × 460 gets a table 372 high, at 480
    // × 300 one of 224, and a tablet at 480 × 640 one of 560. A height too small for the bars
    // gives 0, not a negative size.
    if (!isPad()) tableHeight = width > height ? height - 76 : height - 88;
    m_tableView->setFrame({ 0, 44, width, std::max(0.0, tableHeight) });
}

void EMChapterTableViewController::correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    // A tablet's popover keeps 480 × 640 whatever the orientation.
    if (isPad())
        setSize(480, 640);
    else if (ui::isLandscape(orientation))
        setSize(480, 300);
    else
        setSize(320, 460);
    // Mark rows are measured and drawn for the table's width, so a new size needs new heights and
    // images. The rows themselves are not fetched again.
    m_tableView->reloadData();
}

void EMChapterTableViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    // The argument is passed over; the size follows the orientation the controller reports now.
    correctViewForInterfaceOrientation(interfaceOrientation());
}

// The marks of the selected kind, in the order of their places in the book. Any segment other than
// bookmarks yields notes, so callers rule out the contents segment first. Without a cache or a
// notes manager the result is empty.
std::vector<epubMarkRef> EMChapterTableViewController::filteredMarks() const
{
    std::vector<epubMarkRef> marks;
    const std::shared_ptr<CommonBookCache>& cache = m_host->cache();
    if (!cache || !cache->notes()) return marks;
    const int32_t type = segment() == BookmarksSegment ? epubMark::kBookmarkType : epubMark::kNoteType;
    for (const epubMarkRef& mark : cache->notes()->marksArrangedByPositionInBookUsingContents(m_host->contents()))
        if (mark && mark->type() == type) marks.push_back(mark);
    return marks;
}

void EMChapterTableViewController::updateEditButton()
{
    const bool marks = segment() != ContentsSegment && !m_markRows.empty();
    navigationItem().setRightBarButtonItem(marks ? editButtonItem() : nullptr);
    // Switching to the contents or deleting the last mark takes the button away, so editing has to
    // end here or the user would have no button to leave it.
    if (!marks && isEditing()) setEditing(false, false);
}

// Runs on each switch and each appearance. The rows are filled first, since the edit button
// depends on whether there are marks and the reload reads them. The list not shown is emptied.
void EMChapterTableViewController::dataSourceChanged()
{
    view();
    if (segment() == ContentsSegment) {
        m_contentsRows = m_host->contents();
        m_markRows.clear();
    } else {
        m_contentsRows.clear();
        m_markRows = filteredMarks();
    }
    updateEditButton();
    m_tableView->reloadData();
}

void EMChapterTableViewController::parserLoaded()
{
    // The rows stay as they are; the reload makes each mark look up its chapter again, which may
    // have been laid out since, and so lets a page number replace the spinner.
    if (m_tableView) m_tableView->reloadData();
}

void EMChapterTableViewController::viewWillAppear(bool animated)
{
    dataSourceChanged();
    if (ui::NavigationController* navigation = navigationController())
        navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
    // Read again because the book's colour may have changed since loadView.
    m_colorBackground->setBackgroundColor(colorOf(m_host->currentBook()->bgColor()));
    // Dropped before a new one is made, so that repeated appearances do not stack reloads and none
    // stays tied to an earlier pager.
    m_parserObserver.reset();
    const std::shared_ptr<epubPager>& pager = m_host->pager();
    if (pager && !pager->loadingComplete()) {
        // Posted on the loader's thread: the reload waits for the main thread, and for a list still there.
        std::weak_ptr<EMChapterTableViewController> weak
            = std::static_pointer_cast<EMChapterTableViewController>(shared_from_this());
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        m_parserObserver = fnd::ScopedObserver(center,
            center.addObserver(PagerNotification::Loaded, pager.get(), fnd::RunLoop::main(), weak,
                [](EMChapterTableViewController& alive, const fnd::Notification&) { alive.parserLoaded(); }));
    }
}

void EMChapterTableViewController::viewWillDisappear(bool animated)
{
    // A list out of sight needs no reloads: viewWillAppear fetches the rows afresh and observes
    // again if loading still goes on.
    m_parserObserver.reset();
}

void EMChapterTableViewController::setEditing(bool editing, bool animated)
{
    ui::ViewController::setEditing(editing, animated);
    if (m_tableView) m_tableView->setEditing(editing, animated);
}

// ---- Rows

int EMChapterTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(segment() == ContentsSegment ? m_contentsRows.size() : m_markRows.size());
}

// Null without a pager, for a mark tied to no chapter, or when the pager has none to give; the
// cell then shows its spinner instead of a page number.
DIZIdaChapterRef EMChapterTableViewController::chapterOfMark(const epubMark& mark) const
{
    const std::shared_ptr<epubPager>& pager = m_host->pager();
    if (!pager || !mark.chapter()) return nullptr;
    return pager->chapterForEntry(*mark.chapter());
}

double EMChapterTableViewController::rowWidth() const
{
    const double width = m_tableView->bounds().width();
    // Measuring and drawing both use this width, so they agree even before the table has one of
    // its own.
    return width > 0 ? width : 320;
}

EMBookmarksCell& EMChapterTableViewController::measuringCell()
{
    // One cell serves every list of the process and is never put in a table. It is only measured,
    // not painted, so asking for the heights of a long list makes no bitmaps.
    static const std::shared_ptr<EMBookmarksCell> cell = std::make_shared<EMBookmarksCell>(kCheckCellIdentifier);
    return *cell;
}

double EMChapterTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    if (segment() == ContentsSegment) return EMChapterCell::kHeight;
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_markRows.size()) return 0;
    const epubMarkRef& mark = m_markRows[size_t(indexPath.row)];
    EMBookmarksCell& measuring = measuringCell();
    measuring.setMark(mark, chapterOfMark(*mark), rowWidth());
    return measuring.height();
}

std::shared_ptr<ui::TableViewCell> EMChapterTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    // A negative row is treated as 0.
    const size_t row = size_t(std::max(0, indexPath.row));
    if (segment() == ContentsSegment) {
        auto cell = std::dynamic_pointer_cast<EMChapterCell>(
            tableView.dequeueReusableCellWithIdentifier(kChapterCellIdentifier));
        if (!cell) cell = std::make_shared<EMChapterCell>(kChapterCellIdentifier);
        // The font is set before the title, because setTitle measures its indent in the label's
        // font.
        cell->textLabel().setFont(ui::systemFontOfSize(16));
        cell->textLabel().setTextColor(colorOf(m_host->currentBook()->textColor()));
        if (row < m_contentsRows.size()) {
            const epubContentsElement& entry = *m_contentsRows[row];
            cell->setTitle(entry.title().value_or(std::string()), entry.level());
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<EMBookmarksCell>(
        tableView.dequeueReusableCellWithIdentifier(kBookmarkCellIdentifier));
    if (!cell) cell = std::make_shared<EMBookmarksCell>(kBookmarkCellIdentifier);
    if (row < m_markRows.size()) {
        const epubMarkRef& mark = m_markRows[row];
        // The same mark, chapter and width as in the height callback, so the image fits the row. A
        // reused cell that already holds them keeps its image, and repaint then does nothing.
        cell->setMark(mark, chapterOfMark(*mark), rowWidth());
        cell->repaint();
    }
    return cell;
}

void EMChapterTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    // The host may let the list go while it closes it.
    std::shared_ptr<ui::ViewController> keep = shared_from_this();
    const size_t row = size_t(std::max(0, indexPath.row));
    if (segment() == ContentsSegment) {
        if (row < m_contentsRows.size()) m_host->setChapter(m_contentsRows[row]->readOrder());
    } else if (row < m_markRows.size()) {
        const epubMark& mark = *m_markRows[row];
        // The linked chapter's reading order is preferred; the number stored in the mark serves
        // only when no chapter is linked.
        m_host->setChapter(mark.chapter() ? mark.chapter()->readOrder() : mark.chapterNumber(), long(mark.location()));
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Comes last, since the host may release the list here; until then the table and the rows are
    // still in use.
    m_host->hideContentsPopover();
}

bool EMChapterTableViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath)
{
    return segment() != ContentsSegment;
}

ui::TableViewCellEditingStyle EMChapterTableViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::IndexPath)
{
    return segment() == ContentsSegment ? ui::TableViewCellEditingStyle::None : ui::TableViewCellEditingStyle::Delete;
}

void EMChapterTableViewController::tableViewCommitEditingStyle(
    ui::TableView& tableView, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath)
{
    if (style != ui::TableViewCellEditingStyle::Delete || segment() == ContentsSegment) return;
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_markRows.size()) return;
    const size_t before = m_markRows.size();
    m_host->removeMark(m_markRows[size_t(indexPath.row)]);
    // The rows are fetched again before the table hears of the deletion, so that the count it asks
    // for already matches.
    m_markRows = filteredMarks();
    // With 5 rows before and 4 now, the one row fades out; with 5 still there, or any other count,
    // the whole table is reloaded instead.
    updateEditButton();
    // A mark the notes manager did not hold leaves the rows as they were: nothing to take away.
    if (m_markRows.size() + 1 == before)
        tableView.deleteRowsAtIndexPaths({ indexPath }, ui::TableViewRowAnimation::Fade);
    else
        tableView.reloadData();
}

} // namespace lumentra
