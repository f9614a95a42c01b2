#include "engine/book/ScreenScale.h"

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

} // namespace lumentra
