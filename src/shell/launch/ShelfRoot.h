#pragma once
// The application's root screen: a navigation controller that the segment switch roots in the grid shelf
// (segment 0, "BOOKSHELF") or the table shelf ("TABLE"), made in that order, its segmented control shown as the
// title of the shelf on screen. Main thread, once the library exists.
#include <memory>

namespace lumentra {

namespace ui {
class NavigationController;
class SegmentedControl;
} // namespace ui

class BooksManager;
class GridController;
class SegmentsController;
class TableBookshelfController;

namespace app {

class ShelfRoot {
public:
    // Makes both shelves over `library` (which must outlive them) and selects segment 0.
    explicit ShelfRoot(BooksManager& library);
    ~ShelfRoot();
    ShelfRoot(const ShelfRoot&) = delete;
    ShelfRoot& operator=(const ShelfRoot&) = delete;

    const std::shared_ptr<ui::NavigationController>& navigation() const { return m_navigation; }
    const std::shared_ptr<GridController>& gridShelf() const { return m_gridShelf; }
    const std::shared_ptr<TableBookshelfController>& tableShelf() const { return m_tableShelf; }
    SegmentsController& segments() const { return *m_segments; }
    ui::SegmentedControl& control() const { return *m_control; }

    // Shows the shelf of `segment` as the user's choice on the control does.
    void selectSegment(int segment);
    // The route to the feedback form: the grid shelf at the root of its stack, then its feedback.
    void openFeedback();

private:
    std::shared_ptr<GridController> m_gridShelf;
    std::shared_ptr<TableBookshelfController> m_tableShelf;
    std::shared_ptr<ui::NavigationController> m_navigation;
    std::shared_ptr<SegmentsController> m_segments;
    std::shared_ptr<ui::SegmentedControl> m_control;
};

} // namespace app
} // namespace lumentra
