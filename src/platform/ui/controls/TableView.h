#pragma once
// A plain table: rows in sections under an optional header view, in a scroll view. Cells are asked of the data
// source only for rows on screen and go back to a reuse queue by identifier when they leave it. Rows have the
// table's rowHeight unless the delegate gives each its own.
//
// Changes: reloadData asks for everything again. Batch updates (between beginUpdates and endUpdates, or a lone
// insert, delete or reload) animate rows in, out and into their new places on the clock (0.3 s), and check
// what the platform checks: each section's new row count must be its old count plus the rows inserted less the
// rows deleted (a reloaded section may change freely), or the table throws NSInternalInconsistencyException.
//
// Sections may carry a footer: a view of the delegate's in a band under the section's rows.
//
// Sections may carry a header: a title from the data source at the delegate's height (by default 22 points in
// a plain table and 45 in a grouped one when there is a title, else 0 or 10). A grouped table shows each
// section's rows inset by 10 points as one white rounded group on a grey-blue ground, its header in dark slate
// bold type above it, and 10 points under it.
//
// A tap on a row selects it and tells the delegate (in edit mode only when allowsSelectionDuringEditing is on). In edit mode each row
// shows its editing control; a tap on a delete control shows that row's confirming button, and a tap on that
// button hands the deletion to the data source. Rows the data source lets move show a handle that drags the
// row to another place in its section; the data source hears of the move when the finger lifts. Main thread
// only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/IndexPath.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra::ui {

class TableViewDataSource;
class TableViewDelegate;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
// The platform's numbers.
enum class TableViewRowAnimation {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100
};

class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kUpdateAnimationDuration = 0.3;

    explicit TableView(const gfx::Rect& frame = gfx::Rect(), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    // Neither is owned.
    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    // The line along each row's bottom edge: single, in a light grey unless a colour is set.
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const std::optional<gfx::Color>& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<gfx::Color> color);
    // Above the first section, as wide as the table; null by default.
    const std::shared_ptr<View>& tableHeaderView() const { return m_headerView; }
    void setTableHeaderView(std::shared_ptr<View> view);

    void reloadData();
    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    // In the table's content coordinates; the null rectangle for a row that does not exist.
    gfx::Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    // The section's header band (full width) in content coordinates; the null rectangle for a section that
    // does not exist.
    gfx::Rect rectForHeaderInSection(int section) const;
    // The view showing the section's header title, or null when the section has no title.
    View* headerViewForSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point point) const;
    // The cell showing that row, or null when it is not on screen.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // A cell with that identifier from the reuse queue, prepared for reuse; null when none waits.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // The rows' cells (those on screen) and heights are asked for again; the row counts must not change.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    // Off by default.
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // Called by the cells' editing pieces.
    enum class ReorderPhase { Began, Moved, Ended, Cancelled };
    void reorderTouch(TableViewCell& cell, const TouchSet& touches, ReorderPhase phase);
    void editingControlTapped(TableViewCell& cell);
    void deleteConfirmationTapped(TableViewCell& cell);

protected:
    bool dragMayBeginAt(gfx::Point point) override;
    void contentOffsetDidChange() override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerTop = 0;
        double footerHeight = 0;
        std::string title;
        std::string footerTitle;
        std::vector<double> heights;
        std::vector<double> offsets;
    };
    struct Updates {
        std::map<int, std::vector<int>> deleted;
        std::map<int, std::vector<int>> inserted;
        std::vector<int> reloaded;
        TableViewRowAnimation insertAnimation = TableViewRowAnimation::Automatic;
        TableViewRowAnimation deleteAnimation = TableViewRowAnimation::Automatic;
        TableViewRowAnimation reloadAnimation = TableViewRowAnimation::Automatic;
    };

    void rebuildGeometry();
    double footerTitleWidth() const;
    // The band a footer title needs (without the grouped table's gap); 0 for none.
    double footerTitleHeight(const std::string& title) const;
    std::shared_ptr<View> makeFooterLabel(const Section& section, bool grouped) const;
    // The horizontal inset of rows and groups: 10 in a grouped table.
    double rowInset() const;
    // Remakes the header labels and group grounds for the sections.
    void rebuildSectionViews();
    // Makes and places the cells of the rows on screen; the others go back to the queue.
    void layoutCells();
    std::shared_ptr<TableViewCell> makeCell(IndexPath indexPath);
    void configureEditing(TableViewCell& cell, IndexPath indexPath);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void applyUpdates(Updates updates);
    void hideDeleteConfirmation();
    std::optional<IndexPath> rowAtTouch(const TouchSet& touches) const;

    TableViewStyle m_style;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    double m_rowHeight = kDefaultRowHeight;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    std::optional<gfx::Color> m_separatorColor;
    std::shared_ptr<View> m_headerView;
    // Per section: its header label (null without a title) and, in a grouped table, its ground.
    std::vector<std::shared_ptr<View>> m_sectionHeaders;
    std::vector<std::shared_ptr<View>> m_groupGrounds;
    // Per section: the delegate's footer view, or null.
    std::vector<std::shared_ptr<View>> m_sectionFooters;
    std::vector<Section> m_sections;
    bool m_geometryStale = true;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reuseQueue;
    // Cells leaving in an animation, removed at its end.
    std::vector<std::shared_ptr<TableViewCell>> m_leaving;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedRow;
    std::optional<IndexPath> m_confirming;
    int m_updateDepth = 0;
    Updates m_pending;
    bool m_editing = false;
    bool m_allowsSelectionDuringEditing = false;
    struct Reorder {
        IndexPath from;
        IndexPath to;
        std::shared_ptr<TableViewCell> cell;
        double touchStartY = 0;
        double cellStartY = 0;
    };
    std::optional<Reorder> m_reorder;
};

} // namespace lumentra::ui
