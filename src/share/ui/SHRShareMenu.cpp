/*
 * Builds the rows from the sharers dictionary and the registry's class answers, hides those the
 * user has excluded, and turns a tap into either a switch change or a started share. The table
 * callbacks read m_tableData, which a rebuild replaces before it tells the table to reload, insert
 * or delete rows. Each rebuild also reads the exclusions afresh from the user defaults, while taps
 * in edit mode change only the copy in m_exclusions. The editing state and the stored exclusions
 * must therefore be up to date before a rebuild is asked for.
 */
#include "share/ui/SHRShareMenu.h"

#include <algorithm>

#include "foundation/LocalizedCompare.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRShareItemDelegate.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"

namespace lumentra {

namespace {

constexpr const char* kExcludedKey = "SHRExcluded";
// The order fixes the section numbers: 0 is "actions" and 1 is "services", which the header titles
// rely on.
const char* const kSectionKeys[] = { "actions", "services" };

// The stored exclusions: a dictionary of class name → "1" (an older array of names is read too).
std::map<std::string, std::string> storedExclusions()
{
    std::map<std::string, std::string> exclusions;
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(kExcludedKey);
    if (stored.isDictionary()) {
        // The menu tests only whether a name is present, so an entry whose value is not a string
        // still excludes its service and is read as "1".
        for (const auto& [name, value] : stored.asDictionary()) exclusions[name] = value.isString() ? value.asString() : "1";
    } else if (stored.isArray()) {
        // An array of "A" and "B" becomes A → "1", B → "1"; the next save writes it back as a
        // dictionary. Any other stored type leaves the map empty, so nothing is excluded.
        for (const fnd::Value& name : stored.asArray())
            if (name.isString()) exclusions[name.asString()] = "1";
    }
    return exclusions;
}

bool alphabetical()
{
    const fnd::Value value = SHRConfiguration::sharedInstance().configurationValue("shareMenuAlphabeticalOrder");
    // The type is tested first, so a missing value or a string leaves the rows in the list's
    // order.
    return (value.isBool() || value.isNumber()) && value.asBool();
}

} // namespace

SHRShareMenu::SHRShareMenu(ui::TableViewStyle style)
    : ui::TableViewController(style)
{
    setTitle(SHRLocalizedText("Share"));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem&) { cancel(); }));
    showEditButton();
}

SHRShareMenu::~SHRShareMenu() = default;

// Used at creation and again at the end of save, where it replaces the Done button that edit put
// in the same place.
void SHRShareMenu::showEditButton()
{
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        SHRLocalizedText("Edit"), ui::BarButtonItemStyle::Bordered, [this](ui::BarButtonItem&) { edit(); }));
}

void SHRShareMenu::viewDidLoad()
{
    ui::TableViewController::viewDidLoad();
    // Services are switched on and off by tapping their rows, so selection has to stay possible in
    // edit mode.
    tableView().setAllowsSelectionDuringEditing(true);
}

void SHRShareMenu::setItem(SHRItem item)
{
    m_item = std::move(item);
    // Which services are listed depends on the item's share type, so a new item needs new rows.
    rebuildTableDataAnimated(false);
}

std::vector<SHRShareMenuRow> SHRShareMenu::section(const std::string& key) const
{
    std::vector<SHRShareMenuRow> rows;
    const fnd::Value* names = SHR::sharersDictionary().find(key);
    // A missing key or a value that is not an array gives an empty section, not an error.
    if (!names || !names->isArray()) return rows;
    for (const fnd::Value& name : names->asArray()) {
        if (!name.isString()) continue;
        std::optional<SHRSharerClassAnswers> answers = SHRSharerRegistry::classAnswers(name.asString());
        // A name the registry does not know is skipped, just like a class that cannot share at all
        // or cannot share this type.
        if (!answers || !answers->canShare || !answers->canShareType(m_item.shareType)) continue;
        rows.push_back({ name.asString(), answers->sharerTitle });
    }
    // The sort is stable, so titles that differ only in case keep the list's order: "b", "A", "B"
    // becomes "A", "b", "B".
    if (alphabetical())
        std::stable_sort(rows.begin(), rows.end(), [](const SHRShareMenuRow& a, const SHRShareMenuRow& b) {
            return fnd::localizedCaseInsensitiveCompare(a.name, b.name) == fnd::Ordering::Ascending;
        });
    return rows;
}

std::vector<std::vector<SHRShareMenuRow>> SHRShareMenu::fullData() const
{
    // Both sections are returned even when empty, so that services stay at index 1.
    return { section(kSectionKeys[0]), section(kSectionKeys[1]) };
}

void SHRShareMenu::rebuildTableDataAnimated(bool animated)
{
    ui::TableView& table = tableView();
    table.setAllowsSelectionDuringEditing(true);
    // This discards switch changes not yet stored, which is why save writes them before it
    // rebuilds.
    m_exclusions = storedExclusions();
    const bool editing = table.isEditing();
    std::vector<std::vector<SHRShareMenuRow>> full = fullData();
    std::vector<ui::IndexPath> excludedPaths;
    m_tableData.assign(full.size(), {});
    for (size_t s = 0; s < full.size(); ++s) {
        for (size_t r = 0; r < full[s].size(); ++r) {
            const bool excluded = m_exclusions.count(full[s][r].className) > 0;
            // The path is the row's place in the full list, which is what the table shows in edit
            // mode. With services A, B, C and B excluded it is {1, 1}: entering edit mode inserts
            // row 1 into A, C, and leaving it deletes row 1 from A, B, C.
            if (excluded) excludedPaths.push_back({ int(s), int(r) });
            if (editing || !excluded) m_tableData[s].push_back(full[s][r]);
        }
    }
    if (!animated || excludedPaths.empty()) {
        table.reloadData();
        return;
    }
    // The rows switched off come in with edit mode and go with it, in place among the others.
    table.beginUpdates();
    if (editing) {
        table.insertRowsAtIndexPaths(excludedPaths, ui::TableViewRowAnimation::Fade);
    } else {
        table.deleteRowsAtIndexPaths(excludedPaths, ui::TableViewRowAnimation::Fade);
    }
    table.endUpdates();
    // Rows that were neither inserted nor deleted need this too: their switches are created and
    // set only when the cell is asked for in edit mode.
    table.reloadData();
}

const SHRShareMenuRow& SHRShareMenu::rowDataAtIndexPath(ui::IndexPath path) const
{
    // at() throws std::out_of_range for a path outside the table; a negative index becomes a huge
    // size_t and throws as well.
    return m_tableData.at(size_t(path.section)).at(size_t(path.row));
}

int SHRShareMenu::numberOfSectionsInTableView(ui::TableView&)
{
    return int(m_tableData.size());
}

int SHRShareMenu::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return section >= 0 && size_t(section) < m_tableData.size() ? int(m_tableData[size_t(section)].size()) : 0;
}

std::string SHRShareMenu::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    // A section with no rows gets no title, for instance when each of its services is excluded.
    if (section < 0 || size_t(section) >= m_tableData.size() || m_tableData[size_t(section)].empty()) return "";
    return SHRLocalizedText(section == 0 ? "Actions" : "Services");
}

std::shared_ptr<ui::TableViewCell> SHRShareMenu::tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<SHRCustomShareMenuCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    const SHRShareMenuRow& row = rowDataAtIndexPath(path);
    cell->textLabel().setText(row.name);
    if (table.isEditing()) {
        // A reused cell may bring a switch from another row, so the switch is kept but its state
        // is set again below.
        auto toggle = std::dynamic_pointer_cast<ui::Switch>(cell->editingAccessoryView());
        if (!toggle) {
            toggle = std::make_shared<ui::Switch>();
            // The row takes the tap; the switch only shows the state.
            toggle->setUserInteractionEnabled(false);
            cell->setEditingAccessoryView(toggle);
        }
        toggle->setOn(!m_exclusions.count(row.className), false);
    }
    return cell;
}

void SHRShareMenu::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    // A copy, so that it stays valid if a call made below, such as the delegate's, rebuilds
    // m_tableData.
    const SHRShareMenuRow row = rowDataAtIndexPath(path);
    if (table.isEditing()) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath(path);
        auto* toggle = cell ? dynamic_cast<ui::Switch*>(cell->editingAccessoryView().get()) : nullptr;
        // Both branches flip the state. With no cell or switch at hand the map decides: a service
        // that is excluded now is turned on.
        const bool on = toggle ? !toggle->isOn() : m_exclusions.count(row.className) > 0;
        if (toggle) toggle->setOn(on, true);
        if (on) {
            m_exclusions.erase(row.className);
        } else {
            m_exclusions[row.className] = "1";
            // The logout happens at once and does not wait for Done, so leaving with Cancel does
            // not bring the login back.
            SHR::logoutOfService(row.className);
        }
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(row.className);
    if (!sharer) return;
    sharer->loadItem(m_item);
    // The item is loaded first because the delegate is shown the sharer's own item. Without a
    // delegate the share goes ahead; a refused sharer is not given to the flow, and the menu
    // closes in either case.
    if (!m_shareDelegate || m_shareDelegate->aboutToShareItem(*sharer->item(), *sharer))
        SHRShareFlow::shared().start(sharer);
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHRShareMenu::edit()
{
    // Set before the rebuild, which reads isEditing to decide whether excluded rows come in or go.
    tableView().setEditing(true, true);
    rebuildTableDataAnimated(true);
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, [this](ui::BarButtonItem&) { save(); }));
}

void SHRShareMenu::save()
{
    fnd::Dictionary stored;
    for (const auto& [name, value] : m_exclusions) stored[name] = fnd::Value(value);
    // Stored before the rebuild, which reads the exclusions back from here, and editing is ended
    // first so that the rebuild removes the excluded rows.
    fnd::UserDefaults::standard().setObject(fnd::Value::dictionary(std::move(stored)), kExcludedKey);
    tableView().setEditing(false, true);
    rebuildTableDataAnimated(true);
    showEditButton();
}

void SHRShareMenu::cancel()
{
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHRShareMenu::viewDidDisappear(bool animated)
{
    ui::TableViewController::viewDidDisappear(animated);
    // Reported here and not from cancel, so the helper also hears of a menu that went by another
    // route.
    SHR::currentHelper().viewWasDismissed(this);
}

} // namespace lumentra
