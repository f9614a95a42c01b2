/*
 * Fits the view's frame to each new picture's proportions around a fixed centre, then hands the
 * picture to the base image view.
 */
#include "store/screens/UIProportionalImageView.h"

#include <algorithm>

namespace lumentra {

void UIProportionalImageView::setImage(gfx::ImageRef image)
{
    if (image && image->size().width > 0 && image->size().height > 0) {
        const gfx::Rect now = frame();
        const double side = std::max(now.width(), now.height());
        const gfx::Point centre = center();
        const double width = image->size().width, height = image->size().height;
        gfx::Size size { side, side };
        // In an 80 by 120 frame a 400 by 300 picture gives side 120 and height 120 * 300 / 400 =
        // 90. The longer side stays 120 for later pictures, so repeated changes do not shrink the
        // view.
        if (width < height)
            size.width = side * width / height;
        else if (height < width)
            size.height = side * height / width;
        setFrame({ centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height });
    }
    ui::ImageView::setImage(std::move(image));
}

} // namespace lumentra
