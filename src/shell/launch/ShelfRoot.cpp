/*
 * Builds the two shelves and the controls that switch between them. A tap on the segmented control
 * and a call to selectSegment() both end in the segments controller, which reads the index and
 * changes the shelf shown.
 */
#include "shell/launch/ShelfRoot.h"

#include "library/shelf/GridController.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/TableBookshelfController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/SegmentedControl.h"

namespace lumentra::app {

// Members are initialised in the order the class declares them: the segments controller and the
// control use the shelves and the navigation controller, so those must stay declared first.
// Controllers and titles are both listed grid first, which keeps index 0 the grid in each.
ShelfRoot::ShelfRoot(BooksManager& library)
    : m_gridShelf(std::make_shared<GridController>(library))
    , m_tableShelf(std::make_shared<TableBookshelfController>(library))
    , m_navigation(std::make_shared<ui::NavigationController>())
    , m_segments(std::make_shared<SegmentsController>(
          m_navigation, std::vector<std::shared_ptr<ui::ViewController>> { m_gridShelf, m_tableShelf }))
    , m_control(std::make_shared<ui::SegmentedControl>(
          std::vector<std::string> { m_gridShelf->title(), m_tableShelf->title() }, gfx::Rect(0, 0, 150, 30)))
{
    // A book pick started on the grid goes on on the list, so that the user who goes there sees it and can end it.
    m_tableShelf->shareBookPick(m_gridShelf->bookPick());
    m_control->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    // The weak pointer keeps the control from prolonging the switcher's life. The cast holds
    // because this target is added to a SegmentedControl alone.
    m_control->addTarget(
        ui::ControlEventValueChanged, [weak = std::weak_ptr<SegmentsController>(m_segments)](ui::Control& c) {
            if (auto switcher = weak.lock())
                switcher->indexDidChangeForSegmentedControl(static_cast<ui::SegmentedControl&>(c));
        });
    selectSegment(0);
}

ShelfRoot::~ShelfRoot() = default;

void ShelfRoot::selectSegment(int segment)
{
    m_control->setSelectedSegmentIndex(segment);
    // Called directly, so that the switch does not depend on an index set in code firing the
    // value-changed target.
    m_segments->indexDidChangeForSegmentedControl(*m_control);
}

void ShelfRoot::openFeedback()
{
    // The grid is selected first so that it is in the navigation stack; the pop then clears
    // screens above it, without animation, before the form opens.
    selectSegment(0);
    if (auto* navigation = m_gridShelf->navigationController()) navigation->popToRootViewControllerAnimated(false);
    m_gridShelf->openFeedback();
}

} // namespace lumentra::app
