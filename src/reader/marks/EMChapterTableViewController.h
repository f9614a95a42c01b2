#pragma once
// The reader's navigation list: a three-way switch (contents, bookmarks, notes) over a table on the book's
// background colour. Contents rows are indented four spaces a level in the book's text colour; bookmark and
// note rows (EMBookmarksCell) list the book's marks of that kind in book order. A tap moves the reader there
// and closes the list; marks are deleted in place in edit mode (the Edit button shows while there are marks).
//
// While the pager still lays the book out, the list listens for its "parserLoaded" (posted on the loader's
// thread) from viewWillAppear to viewWillDisappear and reloads on the main thread, holding itself weakly:
// nothing runs once the list has gone. Main thread otherwise.
#include <memory>
#include <vector>

#include "engine/marks/epubMark.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/NotificationCenter.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class SegmentedControl;
class TableView;
class View;
} // namespace ui

class ContentsListHost;
class EMBookmarksCell;
class epubContentsElement;

class EMChapterTableViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    enum Segment { ContentsSegment = 0, BookmarksSegment = 1, NotesSegment = 2 };
    static constexpr const char* kChapterCellIdentifier = "chapterCell";
    static constexpr const char* kBookmarkCellIdentifier = "bookmarkCell";
    static constexpr const char* kCheckCellIdentifier = "checkCell";

    // The list of `host`'s book with its switch, table and background built; `host` is not kept alive and must
    // outlive the list's use.
    static std::shared_ptr<EMChapterTableViewController> initWithBookController(ContentsListHost& host);
    ~EMChapterTableViewController() override;

    // Places the switch and the table for a view of `width` × `height` points.
    void setSize(double width, double height);
    // Rebuilds the rows for the selected segment.
    void dataSourceChanged();
    // The pager has laid out the whole book: the table reloads.
    void parserLoaded();
    void correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation);

    ui::SegmentedControl& sourceSwitcher() const { return *m_sourceSwitcher; }
    ui::TableView& tableView() const { return *m_tableView; }
    ui::View& colorBackground() const { return *m_colorBackground; }
    int segment() const;
    // The rows of segment 0, or of segments 1 and 2.
    const std::vector<std::shared_ptr<epubContentsElement>>& contentsRows() const { return m_contentsRows; }
    const std::vector<epubMarkRef>& markRows() const { return m_markRows; }
    // Whether the list listens for the pager's "parserLoaded" now.
    bool observesParser() const { return m_parserObserver.token() != 0; }
    // The cell that measures every mark row of the process.
    static EMBookmarksCell& measuringCell();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;
    void setEditing(bool editing, bool animated) override;

    // --- Table
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewCommitEditingStyle(
        ui::TableView& tableView, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        ui::TableView& tableView, ui::IndexPath indexPath) override;

    struct Passkey { };
    EMChapterTableViewController(Passkey, ContentsListHost& host);

private:
    // The marks of the selected kind in book order.
    std::vector<epubMarkRef> filteredMarks() const;
    // The laid-out chapter of the mark, or null.
    DIZIdaChapterRef chapterOfMark(const epubMark& mark) const;
    double rowWidth() const;
    void updateEditButton();

    ContentsListHost* m_host;
    std::shared_ptr<ui::SegmentedControl> m_sourceSwitcher;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::View> m_colorBackground;
    std::vector<std::shared_ptr<epubContentsElement>> m_contentsRows;
    std::vector<epubMarkRef> m_markRows;
    fnd::ScopedObserver m_parserObserver;
};

} // namespace lumentra
