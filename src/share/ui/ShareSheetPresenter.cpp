#include "share/ui/ShareSheetPresenter.h"

#include "share/book/BookShareElement.h"
#include "share/book/BookSharer.h"
#include "share/ui/QVSHRActionSheet.h"
#include "ui/core/Window.h"
#include "ui/presentation/AlertView.h"
#include "util/net/Reachability.h"

namespace lumentra {

bool ShareSheetPresenter::connected()
{
    const std::shared_ptr<Reachability> internet = Reachability::reachabilityForInternetConnection();
    return internet && internet->currentReachabilityStatus() != NetworkNotReachable;
}

void ShareSheetPresenter::presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView)
{
    if (!element) return;
    if (!connected()) {
        ui::AlertView::create("Нет соединения", "Вы не подключены к Интернет.", {}, "Ok", {})->show();
        return;
    }
    // Over the whole window, as the platform's sheet shows itself: inside the reading view its gesture
    // recognizers would take the taps meant for the buttons.
    ui::View* window = baseView.window();
    QVSHRActionSheet::actionSheetForItem(BookSharer::SHRItemFromBookShareElement(*element))
        ->showInView(window ? *window : baseView);
}

} // namespace lumentra
