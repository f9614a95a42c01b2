/*
 * Runs the settings hub: a table of three rows leading to the FAQ, the feedback form and the
 * reader settings, over a footer with the version. loadView makes the table and sets the
 * controller as its data source and delegate, so the table's calls drive the rest. A tap on the
 * footer goes through goQuorvine to an alert, and the alert's answer opens the publisher's site.
 * Phone and tablet differ in how the hub closes and how the feedback form appears.
 */
#include "shell/settings/SettingsController.h"

#include "engine/book/ScreenScale.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "library/service/ShellScreens.h"
#include "share/core/SHRConfiguration.h"
#include "shell/about/FaqController.h"
#include "shell/settings/SettingsViewController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/TableView.h"
#include "ui/core/Application.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr const char* kShareCell = "ShareCell";
// Indexed by row, so the order must agree with the row constants that
// tableViewDidSelectRowAtIndexPath switches on.
constexpr const char* kRowTitles[] = { "STRING_FAQ", "STRING_FEEDBACK", "STRING_SETTINGS" };

} // namespace

SettingsController::SettingsController(std::weak_ptr<BookPickingShelf> springboard)
    : m_springBoard(std::move(springboard))
{
    setTitle(fnd::localizedString("STRING_ABOUT"));
}

ui::TableView& SettingsController::container()
{
    // Makes loadView run if it has not yet, since m_container is null until then.
    view();
    return *m_container;
}

void SettingsController::loadView()
{
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    if (tabletFlag()) {
        // On a tablet a close button takes the place of the back button, and dismisses the hub
        // instead of popping it.
        navigationItem().setHidesBackButton(true);
        if (auto* navigation = navigationController()) navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
        navigationItem().setLeftBarButtonItem(
            std::make_shared<ui::BarButtonItem>(fnd::localizedString("STRING_CLOSE"), ui::BarButtonItemStyle::Bordered,
                [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::BarButtonItem&) {
                    if (auto self = weak.lock()) static_cast<SettingsController&>(*self).close();
                }));
    } else {
        navigationItem().setHidesBackButton(false);
    }
    m_container = std::make_shared<ui::TableView>(gfx::Rect(), ui::TableViewStyle::Grouped);
    // The grouped table keeps its own ground: the window behind the screen is black.
    m_container->setOpaque(false);
    m_container->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_container->setDataSource(this);
    m_container->setDelegate(this);
    if (tabletFlag()) m_container->setScrollEnabled(false);
    // The table itself is the screen's view, so container() and view() give the same object.
    setView(m_container);
}

// Presents the form modally in a navigation controller of its own, which gives it a bar. No book
// is attached, and without a form nothing is presented.
void SettingsController::showFeedback()
{
    auto form = ShellScreens::shared()->makeFeedbackController(nullptr, m_springBoard);
    if (!form) return;
    auto navigation = std::make_shared<ui::NavigationController>(std::move(form));
    if (tabletFlag()) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    }
    presentModalViewController(navigation, true);
}

void SettingsController::close()
{
    // A containing controller is asked before the presenter, as the hub usually sits in a
    // navigation controller that was itself presented. With neither, nothing happens.
    ui::ViewController* presenter = parentViewController() ? parentViewController() : presentingViewController();
    if (presenter) presenter->dismissModalViewControllerAnimated(true);
}

void SettingsController::goQuorvine()
{
    // shared_from_this gives a pointer to a base class, so the cast is what reaches the delegate
    // interface.
    auto alert = ui::AlertView::create(fnd::localizedString("WARNING"), fnd::localizedString("GO_QUORVINE"),
        std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), fnd::localizedString("CANCEL"),
        { fnd::localizedString("GO_TO_WEBSITE") });
    // The tag is how alertViewClickedButtonAtIndex knows this alert, so it is set before the alert
    // is shown.
    alert->setTag(kWebSiteAlertTag);
    alert->show();
}

void SettingsController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex() || alertView.tag() != kWebSiteAlertTag) return;
    ui::Application::sharedApplication().openURL(SHRPublisherSite());
}

std::shared_ptr<ui::TableViewCell> SettingsController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    // A reused cell may come from another row, so the accessory and the title are set again each
    // time.
    auto cell = table.dequeueReusableCellWithIdentifier(kShareCell);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kShareCell);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (indexPath.row >= 0 && indexPath.row < int(std::size(kRowTitles)))
        cell->textLabel().setText(fnd::localizedString(kRowTitles[indexPath.row]));
    return cell;
}

// The first section alone has a footer. The frame's width is a starting value for the device, and
// the flexible widths of the footer, label and button follow the table from there.
std::shared_ptr<ui::View> SettingsController::tableViewViewForFooterInSection(ui::TableView&, int section)
{
    if (section != 0) return nullptr;
    const gfx::Rect frame(0, 0, tabletFlag() ? 768 : 320, 60);
    auto footer = std::make_shared<ui::View>(frame);
    footer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);

    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(gfx::Color::clearColor());
    label->setNumberOfLines(3);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(gfx::Color(0.3, 0.3, 0.3, 1));
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    // A build that names no publisher's site offers none: the footer only tells the version.
    const bool site = SHRPublisherSiteIsConfigured();
    label->setText(fnd::substituteFormat(fnd::localizedString(site ? "DEVELOPER" : "DEVELOPER_WITHOUT_SITE"),
        { version.isString() ? version.asString() : "" }));
    footer->addSubview(label);
    if (!site) return footer;

    // The button covers the whole label and is added after it, so a tap anywhere on the text
    // reaches it. A custom button draws no frame of its own, and the text shows through.
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    button->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // The table holds the footer and the controller holds the table, so a strong capture here
    // would close a cycle.
    button->addTarget(
        ui::ControlEventTouchUpInside, [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::Control&) {
            if (auto self = weak.lock()) static_cast<SettingsController&>(*self).goQuorvine();
        });
    footer->addSubview(button);
    return footer;
}

void SettingsController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    // Done first, so that the row is no longer highlighted when the user comes back from the
    // screen it opens.
    table.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    switch (indexPath.row) {
    case FaqRow:
        if (navigation) navigation->pushViewController(std::make_shared<FaqController>(), true);
        break;
    case FeedbackRow:
        // A phone presents the form modally, while a tablet pushes it onto the hub's own
        // navigation controller, so there it needs one.
        if (!tabletFlag()) {
            showFeedback();
        } else if (navigation) {
            if (auto form = ShellScreens::shared()->makeFeedbackController(nullptr, m_springBoard))
                navigation->pushViewController(form, true);
        }
        break;
    case SettingsRow:
        if (navigation) navigation->pushViewController(std::make_shared<SettingsViewController>(), true);
        break;
    default:
        break;
    }
}

} // namespace lumentra
