/*
 * Builds the waiting sheet and handles the two ways it goes: the user's Cancel, which calls the
 * owner back, and close(), which has the presenter hide it. Both look at m_closing: once it is
 * set, Cancel does nothing, and viewDidAppear() carries out a dismissal that close() came too
 * early for. When the sheet has gone, viewDidDisappear() reports it to the presenter.
 */
#include "share/services/vkontakte/SHRVkontakteSendingView.h"

#include <cmath>

#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"

namespace lumentra {

SHRVkontakteSendingView::SHRVkontakteSendingView(std::string serviceTitle, std::function<void()> onCancel)
    : m_serviceTitle(std::move(serviceTitle))
    , m_onCancel(std::move(onCancel))
{
    setTitle(m_serviceTitle);
}

SHRVkontakteSendingView::~SHRVkontakteSendingView() = default;

void SHRVkontakteSendingView::loadView()
{
    auto root = std::make_shared<ui::View>(gfx::Rect { 0, 0, 320, 416 });
    root->setBackgroundColor(gfx::Color::whiteColor());
    const gfx::Rect b = root->bounds();
    m_spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // Rounding keeps the views on whole points. In the 320 by 416 root the spinner's centre is at
    // (160, 188), just above the label, which starts at y 208 and is 300 wide.
    m_spinner->setCenter({ std::round(b.width() / 2), std::round(b.height() / 2) - 20 });
    m_spinner->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
        | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    m_message = std::make_shared<ui::Label>(gfx::Rect { 10, std::round(b.height() / 2), b.width() - 20, 24 });
    m_message->setTextAlignment(ui::TextAlignment::Center);
    m_message->setTextColor(gfx::Color::darkGrayColor());
    m_message->setAdjustsFontSizeToFitWidth(true);
    m_message->setText(SHRLocalizedText("Saving to %@", { m_serviceTitle }));
    m_message->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin
        | ui::ViewAutoresizingFlexibleBottomMargin);
    root->addSubview(m_spinner);
    root->addSubview(m_message);
    setView(root);
}

void SHRVkontakteSendingView::viewDidLoad()
{
    // The button belongs to this controller's own navigation item, so a strong reference in its
    // action would keep the sheet alive in a circle.
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel,
        [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (!self) return;
            auto& sheet = static_cast<SHRVkontakteSendingView&>(*self);
            if (sheet.m_closing) return;
            // The owner closes the sheet as it ends the share.
            if (auto onCancel = std::move(sheet.m_onCancel)) onCancel();
        }));
    m_spinner->startAnimating();
}

void SHRVkontakteSendingView::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Asked to go while it came up: the presenter takes a dismissal only once the sheet is up.
    if (m_closing) SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHRVkontakteSendingView::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    m_spinner->stopAnimating();
    SHR::currentHelper().viewWasDismissed(this);
}

void SHRVkontakteSendingView::close()
{
    if (m_closing) return;
    m_closing = true;
    // Dropping the callback also releases whatever it captured, even if the sheet lives on for a
    // while.
    m_onCancel = nullptr;
    // The presenter is asked only when what it shows is this sheet's navigation controller;
    // otherwise the call would hide someone else's view. A sheet not yet up is left to
    // viewDidAppear().
    const auto& shown = SHR::currentHelper().currentView();
    if (isAppeared() && shown && shown.get() == navigationController())
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

} // namespace lumentra
