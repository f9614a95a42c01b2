// The grid's two-finger transform of a cell to its full-size view. Its recognizers begin only with a
// transformation delegate (see gestureRecognizerShouldBegin); the transform itself is not built yet, so
// their changes are not acted on.
#include "library/grid/GVGridView.h"

namespace lumentra::library {

void GVGridView::pinchGestureUpdated() { }

void GVGridView::rotationGestureUpdated() { }

void GVGridView::panGestureUpdated() { }

} // namespace lumentra::library
