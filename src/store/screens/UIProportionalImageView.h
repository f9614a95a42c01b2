#pragma once
// An image view that keeps its picture's proportions: each new picture resizes the view about its centre so
// that the picture's longer side spans the larger of the view's width and height, the other side in
// proportion. Main thread only.
#include "ui/controls/ImageView.h"

namespace lumentra {

class UIProportionalImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;

    // Null clears the picture and leaves the frame.
    void setImage(gfx::ImageRef image);
};

} // namespace lumentra
