/*
 * Shows a data source's rows in a scrolling column, fetching cells for the rows in view. Setters
 * mark the geometry stale; the next layout has rebuildGeometry ask for counts, titles and heights,
 * and layoutCells then compares the visible bounds with the stored offsets, queues cells that left
 * and fetches missing ones. m_visible, keyed by index path, is the state that selection, editing,
 * reordering and batch updates share. Batched changes gather in m_pending until the outermost
 * endUpdates applies them, and by then the data source must already give the new counts.
 */
#include "ui/controls/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/SystemText.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::ui {

namespace {

constexpr double kReorderAnimationDuration = 0.2;
// The margin on both sides of a grouped table's rows and their ground. Section titles in a group,
// and section notes, stand 10 points further in.
constexpr double kGroupInset = 10;
// Serves as the header height of a group without a title and as the room under a group, unless the
// delegate gives heights of its own.
constexpr double kGroupGap = 10;
// A section's footer title: its type and the room kept around it.
constexpr double kFooterFontSize = 15;
constexpr double kFooterPadding = 12;
constexpr double kGroupCornerRadius = 10;
constexpr double kPlainHeaderHeight = 22;
constexpr double kGroupedHeaderHeight = 45;
constexpr gfx::Color kGroupedGround { 0.84, 0.86, 0.90, 1 };
constexpr gfx::Color kGroupBorder { 0.67, 0.68, 0.70, 1 };
constexpr gfx::Color kGroupedHeaderText { 0.30, 0.34, 0.42, 1 };
constexpr gfx::Color kPlainHeaderGround { 0.55, 0.60, 0.66, 1 };

// Ends an operation when the data source's answers do not fit. applyUpdates calls it while
// checking, before it touches cells, selection or geometry, so a failed check leaves the rows on
// screen as they were.
[[noreturn]] void inconsistent(const std::string& reason)
{
    throw fnd::Exception("NSInternalInconsistencyException", reason);
}

// Where a row that comes or goes starts or ends, and how visible it is there.
void placeOffstage(TableViewCell& cell, const gfx::Rect& frame, TableViewRowAnimation animation)
{
    // Right and Left shift the cell by its whole width and leave its alpha alone. None leaves an
    // arriving cell in its final place, visible from the start. The other animations make the cell
    // transparent, and applyUpdates brings an arriving one back to alpha 1 while it animates.
    switch (animation) {
    case TableViewRowAnimation::Right:
        cell.setFrame(frame.offsetBy(frame.width(), 0));
        break;
    case TableViewRowAnimation::Left:
        cell.setFrame(frame.offsetBy(-frame.width(), 0));
        break;
    case TableViewRowAnimation::None:
        break;
    default:
        cell.setAlpha(0);
        break;
    }
}

} // namespace

TableView::TableView(const gfx::Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    setBackgroundColor(style == TableViewStyle::Grouped ? kGroupedGround : gfx::Color::whiteColor());
}

// Cells are shared and may outlive the table, so those on screen, those still animating out and
// those waiting for reuse lose their pointer back to it.
TableView::~TableView()
{
    for (auto& [path, cell] : m_visible) cell->m_table = nullptr;
    for (auto& cell : m_leaving) cell->m_table = nullptr;
    for (auto& [identifier, cells] : m_reuseQueue)
        for (auto& cell : cells) cell->m_table = nullptr;
}

// Asks the data source nothing yet. The questions come with the next layout, so several setters in
// a row cost one rebuild.
void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    m_geometryStale = true;
    setNeedsLayout();
}

// The same object also serves the scroll view beneath. The geometry goes stale because header, row
// and footer heights may come from the delegate.
void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
    m_geometryStale = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_geometryStale = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    // The rows keep their places, so the cells on screen are drawn again and the geometry stays
    // valid.
    for (const auto& [path, cell] : m_visible) cell->setNeedsDisplay();
}

void TableView::setSeparatorColor(std::optional<gfx::Color> color)
{
    m_separatorColor = color;
    for (const auto& [path, cell] : m_visible) cell->setNeedsDisplay();
}

// The view scrolls with the rows: its height is where the first section starts. A null view takes
// the present one away, and the rows move up at the next layout.
void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_headerView) m_headerView->removeFromSuperview();
    m_headerView = std::move(view);
    if (m_headerView) addSubview(m_headerView);
    m_geometryStale = true;
    setNeedsLayout();
}

// Answers from the last rebuild, not from the data source, so after a change in the data it gives
// the old count until the geometry is rebuilt. A section out of range has 0 rows.
int TableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size())) return 0;
    return int(m_sections[size_t(section)].heights.size());
}

double TableView::rowInset() const
{
    return m_style == TableViewStyle::Grouped ? kGroupInset : 0;
}

// Walks down the table once, adding up heights, and stores where each header, row and footer
// begins. In a plain table without a header view, a titled section of two 44 point rows has its
// header at 0, rows at 22 and 66, and its footer at 110 with height 0, where the next section
// starts. Lookups by point and by visible area rely on the row offsets ascending.
void TableView::rebuildGeometry()
{
    // Cleared before the questions are asked, so that a setter called from one of the answers can
    // mark the geometry stale again without being overruled at the end.
    m_geometryStale = false;
    m_sections.clear();
    const bool grouped = m_style == TableViewStyle::Grouped;
    double y = m_headerView ? m_headerView->frame().height() : 0;
    const int count = m_dataSource ? m_dataSource->numberOfSectionsInTableView(*this) : 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.top = y;
        section.title = m_dataSource->tableViewTitleForHeaderInSection(*this, s);
        // A negative height means the delegate leaves the choice to the table. Zero is a real
        // answer: the header takes no room and gets no label.
        double header = m_delegate ? m_delegate->tableViewHeightForHeaderInSection(*this, s) : -1;
        if (header < 0) {
            header = grouped ? (section.title.empty() ? kGroupGap : kGroupedHeaderHeight)
                             : (section.title.empty() ? 0 : kPlainHeaderHeight);
        }
        section.headerHeight = header;
        y += header;
        // A negative count is taken as an empty section.
        const int rows = std::max(0, m_dataSource->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double height = m_delegate ? m_delegate->tableViewHeightForRowAtIndexPath(*this, { s, r }) : -1;
            if (height < 0) height = m_rowHeight;
            section.offsets.push_back(y);
            section.heights.push_back(height);
            y += height;
        }
        section.footerTitle = m_dataSource->tableViewTitleForFooterInSection(*this, s);
        double footer = m_delegate ? m_delegate->tableViewHeightForFooterInSection(*this, s) : -1;
        // The default footer is the gap under a group, 10 or 0, plus the height of the note, which
        // is 0 without a title.
        if (footer < 0) footer = (grouped ? kGroupGap : 0) + footerTitleHeight(section.footerTitle);
        section.footerTop = y;
        section.footerHeight = footer;
        y += footer;
        m_sections.push_back(std::move(section));
    }
    // The views are made last, because they are placed from the finished m_sections.
    setContentSize({ bounds().width(), y });
    rebuildSectionViews();
}

double TableView::footerTitleWidth() const
{
    // Insets of 20 on each side: a table 320 wide leaves 280 for the text. This width is used both
    // to measure and to place the note, so both must wrap alike.
    return std::max(0.0, bounds().width() - 2 * (kGroupInset + 10));
}

double TableView::footerTitleHeight(const std::string& title) const
{
    if (title.empty()) return 0;
    // The 1e6 height stands for no limit, so the text wraps to as many lines as it needs.
    return sizeWithFont(title, systemFontOfSize(kFooterFontSize), { footerTitleWidth(), 1e6 }).height + kFooterPadding;
}

std::shared_ptr<View> TableView::makeFooterLabel(const Section& section, bool grouped) const
{
    // Under a group: centred grey type, as the platform writes a section's note.
    auto label = std::make_shared<Label>();
    label->setText(section.footerTitle);
    label->setFont(systemFontOfSize(kFooterFontSize));
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(std::nullopt);
    label->setOpaque(false);
    label->setTextColor(kGroupedHeaderText);
    if (grouped) {
        label->setShadowColor(gfx::Color::whiteColor());
        label->setShadowOffset({ 0, 1 });
    }
    label->setUserInteractionEnabled(false);
    label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    // Takes off the padding and the group's gap, then gives half the padding back below the text.
    // For text 18 high in a group the footer is 10 + 18 + 12 = 40, and the label starts 6 down and
    // is 40 - 12 - 10 + 6 = 24 high, ending 10 above the next section.
    label->setFrame({ kGroupInset + 10, section.footerTop + kFooterPadding / 2, footerTitleWidth(),
        std::max(0.0, section.footerHeight - kFooterPadding - (grouped ? kGroupGap : 0)) + kFooterPadding / 2 });
    return label;
}

// Throws away all headers, footers and group grounds and makes them anew from m_sections. The
// three lists have one entry a section, null where there is no view, so the section number can
// serve as index.
void TableView::rebuildSectionViews()
{
    for (auto& header : m_sectionHeaders)
        if (header) header->removeFromSuperview();
    for (auto& ground : m_groupGrounds)
        if (ground) ground->removeFromSuperview();
    for (auto& footer : m_sectionFooters)
        if (footer) footer->removeFromSuperview();
    m_sectionHeaders.assign(m_sections.size(), nullptr);
    m_sectionFooters.assign(m_sections.size(), nullptr);
    m_groupGrounds.assign(m_sections.size(), nullptr);
    const bool grouped = m_style == TableViewStyle::Grouped;
    const double width = bounds().width();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (!section.title.empty() && section.headerHeight > 0) {
            auto label = std::make_shared<Label>();
            label->setText(section.title);
            label->setFont(boldSystemFontOfSize(grouped ? 17 : 18));
            label->setUserInteractionEnabled(false);
            if (grouped) {
                label->setBackgroundColor(std::nullopt);
                label->setOpaque(false);
                label->setTextColor(kGroupedHeaderText);
                label->setShadowColor(gfx::Color::whiteColor());
                label->setShadowOffset({ 0, 1 });
                // The title sits at the band's bottom, over its group.
                const double height = std::min(section.headerHeight, 30.0);
                // With the default height of 45 the label is 30 high and starts 13 below the
                // section's top, which leaves 2 points between it and the first row.
                label->setFrame({ kGroupInset + 10, section.top + section.headerHeight - height - 2,
                    std::max(0.0, width - 2 * (kGroupInset + 10)), height });
            } else {
                label->setBackgroundColor(kPlainHeaderGround);
                label->setTextColor(gfx::Color::whiteColor());
                label->setFrame({ 0, section.top, width, section.headerHeight });
            }
            label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
            addSubview(label);
            m_sectionHeaders[s] = label;
        }
        // A view from the delegate goes before the footer title.
        auto footer = m_delegate ? m_delegate->tableViewViewForFooterInSection(*this, int(s)) : nullptr;
        if (!footer && !section.footerTitle.empty()) footer = makeFooterLabel(section, grouped);
        if (footer) {
            if (!dynamic_cast<Label*>(footer.get()) || section.footerTitle.empty())
                footer->setFrame({ 0, section.footerTop, width, section.footerHeight });
            addSubview(footer);
            m_sectionFooters[s] = std::move(footer);
        }
        // One white, rounded view lies behind all the rows of a group, from the top of the first
        // to the bottom of the last. A group without rows gets none.
        if (grouped && !section.heights.empty()) {
            const double top = section.offsets.front();
            const double bottom = section.offsets.back() + section.heights.back();
            auto ground = std::make_shared<View>(
                gfx::Rect(kGroupInset, top, std::max(0.0, width - 2 * kGroupInset), bottom - top));
            ground->setBackgroundColor(gfx::Color::whiteColor());
            ground->setUserInteractionEnabled(false);
            ground->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
            ground->layer().setCornerRadius(kGroupCornerRadius);
            ground->layer().setBorderWidth(1);
            ground->layer().setBorderColor(kGroupBorder);
            // Put at the very back, as cells may already be on screen when the geometry is rebuilt
            // and have to stay above their ground.
            insertSubview(ground, 0);
            m_groupGrounds[s] = ground;
        }
    }
}

gfx::Rect TableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size())) return {};
    const Section& s = m_sections[size_t(section)];
    return { 0, s.top, bounds().width(), s.headerHeight };
}

// Null for a section out of range and for one without a title label.
View* TableView::headerViewForSection(int section) const
{
    if (section < 0 || section >= int(m_sectionHeaders.size())) return nullptr;
    return m_sectionHeaders[size_t(section)].get();
}

// In content coordinates, from the stored geometry, so it also answers for rows that have no cell.
// A path out of range gives an empty rectangle.
gfx::Rect TableView::rectForRowAtIndexPath(IndexPath indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= int(m_sections.size())) return {};
    const Section& section = m_sections[size_t(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= int(section.heights.size())) return {};
    const double inset = rowInset();
    return { inset, section.offsets[size_t(indexPath.row)], std::max(0.0, bounds().width() - 2 * inset),
        section.heights[size_t(indexPath.row)] };
}

// Only y counts, so a point in the side margin of a grouped table still finds its row. Headers,
// footers and gaps belong to no row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point point) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        // Finds the first row starting below the point; the row before it is the candidate. With
        // 44 point rows at 0, 44 and 88, y = 50 stops at index 2, so row 1 is tried, and it
        // matches since 50 < 88. A point above the section's first row has no candidate.
        auto it = std::upper_bound(section.offsets.begin(), section.offsets.end(), point.y);
        if (it == section.offsets.begin()) continue;
        const size_t row = size_t(it - section.offsets.begin()) - 1;
        if (point.y < section.offsets[row] + section.heights[row]) return IndexPath { int(s), int(row) };
    }
    return std::nullopt;
}

// Null for a row that has no cell at present, which callers take to mean that there is nothing to
// update on screen.
TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) const
{
    auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second.get();
}

// Compares addresses, not contents. A cell that is animating out is no longer in m_visible and so
// has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (const auto& [path, visible] : m_visible)
        if (visible.get() == &cell) return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : m_visible) paths.push_back(path);
    return paths;
}

// Hands out the cell queued last under this identifier and forgets it, so the caller becomes
// responsible for it. Null tells the caller to make a new one.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = m_reuseQueue.find(identifier);
    if (it == m_reuseQueue.end() || it->second.empty()) return nullptr;
    std::shared_ptr<TableViewCell> cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    // Forgotten so that the next layout places the cell even if its new row has the same frame as
    // the old one.
    cell->m_layoutFrame.reset();
    // A cell without an identifier could never be asked for again, so it is not kept.
    if (!cell->reuseIdentifier().empty()) m_reuseQueue[cell->reuseIdentifier()].push_back(cell);
}

// Works out what a cell shows while editing. A row the data source will not have edited gets no
// control; otherwise the delegate chooses the style, and without a delegate it is Delete. The
// handle for moving appears only if the data source implements moving and allows it for this row.
// Outside editing neither question is asked.
void TableView::configureEditing(TableViewCell& cell, IndexPath indexPath)
{
    const bool editable = m_editing && m_dataSource && m_dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath);
    const TableViewCellEditingStyle style = !editable ? TableViewCellEditingStyle::None
        : m_delegate ? m_delegate->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)
                     : TableViewCellEditingStyle::Delete;
    const bool movable = m_editing && m_dataSource && m_dataSource->implementsMoveRow()
        && m_dataSource->tableViewCanMoveRowAtIndexPath(*this, indexPath);
    cell.setEditing(m_editing, style, movable);
}

// Fetches one cell and brings it to the table's state. The caller must have a data source and must
// store the cell in m_visible.
std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath indexPath)
{
    std::shared_ptr<TableViewCell> cell = m_dataSource->tableViewCellForRowAtIndexPath(*this, indexPath);
    if (!cell) inconsistent("the data source gave no cell for a row");
    cell->m_table = this;
    configureEditing(*cell, indexPath);
    // The cell may come from the reuse queue, so selection and the delete button are set
    // explicitly and do not linger from its former row. This is also how a selected row that was
    // scrolled away shows its selection on return.
    cell->setSelected(m_selected == indexPath);
    cell->setShowsDeleteConfirmation(false, {});
    // In a grouped table the group's ground shows through the row.
    if (m_style == TableViewStyle::Grouped) {
        cell->setBackgroundColor(std::nullopt);
        cell->setOpaque(false);
    }
    // The grounds fill the lowest places, so their number is the index just above them. Cells
    // inserted there lie over the grounds and under the views added on top.
    insertSubview(cell, size_t(std::count_if(m_groupGrounds.begin(), m_groupGrounds.end(), [](const auto& g) {
        return g != nullptr;
    })));
    return cell;
}

// Brings m_visible in line with the visible bounds in three steps: collect the rows in view, let
// go of cells outside, then fetch and place the rest. It runs on scrolling as well as on layout,
// so it asks the data source only for rows without a cell.
void TableView::layoutCells()
{
    if (m_geometryStale) rebuildGeometry();
    if (!m_dataSource) return;
    const gfx::Rect visible = bounds();
    std::set<IndexPath> wanted;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        auto first = std::upper_bound(section.offsets.begin(), section.offsets.end(), visible.minY());
        // The row before the first one starting below the top edge may reach into view, so the
        // walk begins there. With 44 point rows and the top edge at 50 the search stops at 88, and
        // the step back takes in the row at 44.
        if (first != section.offsets.begin()) --first;
        for (auto it = first; it != section.offsets.end() && *it < visible.maxY(); ++it) {
            const size_t row = size_t(it - section.offsets.begin());
            if (*it + section.heights[row] > visible.minY()) wanted.insert({ int(s), int(row) });
        }
    }
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // The dragged cell keeps its place in m_visible even if its row scrolls out of view,
        // because the finger is still holding it.
        const bool dragged = m_reorder && m_reorder->cell == it->second;
        if (!wanted.contains(it->first) && !dragged) {
            // Held here because a cell without an identifier is dropped by enqueue, yet the
            // delegate is still to be told about it.
            const std::shared_ptr<TableViewCell> leaving = it->second;
            const IndexPath path = it->first;
            enqueue(leaving);
            it = m_visible.erase(it);
            if (m_delegate) m_delegate->tableViewDidEndDisplayingCell(*this, *leaving, path);
        } else {
            ++it;
        }
    }
    // makeCell runs before the map entry is made, so if it throws, no empty entry is left behind.
    for (const IndexPath& path : wanted)
        if (!m_visible.contains(path)) m_visible[path] = makeCell(path);
    for (auto& [path, cell] : m_visible) {
        // Its frame follows the finger and is set by reorderTouch.
        if (m_reorder && m_reorder->cell == cell) continue;
        IndexPath slot = path;
        if (m_reorder && path.section == m_reorder->from.section) {
            // Rows between the dragged row's place and where it would drop make room for it.
            const int from = m_reorder->from.row, to = m_reorder->to.row;
            // Dragging row 1 to 3 shows rows 2 and 3 in places 1 and 2; dragging 3 to 1 shows rows
            // 1 and 2 in places 2 and 3. Only the places shown change here, not the keys of
            // m_visible.
            if (from < to && path.row > from && path.row <= to) --slot.row;
            if (to < from && path.row >= to && path.row < from) ++slot.row;
        }
        const gfx::Rect target = rectForRowAtIndexPath(slot);
        // A row is placed again only when its place changed, so that a running animation keeps it.
        if (cell->m_layoutFrame != target) {
            cell->m_layoutFrame = target;
            cell->setFrame(target);
        }
    }
    if (m_headerView) bringSubviewToFront(m_headerView.get());
    if (m_reorder) bringSubviewToFront(m_reorder->cell.get());
}

void TableView::layoutSubviews()
{
    if (m_geometryStale) rebuildGeometry();
    // The header view follows the table's width but keeps the height that the geometry was built
    // with.
    if (m_headerView) m_headerView->setFrame({ 0, 0, bounds().width(), m_headerView->frame().height() });
    setContentSize({ bounds().width(), contentSize().height });
    layoutCells();
}

void TableView::contentOffsetDidChange()
{
    // With stale geometry the offsets no longer fit. The setter that made it stale has also asked
    // for a layout, which does the work.
    if (!m_geometryStale) layoutCells();
}

// Starts over: selection, open delete button, touch and reorder are forgotten, since their index
// paths may now mean other rows. The cells are queued before the new ones are fetched, so the data
// source can use them again at once.
void TableView::reloadData()
{
    for (auto& [path, cell] : m_visible) enqueue(cell);
    m_visible.clear();
    m_selected.reset();
    m_confirming.reset();
    m_touchedRow.reset();
    m_reorder.reset();
    rebuildGeometry();
    const gfx::Point max = maximumContentOffset();
    // Fewer rows may leave the offset past the new end. It is pulled back before layoutCells,
    // which picks the rows by the bounds.
    if (contentOffset().y > max.y) setBounds(gfx::Rect({ contentOffset().x, max.y }, bounds().size));
    layoutCells();
}

// Moves the selection without telling the delegate; an empty path clears it. The row need not be
// on screen, as makeCell marks its cell when it appears.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool)
{
    if (m_selected)
        if (auto* cell = cellForRowAtIndexPath(*m_selected)) cell->setSelected(false);
    m_selected = indexPath;
    if (m_selected)
        if (auto* cell = cellForRowAtIndexPath(*m_selected)) cell->setSelected(true);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool)
{
    // A path that is not the selected one changes nothing.
    if (m_selected != indexPath) return;
    if (auto* cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false);
    m_selected.reset();
}

// --- Batch updates

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

// Only the outermost call applies the batch; a call without a matching beginUpdates does nothing.
void TableView::endUpdates()
{
    if (m_updateDepth == 0) return;
    if (--m_updateDepth > 0) return;
    // m_pending is emptied before the work starts, so a batch that fails its checks leaves nothing
    // behind for the next one.
    applyUpdates(std::exchange(m_pending, {}));
}

// Outside a batch this is a batch of its own, applied before it returns. The rows are numbered as
// they will be after the update. Within one batch the animation given last holds for all its
// insertions.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    beginUpdates();
    for (const IndexPath& path : indexPaths) m_pending.inserted[path.section].push_back(path.row);
    m_pending.insertAnimation = animation;
    endUpdates();
}

// Unlike insertions, deletions are numbered as the rows were before the update, whichever is
// called first in the batch.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    beginUpdates();
    for (const IndexPath& path : indexPaths) m_pending.deleted[path.section].push_back(path.row);
    m_pending.deleteAnimation = animation;
    endUpdates();
}

// Every row of these sections is replaced, so their old and new row counts are free to differ.
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation)
{
    beginUpdates();
    m_pending.reloaded.insert(m_pending.reloaded.end(), sections.begin(), sections.end());
    m_pending.reloadAnimation = animation;
    endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    // Without valid geometry the paths cannot be matched to places, so everything is loaded again,
    // which also clears the selection.
    if (m_geometryStale || !m_dataSource) return reloadData();
    for (const IndexPath& path : indexPaths) {
        auto visible = m_visible.find(path);
        // A row without a cell needs no fetching now; its new height is picked up by the rebuild
        // below.
        if (visible == m_visible.end()) continue;
        enqueue(visible->second);
        m_visible.erase(visible);
    }
    // The rows keep their places but may change height: the rows on screen are asked for again now.
    const std::optional<IndexPath> selected = m_selected;
    rebuildGeometry();
    layoutCells();
    if (selected)
        if (TableViewCell* cell = cellForRowAtIndexPath(*selected)) cell->setSelected(true);
}

// Checks the batch against the data source, works out where each surviving row goes, lays the
// table out in its final state, and then sets the cells back to their old places to animate them
// forward. Selection and cells are carried over by index path, so the mapping has to be complete
// before either is changed.
void TableView::applyUpdates(Updates updates)
{
    if (m_geometryStale || !m_dataSource) {
        // Never laid out: there is nothing on screen to move.
        reloadData();
        return;
    }
    const std::vector<Section> old = m_sections;
    const int sections = m_dataSource->numberOfSectionsInTableView(*this);
    // Batches here change rows only, so the number of sections must stay the same.
    if (sections != int(old.size()))
        inconsistent(fnd::format("Invalid update: invalid number of sections. The number of sections contained in "
                                 "the table view after the update (%d) must be equal to the number of sections "
                                 "contained in the table view before the update (%d).",
            sections, int(old.size())));
    // Sorting serves the binary search and the range checks on first and last. Dropping repeats
    // makes a row named twice count once in the sum below.
    auto unique = [](std::vector<int>& rows) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    };
    for (auto& [section, rows] : updates.deleted) unique(rows);
    for (auto& [section, rows] : updates.inserted) unique(rows);
    auto reloaded = [&](int section) {
        return std::find(updates.reloaded.begin(), updates.reloaded.end(), section) != updates.reloaded.end();
    };
    // Old row -> new row for every surviving row, per section.
    std::vector<std::vector<int>> moves(old.size());
    for (int s = 0; s < sections; ++s) {
        const int before = int(old[size_t(s)].heights.size());
        const int after = m_dataSource->tableViewNumberOfRowsInSection(*this, s);
        // A reloaded section has an empty list in moves; none of its rows survives.
        if (reloaded(s)) continue;
        const std::vector<int>& deleted = updates.deleted[s];
        const std::vector<int>& inserted = updates.inserted[s];
        // With 5 rows before, 2 inserted and 1 deleted, the data source must now give 6.
        if (after != before + int(inserted.size()) - int(deleted.size()))
            inconsistent(fnd::format("Invalid update: invalid number of rows in section %d. The number of rows "
                                     "contained in an existing section after the update (%d) must be equal to the "
                                     "number of rows contained in that section before the update (%d), plus or "
                                     "minus the number of rows inserted or deleted from that section (%d inserted, "
                                     "%d deleted).",
                s, after, before, int(inserted.size()), int(deleted.size())));
        if (!deleted.empty() && (deleted.front() < 0 || deleted.back() >= before))
            inconsistent(fnd::format("attempt to delete a row that does not exist in section %d", s));
        if (!inserted.empty() && (inserted.front() < 0 || inserted.back() >= after))
            inconsistent(fnd::format("attempt to insert a row past the end of section %d", s));
        // Deals out the new numbers in order, skipping those taken by inserted rows. With 4 rows,
        // row 1 deleted and row 0 inserted, old row 0 becomes 1, row 1 becomes -1, and rows 2 and
        // 3 stay 2 and 3.
        int next = 0;
        size_t ins = 0;
        for (int r = 0; r < before; ++r) {
            if (std::binary_search(deleted.begin(), deleted.end(), r)) {
                moves[size_t(s)].push_back(-1);
                continue;
            }
            while (ins < inserted.size() && inserted[ins] == next) ++ins, ++next;
            moves[size_t(s)].push_back(next++);
        }
    }
    // Gives a row's path after the update, or nothing if it was deleted or its section is
    // reloaded.
    auto mapped = [&](IndexPath path) -> std::optional<IndexPath> {
        if (path.section >= int(moves.size()) || reloaded(path.section)) return std::nullopt;
        const auto& rows = moves[size_t(path.section)];
        if (path.row >= int(rows.size()) || rows[size_t(path.row)] < 0) return std::nullopt;
        return IndexPath { path.section, rows[size_t(path.row)] };
    };

    // Has to come before m_visible is renumbered, as the open button is found by its old path.
    hideDeleteConfirmation();
    m_touchedRow.reset();
    m_reorder.reset();
    if (m_selected) m_selected = mapped(*m_selected);
    std::map<IndexPath, gfx::Rect> from;
    std::vector<std::pair<std::shared_ptr<TableViewCell>, TableViewRowAnimation>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    // The frames are noted under the new paths, because the cells are looked up by those after the
    // layout.
    for (auto& [path, cell] : m_visible) {
        if (auto to = mapped(path)) {
            from[*to] = cell->frame();
            kept[*to] = cell;
        } else {
            leaving.emplace_back(cell, reloaded(path.section) ? updates.reloadAnimation : updates.deleteAnimation);
        }
    }
    // With the surviving cells already under their new paths, layoutCells fetches only what is
    // missing and gives each cell its final frame.
    m_visible = std::move(kept);
    rebuildGeometry();
    layoutCells();

    std::map<IndexPath, TableViewRowAnimation> arriving;
    for (const auto& [section, rows] : updates.inserted)
        for (int row : rows) arriving[{ section, row }] = updates.insertAnimation;
    for (int section : updates.reloaded)
        for (int row = 0; row < numberOfRowsInSection(section); ++row)
            arriving[{ section, row }] = updates.reloadAnimation;

    // Each row starts where it was (or off stage) and moves to its place.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, gfx::Rect>> targets;
    for (auto& [path, cell] : m_visible) {
        const gfx::Rect target = cell->frame();
        if (auto it = from.find(path); it != from.end()) {
            cell->setFrame(it->second);
        } else if (auto arrival = arriving.find(path); arrival != arriving.end()) {
            placeOffstage(*cell, target, arrival->second);
        } else {
            // A row that neither moved with its cell nor was inserted has merely come into view as
            // others left; it simply appears in its place.
            continue;
        }
        targets.emplace_back(cell, target);
    }
    for (auto& [cell, animation] : leaving) {
        // These cells belong to no row any more. m_leaving holds them until the animation is over.
        cell->m_table = nullptr;
        sendSubviewToBack(cell.get());
        m_leaving.push_back(cell);
    }
    // The animation may end after the table is gone, so its last step must not keep or assume the
    // table. This needs the table to be owned by a shared pointer; otherwise the weak one is empty
    // from the start.
    std::weak_ptr<View> weakSelf = weak_from_this();
    ViewAnimation::animate(
        kUpdateAnimationDuration,
        [&] {
            for (auto& [cell, target] : targets) {
                cell->setFrame(target);
                cell->setAlpha(1);
            }
            for (auto& [cell, animation] : leaving) {
                // Right and Left slide out by a full width from where the cell stands; other
                // animations fade it.
                if (animation == TableViewRowAnimation::Right || animation == TableViewRowAnimation::Left)
                    placeOffstage(*cell, cell->frame(), animation);
                else
                    cell->setAlpha(0);
            }
        },
        [weakSelf, gone = leaving](bool) {
            auto self = std::static_pointer_cast<TableView>(weakSelf.lock());
            for (auto& [cell, animation] : gone) {
                if (!self) continue;
                // The cell is queued only now, since a queued cell could be given to a new row
                // while still moving out. Its alpha is restored because the fade may have left it
                // at 0.
                std::erase(self->m_leaving, cell);
                cell->m_table = self.get();
                cell->setAlpha(1);
                self->enqueue(cell);
            }
        });
}

// --- Editing

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing) return;
    m_editing = editing;
    hideDeleteConfirmation();
    // A touch begun in the other mode must not end in a selection, so it is dropped along with its
    // highlight.
    if (m_touchedRow)
        if (auto* cell = cellForRowAtIndexPath(*m_touchedRow)) cell->setHighlighted(false);
    m_touchedRow.reset();
    auto relayout = [this] {
        for (auto& [path, cell] : m_visible) {
            configureEditing(*cell, path);
            // Laid out inside the block, so that the cells' inner changes happen within the
            // animation and not in a later pass.
            cell->layoutIfNeeded();
        }
    };
    if (animated)
        ViewAnimation::animate(kUpdateAnimationDuration, relayout);
    else
        relayout();
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirming) return;
    // The row may have scrolled away, in which case only the note of it is cleared.
    if (auto* cell = cellForRowAtIndexPath(*m_confirming)) cell->setShowsDeleteConfirmation(false, {});
    m_confirming.reset();
}

// An insert control acts at once. A delete control first brings up the confirming button, and a
// second tap on it takes the button away again.
void TableView::editingControlTapped(TableViewCell& cell)
{
    const auto path = indexPathForCell(cell);
    if (!path || !m_dataSource) return;
    if (cell.m_editingStyle == TableViewCellEditingStyle::Insert) {
        m_dataSource->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Insert, *path);
        return;
    }
    // Compared first, because hiding the button clears m_confirming.
    const bool same = m_confirming == path;
    hideDeleteConfirmation();
    if (same) return;
    const std::string title = m_delegate
        ? m_delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *path)
        : systemText("Delete");
    cell.setShowsDeleteConfirmation(true, title);
    m_confirming = path;
}

void TableView::deleteConfirmationTapped(TableViewCell& cell)
{
    const auto path = indexPathForCell(cell);
    // The button goes before the data source is told, since its answer may well be to delete this
    // row and renumber the rest.
    hideDeleteConfirmation();
    if (path && m_dataSource)
        m_dataSource->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, *path);
}

// Refuses a drag while a row is being moved, or where the point lies on a visible cell's reorder
// handle, so that the finger moves the row and not the content.
bool TableView::dragMayBeginAt(gfx::Point point)
{
    if (m_reorder) return false;
    for (const auto& [path, cell] : m_visible) {
        const View* handle = cell->reorderControl();
        if (handle && handle->pointInside(convertPointToView(point, handle), nullptr)) return false;
    }
    return true;
}

// Follows one finger on a cell's handle through its phases. The row stays within its own section,
// and until the finger lifts only m_reorder and frames change; the data source hears of the move
// once, at the end.
void TableView::reorderTouch(TableViewCell& cell, const TouchSet& touches, ReorderPhase phase)
{
    if (touches.empty()) return;
    const double y = touches.front()->locationInView(this).y;
    if (phase == ReorderPhase::Began) {
        const auto path = indexPathForCell(cell);
        if (!m_editing || !path || m_reorder) return;
        hideDeleteConfirmation();
        // The row starts out as its own target. The finger's and the cell's y are kept so that
        // later moves are measured from the start.
        m_reorder = Reorder { *path, *path, m_visible[*path], y, cell.frame().y() };
        bringSubviewToFront(&cell);
        return;
    }
    if (!m_reorder || m_reorder->cell.get() != &cell) return;
    const Section& section = m_sections[size_t(m_reorder->from.section)];
    if (phase == ReorderPhase::Moved) {
        const double top = section.offsets.front();
        const double bottom = section.offsets.back() + section.heights.back() - cell.frame().height();
        // Keeps the cell between the section's first row and the bottom of its last.
        const double cellY = std::clamp(m_reorder->cellStartY + y - m_reorder->touchStartY, top, bottom);
        cell.setFrame({ cell.frame().x(), cellY, cell.frame().width(), cell.frame().height() });
        const double middle = cellY + cell.frame().height() / 2;
        // The row whose place holds the cell's middle is the target. With 44 point rows from 0,
        // row 1 pulled down by 50 stands at 94, its middle at 116, so the target is row 2, which
        // begins at 88.
        int to = int(std::upper_bound(section.offsets.begin(), section.offsets.end(), middle) - section.offsets.begin())
            - 1;
        to = std::clamp(to, 0, int(section.offsets.size()) - 1);
        // Neighbours are animated only when the target changes, not at each move of the finger.
        if (to != m_reorder->to.row) {
            m_reorder->to.row = to;
            ViewAnimation::animate(kReorderAnimationDuration, [this] { layoutCells(); });
        }
        return;
    }
    Reorder reorder = std::move(*m_reorder);
    // Cleared before the layout below, which would otherwise still leave the dragged cell where it
    // is.
    m_reorder.reset();
    if (phase == ReorderPhase::Ended && reorder.to != reorder.from) {
        // The cells take their new rows before the data source hears of the move, as the rows show it already.
        std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
        const int from = reorder.from.row, to = reorder.to.row;
        // Gives the cells the numbers their places already show: moving row 1 to 3 turns 1 into 3,
        // 2 into 1 and 3 into 2.
        for (auto& [path, visible] : m_visible) {
            IndexPath next = path;
            if (path.section == reorder.from.section) {
                if (path.row == from)
                    next.row = to;
                else if (from < to && path.row > from && path.row <= to)
                    --next.row;
                else if (to < from && path.row >= to && path.row < from)
                    ++next.row;
            }
            moved[next] = visible;
        }
        m_visible = std::move(moved);
        if (m_selected == reorder.from) m_selected = reorder.to;
        m_dataSource->tableViewMoveRowAtIndexPath(*this, reorder.from, reorder.to);
        // Rows may differ in height, so the offsets are worked out again in the new order.
        rebuildGeometry();
    }
    // The finger moved the cell without touching m_layoutFrame. Without this reset, a cell
    // returning to its old place would seem to be there already and stay where it was let go.
    for (auto& [path, visible] : m_visible) visible->m_layoutFrame.reset();
    ViewAnimation::animate(kReorderAnimationDuration, [this] { layoutCells(); });
}

// --- Selection by touch

std::optional<IndexPath> TableView::rowAtTouch(const TouchSet& touches) const
{
    if (touches.empty()) return std::nullopt;
    const gfx::Point point = touches.front()->locationInView(this);
    // A finger outside the visible part of the table is on no row, even if its position falls on
    // one further down.
    if (!bounds().contains(point)) return std::nullopt;
    return indexPathForRowAtPoint(point);
}

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    if (m_confirming) {
        // A tap anywhere else first takes the confirming button away.
        hideDeleteConfirmation();
        // That touch is used up: it highlights and selects nothing.
        return;
    }
    // While one row is held, a further touch does not take over.
    if ((m_editing && !m_allowsSelectionDuringEditing) || m_touchedRow) return;
    m_touchedRow = rowAtTouch(touches);
    if (m_touchedRow)
        if (auto* cell = cellForRowAtIndexPath(*m_touchedRow)) cell->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet& touches, const Event&)
{
    // Once the finger has left the row the touch is over for good; sliding back does not highlight
    // it again.
    if (!m_touchedRow || rowAtTouch(touches) == m_touchedRow) return;
    if (auto* cell = cellForRowAtIndexPath(*m_touchedRow)) cell->setHighlighted(false);
    m_touchedRow.reset();
}

void TableView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_touchedRow) return;
    // Forgotten before the delegate is called, so that the delegate may reload or change rows
    // freely; path is a copy of its own.
    const IndexPath path = *std::exchange(m_touchedRow, std::nullopt);
    if (auto* cell = cellForRowAtIndexPath(path)) cell->setHighlighted(false);
    if (rowAtTouch(touches) != path) return;
    // Selected first, so the delegate finds the row selected and can deselect it straight away.
    selectRowAtIndexPath(path, false);
    if (m_delegate) m_delegate->tableViewDidSelectRowAtIndexPath(*this, path);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    if (!m_touchedRow) return;
    if (auto* cell = cellForRowAtIndexPath(*m_touchedRow)) cell->setHighlighted(false);
    m_touchedRow.reset();
}

} // namespace lumentra::ui
