/*
 * Hands an item's picture to the installed print controller and turns its answer into the share's
 * outcome. A valid item goes from send to print, which gives the controller its settings and
 * picture before presenting it. The result comes later through the completion, which takes the
 * presented view down and then reports a finish or a failure.
 */
#include "share/services/local/SHRPrint.h"

#include "foundation/Error.h"
#include "share/core/ShareText.h"
#include "share/services/local/SHRPrintController.h"
#include "share/ui/SHR.h"
#include "ui/core/Device.h"

namespace lumentra {

SHRPrint::SHRPrint()
    : SHRSharer("SHRPrint")
{
}

std::string SHRPrint::sharerTitle() const
{
    return SHRLocalizedText("Print");
}

bool SHRPrint::canShare() const
{
    const auto controller = SHRPrintController::sharedPrintController();
    return controller && controller->isPrintingAvailable();
}

bool SHRPrint::send()
{
    setQuiet(true);
    if (!validateItem()) return false;
    return print();
}

bool SHRPrint::print()
{
    const auto controller = SHRPrintController::sharedPrintController();
    if (!controller) return false;
    controller->setPrintInfo({ SHRPrintOutputType::Photo, false });
    controller->setPrintingItem(item()->image);
    // The completion owns the sharer, so it is still there to report however long the print view
    // stays open.
    auto self = std::static_pointer_cast<SHRPrint>(shared_from_this());
    // An unfinished print counts as a failure even when no error comes with it; a default Error
    // then stands in.
    SHRPrintController::Completion completion = [self](SHRPrintController&, bool completed, const fnd::Error* error) {
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
        if (completed)
            self->sendDidFinish();
        else
            self->sendDidFailWithError(error ? *error : fnd::Error());
    };
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        ui::ViewController* rootController = SHR::currentHelper().rootViewForCustomUIDisplay();
        ui::View* root = rootController ? &rootController->view() : nullptr;
        const gfx::Rect bounds = root ? root->bounds() : gfx::Rect();
        // As the platform's sharer placed it: a rectangle the size of the view, from its middle.
        controller->presentFromRect({ bounds.width() * 0.5, bounds.height() * 0.5, bounds.width(), bounds.height() },
            root, true, std::move(completion));
    } else {
        controller->presentAnimated(true, std::move(completion));
    }
    // True means that printing was presented, not that it is done.
    return true;
}

} // namespace lumentra
