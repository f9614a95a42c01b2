/*
 * Holds an alert's texts, buttons and added views, and carries the answer back to its delegate.
 * show() passes the alert to the alert center on the main run loop, and dismissWithButtonIndex()
 * later reports the press.
 */
#include "ui/presentation/AlertView.h"

#include "foundation/RunLoop.h"
#include "ui/core/View.h"
#include "ui/presentation/AlertCenter.h"

namespace lumentra::ui {

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
    std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
{
    // The constructor is private, out of reach of std::make_shared. The shared_ptr made here is
    // what lets shared_from_this() work later.
    std::shared_ptr<AlertView> alert(new AlertView());
    alert->m_title = std::move(title);
    alert->m_message = std::move(message);
    alert->m_delegate = std::move(delegate);
    if (cancelButtonTitle) {
        alert->m_hasCancelButton = true;
        alert->m_buttonTitles.push_back(std::move(*cancelButtonTitle));
    }
    for (std::string& other : otherButtonTitles) alert->m_buttonTitles.push_back(std::move(other));
    return alert;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons()) return {};
    return m_buttonTitles[static_cast<size_t>(index)];
}

void AlertView::addSubview(std::shared_ptr<View> view)
{
    // Null views are dropped here, so viewWithTag() can dereference each entry unchecked.
    if (view) m_subviews.push_back(std::move(view));
}

View* AlertView::viewWithTag(int tag) const
{
    for (const auto& view : m_subviews)
        if (View* found = view->viewWithTag(tag)) return found;
    return nullptr;
}

void AlertView::show()
{
    std::shared_ptr<AlertView> self = shared_from_this();
    // The captured pointer keeps the alert alive until the main loop gets to it, even if the
    // caller lets go at once.
    fnd::RunLoop::main().performOrRun([self] { AlertCenter::defaultCenter().enqueue(self); });
}

bool AlertView::isVisible() const
{
    return AlertCenter::defaultCenter().visibleAlert().get() == this;
}

void AlertView::dismissWithButtonIndex(int index)
{
    // Held for both calls, as a delegate that lets go of the alert in the first must still get the second.
    std::shared_ptr<AlertView> self = shared_from_this();
    // A delegate that is already gone hears neither call; a live one is held through both.
    if (auto delegate = m_delegate.lock()) {
        delegate->alertViewClickedButtonAtIndex(*this, index);
        delegate->alertViewDidDismissWithButtonIndex(*this, index);
    }
}

} // namespace lumentra::ui
