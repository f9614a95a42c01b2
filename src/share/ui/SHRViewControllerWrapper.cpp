#include "share/ui/SHRViewControllerWrapper.h"

namespace lumentra {

// Accepts each orientation it is asked about, ignoring the argument.
bool SHRViewControllerWrapper::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return true;
}

} // namespace lumentra
