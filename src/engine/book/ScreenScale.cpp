#include "engine/book/ScreenScale.h"

#include <atomic>

#include "foundation/Bundle.h"

namespace lumentra {

// The bundle keeps the one value, so that images and layout can never disagree on the scale.
double screenScale()
{
    return fnd::Bundle::screenScale();
}

void setScreenScale(double scale)
{
    fnd::Bundle::setScreenScale(scale);
}

namespace {
std::atomic<bool> g_tablet { false };
}

bool tabletFlag()
{
    return g_tablet.load();
}

void setTabletFlag(bool tablet)
{
    g_tablet.store(tablet);
}

} // namespace lumentra
