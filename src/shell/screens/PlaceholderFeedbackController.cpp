/*
 * Shows a book's name and a button that sends the user back to the shelf to pick another book. The
 * views are made in loadView, and the button leads through chooseBook to the static startPicking,
 * which keeps no state of its own and so can serve another form too. The shelf is held weakly
 * throughout, and is locked where it is needed.
 */
#include "shell/screens/PlaceholderFeedbackController.h"

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "foundation/Bundle.h"
#include "library/service/BookPickingShelf.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/core/View.h"

namespace lumentra {

namespace {

constexpr double kButtonWidth = 250;
constexpr double kButtonHeight = 35;
constexpr double kMargin = 10;

} // namespace

PlaceholderFeedbackController::PlaceholderFeedbackController(
    std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
    : m_book(std::move(book))
    , m_springBoard(std::move(springboard))
{
    setTitle(kTitle);
}

ui::Button& PlaceholderFeedbackController::pickFileButton()
{
    // Asking for the view makes loadView run if it has not yet; before that m_pickFileButton is
    // null.
    view();
    return *m_pickFileButton;
}

void PlaceholderFeedbackController::loadView()
{
    // The base class makes the root view, which view() returns from here on.
    ui::ViewController::loadView();
    ui::View& root = view();
    root.setBackgroundColor(gfx::Color::whiteColor());
    const double width = root.bounds().width();

    m_bookName = std::make_shared<ui::Label>(gfx::Rect(kMargin, kMargin, width - 2 * kMargin, 30));
    m_bookName->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_bookName->setTextAlignment(ui::TextAlignment::Center);
    m_bookName->setText(m_book ? m_book->bookName() : std::string());
    root.addSubview(m_bookName);

    // Centred below the name: in a root 320 wide it starts at x = (320 - 250) / 2 = 35 and y = 2 *
    // 10 + 30 = 50. The two flexible margins keep it centred when the width changes.
    m_pickFileButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect,
        gfx::Rect((width - kButtonWidth) / 2, 2 * kMargin + 30, kButtonWidth, kButtonHeight));
    m_pickFileButton->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin);
    m_pickFileButton->setTitle(fnd::localizedString("FEEDBACK_BOOK"));
    // The form owns the button and the button its action, so a strong capture would keep both
    // alive for good.
    m_pickFileButton->addTarget(
        ui::ControlEventTouchUpInside, [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::Control&) {
            if (auto self = weak.lock()) static_cast<PlaceholderFeedbackController&>(*self).chooseBook();
        });
    root.addSubview(m_pickFileButton);
}

void PlaceholderFeedbackController::chooseBook()
{
    startPicking(m_springBoard, *this);
}

void PlaceholderFeedbackController::startPicking(
    const std::weak_ptr<BookPickingShelf>& springboard, ui::ViewController& form)
{
    // Without a shelf no picking starts, but the form is still closed.
    auto shelf = springboard.lock();
    if (shelf) {
        // The shelf is to keep this callback, so it holds the shelf weakly and does nothing once
        // the shelf is gone.
        shelf->pickBookAndReportTo([weak = springboard](const std::shared_ptr<EMBook>& book) {
            if (auto picker = weak.lock()) picker->bookChoosen(book);
        });
    }
    // The form's container (its navigation controller), else the form, leaves its presenter.
    ui::ViewController* parent = form.parentViewController();
    (parent ? *parent : form).dismissModalViewControllerAnimated(true);
    if (shelf && !tabletFlag()) {
        if (ui::NavigationController* navigation = shelf->pickingShelfController().navigationController())
            navigation->popToRootViewControllerAnimated(true);
    }
}

} // namespace lumentra
