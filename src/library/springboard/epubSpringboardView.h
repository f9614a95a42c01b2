#pragma once
// A paged grid of equally sized tiles: one page per view width, scrolled sideways page by page with a page
// control under it, filled row by row. Only the tiles of the current page and its two neighbours are in the
// view; the others wait in reuse lists keyed by identifier. Editing shows delete marks; a mark's tap deletes
// after a confirmation; a tap reports a selection; a long press drags a tile to a new place, across pages
// (epubSpringboardViewDrag.cpp).
//
// With C the tiles of a page (rows × columns) and W the container's width, the item at index i is on page
// i div C, in slot i − page × C, row slot div columns. Reloads asked for in one pass of the main run loop are one
// reload; a grid where no tile fits (C = 0) or of no width loads nothing and has no pages. While a tile is being
// dragged, reloads wait for its release. Main thread only; reloadData may be called from any thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Rect.h"
#include "ui/presentation/AlertViewDelegate.h"
#include "ui/controls/ScrollViewDelegate.h"
#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class PageControl;
class ScrollView;
} // namespace ui

class epubSpringboardElement;
class epubSpringboardViewDataSource;
class epubSpringboardViewDelegate;

class epubSpringboardView : public ui::View, public ui::ScrollViewDelegate, public ui::AlertViewDelegate {
public:
    static constexpr double kPageControlHeight = 20;
    static constexpr const char* kFirstLoadComplete = "firstLoadComplete";
    // Deletion animations (deleteElementsAtIndexPaths).
    enum DeleteAnimation { DeleteAnimationFade = 0, DeleteAnimationShrink = 1 };
    // Drag constants: the page edge zones, the lifted tile's growth on each side, the favour of the present place.
    static constexpr double kEdgeZone = 50;
    static constexpr double kLiftGrowth = 10;
    static constexpr double kStayBonus = 5;

    explicit epubSpringboardView(const gfx::Rect& frame);
    ~epubSpringboardView() override;

    // --- Geometry (a new frame also sizes the container and lays the tiles out again)
    gfx::Size elementSize() const { return m_elementSize; }
    void setElementSize(gfx::Size size);
    double minHorizontalSpacing() const { return m_minHorizontalSpacing; }
    void setMinHorizontalSpacing(double spacing);
    double minVerticalSpacing() const { return m_minVerticalSpacing; }
    void setMinVerticalSpacing(double spacing);
    // The rectangle of the tile at `index` in the container; the zero rectangle while no tile fits a page.
    gfx::Rect elementRectForIndex(int index) const;

    // --- Data
    epubSpringboardViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(epubSpringboardViewDataSource* dataSource) { m_dataSource = dataSource; }
    epubSpringboardViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(epubSpringboardViewDelegate* delegate) { m_delegate = delegate; }
    void reloadData();
    std::shared_ptr<epubSpringboardElement> dequeueReusableElementWithIdentifier(const std::string& identifier);
    // The loaded tile at `index`; null when its page is not loaded.
    std::shared_ptr<epubSpringboardElement> elementForIndexPath(int index) const;
    // The index of a loaded tile; none when it is not loaded.
    std::optional<int> indexPathForElement(const epubSpringboardElement& element) const;
    // The data source has already removed the items at `indexes`; their tiles fade (or shrink) out and the
    // tiles after them move up.
    void deleteElementsAtIndexPaths(std::vector<int> indexes, DeleteAnimation animation);
    // Loads the first `count` tiles of `page` (a page already loaded, or outside the pages, loads nothing).
    void loadNElements(int count, int page);

    // --- Pages
    int displayedPage() const;
    void setDisplayedPage(int page);
    void activePageChanged();

    // --- Editing and selection
    bool editing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    // Stores the flag only.
    void setEditing(bool editing) { m_editing = editing; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

    // --- From the tiles
    void elementTaped(epubSpringboardElement& element);
    void deleteMarkTapped(epubSpringboardElement& element);
    void elementPressed(epubSpringboardElement& element);
    void elementMoved(epubSpringboardElement& element, gfx::Point position);
    void elementReleased(epubSpringboardElement& element);

    // --- State, for the screen and tests
    bool dragging() const { return m_dragging; }
    std::optional<int> startDraggingPosition() const { return m_startDraggingPosition; }
    std::optional<int> currentDraggingPosition() const { return m_currentDraggingPosition; }
    void setStartDraggingPosition(std::optional<int> index) { m_startDraggingPosition = index; }
    void setCurrentDraggingPosition(std::optional<int> index) { m_currentDraggingPosition = index; }
    bool recentPageSwitch() const { return m_recentPageSwitch; }
    int rowsCount() const { return m_rowsCount; }
    int columnsCount() const { return m_columnsCount; }
    double horizontalSpacing() const { return m_horizontalSpacing; }
    double verticalSpacing() const { return m_verticalSpacing; }
    int pagesCount() const { return m_pagesCount; }
    int elementsCount() const { return m_elementsCount; }
    int currentPage() const { return m_currentPage; }
    bool reloadScheduled() const { return m_reloadScheduled; }
    // The loaded pages and their tiles in slot order.
    const std::map<int, std::vector<std::shared_ptr<epubSpringboardElement>>>& currentVisibleElements() const
    {
        return m_currentVisibleElements;
    }
    size_t reusableCount(const std::string& identifier) const;
    ui::ScrollView& containerView() { return *m_containerView; }
    ui::PageControl& pageControl() { return *m_pageControl; }

    // Whether "firstLoadComplete" has been posted in this process; tests may start over.
    static bool firstLoadPosted();
    static void resetFirstLoadForTesting();

    // ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // AlertViewDelegate: the delete confirmation's answer.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

protected:
    void frameDidChange() override;

private:
    using Page = std::vector<std::shared_ptr<epubSpringboardElement>>;

    std::shared_ptr<epubSpringboardView> self();
    int tilesPerPage() const { return m_rowsCount * m_columnsCount; }
    double containerWidth() const;
    double containerHeight() const;
    bool paged() const { return tilesPerPage() > 0 && containerWidth() > 0; }
    void recalculateLayout();
    void performReload();
    void loadIndex(int index);
    void unloadPage(int page);
    void enqueue(const std::shared_ptr<epubSpringboardElement>& element);
    // Sets the container's offset without the scroll report counting as the user's.
    void setOffsetQuietly(gfx::Point offset);
    // Moves a tile by `n` places: its rectangle and, across pages, its page list; a tile whose new page is not
    // loaded goes to its reuse list.
    void moveElement(const std::shared_ptr<epubSpringboardElement>& element, int n);
    void setPagesCount(int pages);
    // Drag steps (epubSpringboardViewDrag.cpp).
    void turnPageBack(epubSpringboardElement& element, int page, int slot, int row);
    void turnPageForward(epubSpringboardElement& element, int page, int slot, int row);
    void stepTowards(gfx::Point point);

    gfx::Size m_elementSize;
    double m_minHorizontalSpacing = 0;
    double m_minVerticalSpacing = 0;
    int m_rowsCount = 0;
    int m_columnsCount = 0;
    double m_horizontalSpacing = 0;
    double m_verticalSpacing = 0;
    int m_pagesCount = 0;
    int m_elementsCount = 0;
    int m_currentPage = 0;
    std::map<std::string, std::vector<std::shared_ptr<epubSpringboardElement>>> m_reusableElements;
    std::map<int, Page> m_currentVisibleElements;
    std::shared_ptr<ui::ScrollView> m_containerView;
    std::shared_ptr<ui::PageControl> m_pageControl;
    bool m_editing = false;
    bool m_allowsSelection = true;
    bool m_allowsSelectionDuringEditing = false;
    bool m_reloadScheduled = false;
    bool m_blockScrollInput = false;
    // A reload asked for while a tile was dragged, run at its release.
    bool m_reloadAfterDrag = false;
    // Counts reloads, so that a delete confirmation answered after one deletes nothing.
    unsigned m_reloadGeneration = 0;
    std::weak_ptr<epubSpringboardElement> m_elementBeingDeleted;
    unsigned m_deletionGeneration = 0;
    bool m_dragging = false;
    bool m_recentPageSwitch = false;
    std::optional<int> m_startDraggingPosition;
    std::optional<int> m_currentDraggingPosition;
    epubSpringboardViewDataSource* m_dataSource = nullptr;
    epubSpringboardViewDelegate* m_delegate = nullptr;
};

} // namespace lumentra
