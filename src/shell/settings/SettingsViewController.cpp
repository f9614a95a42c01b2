/*
 * Fills a grouped table from constant row tables and carries each switch's state to and from the
 * shared SettingsManager. A tag joins the two directions: settingOfTag reads the value when a cell
 * is filled, and switcherChangeValue stores it when the switch is flipped. Section numbers depend
 * on the tablet flag, so the section count, the row counts and alignmentSection must change
 * together. No setting is cached here, so reloading the table shows the manager's current values.
 */
#include "shell/settings/SettingsViewController.h"

#include "engine/book/ScreenScale.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Thread.h"
#include "shell/settings/BoolTableViewCell.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/core/Device.h"

namespace lumentra {

namespace {

constexpr const char* kBoolCell = "BoolCell";

struct SwitchRow {
    const char* label;
    int tag;
};

// The row index in section 0 indexes this table, and its size gives the row count. A new entry
// therefore appears by itself, but its tag needs a case in both settingOfTag and
// switcherChangeValue.
constexpr SwitchRow kSwitchRows[] = {
    { "Hyphenation", SettingsViewController::HyphenationTag },
    { "Antialiasing", SettingsViewController::AntialiasingTag },
    { "DoubleTap", SettingsViewController::DoubleTapTag },
};
constexpr SwitchRow kLandscapeRow = { "singleLandscape", SettingsViewController::SingleLandscapeTag };
// The index is also the value stored as the alignment: choosing the second row stores 1.
// Reordering the entries would change what an already stored number selects.
constexpr const char* kAlignmentRows[] = { "TEXT_LEFT_ALIGN", "TEXT_CENTER_ALIGN" };

// The function object is allocated once and never deleted, so no destructor runs for it at exit.
// While it is empty, switcherChangeValue starts its own thread instead.
std::function<void()>& initHyphenationHook()
{
    static auto* hook = new std::function<void()>();
    return *hook;
}

// An unknown tag reads as off, just as switcherChangeValue ignores one.
bool settingOfTag(int tag)
{
    SettingsManager& settings = SettingsManager::manager();
    switch (tag) {
    case SettingsViewController::HyphenationTag:
        return settings.hyphenationIsEnabled();
    case SettingsViewController::AntialiasingTag:
        return settings.blurIsEnable();
    case SettingsViewController::DoubleTapTag:
        return settings.doubleTapIsEnable();
    case SettingsViewController::SingleLandscapeTag:
        return settings.singlePageLandscape();
    default:
        return false;
    }
}

} // namespace

SettingsViewController::SettingsViewController()
{
    setTitle(fnd::localizedString("STRING_SETTINGS"));
}

ui::TableView& SettingsViewController::tableView()
{
    // Called for its effect: m_tableView is created in loadView, so the view has to exist before
    // the dereference.
    view();
    return *m_tableView;
}

int SettingsViewController::alignmentSection()
{
    // On a tablet section 1 is taken by the single landscape switch, which pushes the alignment
    // down to 2.
    return tabletFlag() ? 2 : 1;
}

void SettingsViewController::loadView()
{
    const gfx::Size screen = ui::Device::currentDevice().screenSize();
    auto root = std::make_shared<ui::View>(gfx::Rect(0, 0, screen.width, screen.height));
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setOpaque(false);
    setView(root);

    // The button belongs to this controller's own navigation item, so a strong capture would keep
    // the controller alive in a cycle. The weak pointer has the base type, hence the downcast.
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(fnd::localizedString("STRING_DONE"), ui::BarButtonItemStyle::Bordered,
            [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::BarButtonItem&) {
                if (auto self = weak.lock()) static_cast<SettingsViewController&>(*self).close();
            }));
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, true);

    m_tableView = std::make_shared<ui::TableView>(root->frame(), ui::TableViewStyle::Grouped);
    // The grouped table keeps its own ground: the window behind the screen is black.
    m_tableView->setOpaque(false);
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    if (tabletFlag()) m_tableView->setScrollEnabled(false);
    root->addSubview(m_tableView);
}

void SettingsViewController::close()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void SettingsViewController::switcherChangeValue(ui::Switch& switcher)
{
    SettingsManager& settings = SettingsManager::manager();
    const bool on = switcher.isOn();
    switch (switcher.tag()) {
    case HyphenationTag:
        settings.setHyphenationIsEnabled(on);
        // Only switching on starts work; switching off just stores the flag. A hook, when set,
        // runs on the calling thread in place of the detached one.
        if (on) {
            if (initHyphenationHook())
                initHyphenationHook()();
            else
                fnd::Thread::detachNewThread("initHyphenation", [] { initHyphenation(); });
        }
        break;
    case AntialiasingTag:
        settings.setBlurIsEnable(on);
        break;
    case DoubleTapTag:
        settings.setDoubleTapIsEnable(on);
        break;
    case SingleLandscapeTag:
        settings.setSinglePageLandscape(on);
        break;
    default:
        break;
    }
}

void SettingsViewController::setInitHyphenation(std::function<void()> start)
{
    initHyphenationHook() = std::move(start);
}

void SettingsViewController::initHyphenation()
{
    epubHyphenator::sharedInstance();
}

int SettingsViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return tabletFlag() ? 3 : 2;
}

int SettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    // Gives 3 rows for the switches and 2 for the alignment; what remains is the tablet's section
    // 1 with its single row.
    if (section == 0) return int(std::size(kSwitchRows));
    if (section == alignmentSection()) return int(std::size(kAlignmentRows));
    return 1;
}

std::shared_ptr<ui::TableViewCell> SettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<BoolTableViewCell>(table.dequeueReusableCellWithIdentifier(kBoolCell));
    if (!cell) {
        cell = std::make_shared<BoolTableViewCell>(ui::TableViewCellStyle::Default, kBoolCell);
        // The handler is attached only when a cell is created. A reused cell still has it, and
        // adding it on each fill would store every flip several times.
        cell->switcher().addTarget(ui::ControlEventValueChanged,
            [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::Control& control) {
                if (auto self = weak.lock())
                    static_cast<SettingsViewController&>(*self).switcherChangeValue(static_cast<ui::Switch&>(control));
            });
    }
    if (indexPath.section == alignmentSection()) {
        auto plain = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
        plain->textLabel().setText(fnd::localizedString(kAlignmentRows[indexPath.row]));
        // With a stored alignment of 1, row 1 gets the checkmark and row 0 gets none.
        plain->setAccessoryType(indexPath.row == SettingsManager::manager().aligmentType()
                ? ui::TableViewCellAccessoryType::Checkmark
                : ui::TableViewCellAccessoryType::None);
        return plain;
    }
    const SwitchRow& row = indexPath.section == 0 ? kSwitchRows[indexPath.row] : kLandscapeRow;
    cell->textLabel().setText(fnd::localizedString(row.label));
    cell->switcher().setOn(settingOfTag(row.tag));
    // Set on every fill, because a reused cell may carry the tag of another row and would then
    // write to the wrong setting.
    cell->switcher().setTag(row.tag);
    return cell;
}

void SettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != alignmentSection()) return;
    SettingsManager::manager().setAligmentType(indexPath.row);
    // Both alignment cells are built again, which moves the checkmark off the old row and onto the
    // new one.
    table.reloadData();
}

} // namespace lumentra
