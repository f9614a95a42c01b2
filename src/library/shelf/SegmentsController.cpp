#include "library/shelf/SegmentsController.h"

#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SegmentedControl.h"

namespace lumentra {

SegmentsController::SegmentsController(std::shared_ptr<ui::NavigationController> navigationController,
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers)
    : m_navigationController(std::move(navigationController))
    , m_viewControllers(std::move(viewControllers))
{
}

void SegmentsController::indexDidChangeForSegmentedControl(ui::SegmentedControl& control)
{
    const int index = control.selectedSegmentIndex();
    if (index < 0 || index >= int(m_viewControllers.size()) || !m_navigationController) return;
    const std::shared_ptr<ui::ViewController>& screen = m_viewControllers[size_t(index)];
    // A screen dropped from the stack here (a reading screen among them) hears of it as it disappears.
    m_navigationController->setViewControllers({ screen });
    screen->navigationItem().setTitleView(std::static_pointer_cast<ui::View>(control.shared_from_this()));
}

} // namespace lumentra
