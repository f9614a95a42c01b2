/*
 * Works on the recognizers and views it is handed and keeps no state of its own: a shake lives in
 * the view's layer under one key, so stopping it needs only the view, and the subview walk
 * recurses over a copy of each level.
 */
#include "library/grid/GVGridViewAdditions.h"

#include <memory>
#include <vector>

#include "ui/gestures/GestureRecognizer.h"
#include "ui/core/Layer.h"
#include "ui/core/LayerAnimation.h"
#include "ui/core/View.h"

namespace lumentra::library {

namespace {
constexpr double kShakeAngle = 0.03;
constexpr double kShakeDuration = 0.13;
// The largest single-precision float: for good.
constexpr double kForever = 3.40282347e38;
} // namespace

void GVGridViewAdditions::end(ui::GestureRecognizer& recognizer)
{
    // Read before the switch-off overwrites it, so a recognizer that came in disabled stays
    // disabled.
    const bool enabled = recognizer.isEnabled();
    recognizer.setEnabled(false);
    recognizer.setEnabled(enabled);
}

bool GVGridViewAdditions::hasRecognizedValidGesture(const ui::GestureRecognizer& recognizer)
{
    return recognizer.state() == ui::GestureRecognizerState::Began
        || recognizer.state() == ui::GestureRecognizerState::Changed;
}

void GVGridViewAdditions::shakeStatus(ui::View& view, bool shaking)
{
    ui::Layer& layer = view.layer();
    if (!shaking) {
        layer.removeAnimationForKey(kShakeAnimationKey);
        return;
    }
    auto shake = ui::LayerAnimation::basic("transform");
    shake.setDuration(kShakeDuration);
    shake.setAutoreverses(true);
    shake.setRepeatCount(kForever);
    shake.setRemovedOnCompletion(false);
    // Both ends start from the transform of this moment: a view already turned by 0.5 rad swings
    // between 0.47 and 0.53.
    const gfx::AffineTransform current = layer.affineTransform();
    shake.setFromValue(current.rotated(-kShakeAngle));
    shake.setToValue(current.rotated(kShakeAngle));
    layer.addAnimation(shake, kShakeAnimationKey);
}

void GVGridViewAdditions::recursiveEnumerateSubviewsUsingBlock(ui::View& view, const SubviewBlock& block)
{
    if (!block) return;
    // A copy: the block may change the tree.
    const std::vector<std::shared_ptr<ui::View>> subviews = view.subviews();
    for (const auto& subview : subviews) {
        bool stop = false;
        block(*subview, stop);
        // Skips this view's own subviews and its later siblings; the caller's loop is not told and
        // goes on.
        if (stop) return;
        recursiveEnumerateSubviewsUsingBlock(*subview, block);
    }
}

} // namespace lumentra::library
