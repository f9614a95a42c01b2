#pragma once
// The bar a shelf shows at its top while a book pick is on: a black bar, 44 points high, that says to tap a cover
// (two lines at most, centred between the bar's ends) and holds the Cancel button that ends the pick. Main
// thread only.
#include <functional>
#include <memory>

#include "ui/controls/Toolbar.h"

namespace lumentra {

namespace ui {
class Label;
}

class BookPickBar : public ui::Toolbar {
public:
    static constexpr double kHeight = 44;

    // As wide as `width`, resizing with its superview's width; `cancel` runs on a tap on Cancel.
    BookPickBar(double width, std::function<void()> cancel);

    ui::Label& caption() const { return *m_caption; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_caption;
};

} // namespace lumentra
