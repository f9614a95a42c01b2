#pragma once
// Small helpers the grid, its cells and its drag use on recognizers and views: ending a gesture from code,
// asking whether one is under way, the shake animation of a view, and a depth-first walk over subviews.
#include <functional>

namespace lumentra::ui {
class GestureRecognizer;
class View;
} // namespace lumentra::ui

namespace lumentra::library {

class GVGridViewAdditions {
public:
    // The layer animation key of the shake.
    static constexpr const char* kShakeAnimationKey = "shakeAnimation";

    // Cancels whatever the recognizer is doing by switching it off and on again; its enabled flag stays as it
    // was.
    static void end(ui::GestureRecognizer& recognizer);
    // Began or changed.
    static bool hasRecognizedValidGesture(const ui::GestureRecognizer& recognizer);

    // On: the view's layer swings 0.03 rad either way about its present transform, 0.13 s each way, for good;
    // off: it stops. Starting again replaces the running shake.
    static void shakeStatus(ui::View& view, bool shaking);

    // Visits the subviews depth first, each before its own subviews. A block that sets `stop` ends the walk
    // of its level (the levels above go on).
    using SubviewBlock = std::function<void(ui::View& view, bool& stop)>;
    static void recursiveEnumerateSubviewsUsingBlock(ui::View& view, const SubviewBlock& block);
};

} // namespace lumentra::library
