/*
 * Forwards each question to the device profile on every call, caching nothing.
 */
#include "engine/book/ScreenScale.h"

#include "foundation/DeviceProfile.h"

namespace lumentra {

double screenScale()
{
    return fnd::deviceScale();
}

bool tabletFlag()
{
    return fnd::isPadIdiom();
}

} // namespace lumentra
