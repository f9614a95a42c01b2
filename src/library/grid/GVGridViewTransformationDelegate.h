#pragma once
// What the grid asks while two fingers turn a cell into its full-size view. Without one the grid's pinch,
// rotation and two-finger pan never begin.
#include <memory>

#include "graphics/Size.h"
#include "ui/core/Device.h"

namespace lumentra::ui {
class View;
}

namespace lumentra::library {

class GVGridView;
class GVGridViewCell;

class GVGridViewTransformationDelegate {
public:
    virtual ~GVGridViewTransformationDelegate() = default;
    virtual gfx::Size sizeInFullSizeForCell(
        GVGridView& grid, GVGridViewCell& cell, int index, ui::InterfaceOrientation orientation)
        = 0;
    virtual std::shared_ptr<ui::View> fullSizeViewForCell(GVGridView& grid, GVGridViewCell& cell, int index) = 0;
    virtual void didStartTransformingCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/) { }
    virtual void didEnterFullSizeForCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/) { }
    virtual void didEndTransformingCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/) { }
};

} // namespace lumentra::library
