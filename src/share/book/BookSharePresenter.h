#pragma once
// Where a BookSharer hands the element the reader chose to share, with the view to show the share sheet in.
// The application's share sheet takes this place once it exists (install); until then the logging presenter does.
#include <memory>

namespace lumentra {

namespace ui {
class View;
}
class BookShareElement;

class BookSharePresenter {
public:
    virtual ~BookSharePresenter() = default;
    virtual void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView) = 0;

    // The presenter of sharers made from now on; never null. Main thread.
    static std::shared_ptr<BookSharePresenter> shared();
    // Null puts the logging one back. Main thread.
    static void install(std::shared_ptr<BookSharePresenter> presenter);
};

} // namespace lumentra
