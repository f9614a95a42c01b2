#pragma once
// The switch between the shelf screens: it roots the application's navigation controller in the screen of the
// selected segment, the segmented control shown as that screen's title.
#include <memory>
#include <vector>

namespace lumentra {

namespace ui {
class NavigationController;
class SegmentedControl;
class ViewController;
} // namespace ui

class SegmentsController {
public:
    // Index in `viewControllers` = segment index.
    SegmentsController(std::shared_ptr<ui::NavigationController> navigationController,
        std::vector<std::shared_ptr<ui::ViewController>> viewControllers);

    const std::shared_ptr<ui::NavigationController>& navigationController() const { return m_navigationController; }
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const { return m_viewControllers; }

    // Replaces the whole navigation stack, without animation, by the screen of the selected segment and puts
    // the control into its navigation item as the title view. A selection outside the screens does nothing.
    void indexDidChangeForSegmentedControl(ui::SegmentedControl& control);

private:
    std::shared_ptr<ui::NavigationController> m_navigationController;
    std::vector<std::shared_ptr<ui::ViewController>> m_viewControllers;
};

} // namespace lumentra
