#pragma once
// What the grid asks of its data source, in this order when it reloads.
#include <memory>

#include "graphics/Size.h"
#include "ui/core/Device.h"

namespace lumentra::library {

class GVGridView;
class GVGridViewCell;

class GVGridViewDataSource {
public:
    virtual ~GVGridViewDataSource() = default;
    virtual int numberOfItemsInGVGridView(GVGridView& grid) = 0;
    // The size of every cell in that interface orientation.
    virtual gfx::Size sizeForItemsInInterfaceOrientation(GVGridView& grid, ui::InterfaceOrientation orientation) = 0;
    // A cell for the item, once for each position that comes into the loaded range (take one from the grid's
    // dequeueReusableCell first).
    virtual std::shared_ptr<GVGridViewCell> cellForItemAtIndex(GVGridView& grid, int index) = 0;
    // Whether the item's cell shows its delete button in edit mode; yes unless answered.
    virtual bool canDeleteItemAtIndex(GVGridView& /*grid*/, int /*index*/) { return true; }
};

} // namespace lumentra::library
