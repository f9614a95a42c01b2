/*
 * Builds one table row per grid setting and ties each row's control straight to the grid. Cells
 * are made on demand: the table asks for a cell, an old one is stripped or a new one made, and
 * dressCell reads the grid's present value into a fresh control. A change runs the other way, from
 * the control's handler to the grid and, for settings that move items, on to relayout. m_gridView
 * may be null; the sections and rows are still there, but without controls. The strategy picker
 * takes its rows and its selection callback from this same class.
 */
#include "library/shelf/OptionsViewController.h"

#include <cmath>

#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/PickerView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace {

const char* const kSectionTitles[] = { "General", "Layout", "Sorting", "Gestures", "Debug" };
// Row counts by section, in the order of kSectionTitles. They have to agree with the section and
// row branches of dressCell: a row counted here without a branch there shows as an empty cell, and
// a branch beyond the count is never reached.
const int kRowsPerSection[] = { 1, 4, 1, 2, 2 };
const char* const kStrategyTitles[]
    = { "Vertical strategy", "Horizontal strategy", "Horizontal paged LTR strategy", "Horizontal paged TTB strategy" };

// Wheel rows and strategy types share the same numbers, 0 to 3. Whatever lies outside falls back
// to the vertical strategy: row 2 gives type 2, while row 4 or -1 gives type 0.
int strategyTypeForRow(int row)
{
    return row >= 1 && row <= 3 ? row : 0;
}

std::shared_ptr<ui::Switch> makeSwitch(bool on, bool givenSize)
{
    auto control = std::make_shared<ui::Switch>(givenSize ? gfx::Rect(0, 0, 100, 30) : gfx::Rect());
    control->setOn(on);
    return control;
}

std::shared_ptr<ui::Slider> makeSlider(double maximum, double value)
{
    auto slider = std::make_shared<ui::Slider>(gfx::Rect(0, 0, 200, 30));
    // The range is set before the value, so that the value is placed within the final limits. With
    // continuous reporting off, the grid is laid out for the value settled on and not for each
    // step of a drag.
    slider->setMinimumValue(0);
    slider->setMaximumValue(maximum);
    slider->setContinuous(false);
    slider->setValue(value);
    return slider;
}

} // namespace

OptionsViewController::OptionsViewController()
{
    setTitle("Options");
}

OptionsViewController::~OptionsViewController()
{
    // The table is shared and can outlive this controller, so its two links back here are cut. It
    // is null when the view was never loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void OptionsViewController::setGridView(std::shared_ptr<GVGridView> gridView)
{
    // The handlers look up m_gridView when they run, so controls already on screen act on the new
    // grid at once. The reload makes them show its values too.
    m_gridView = std::move(gridView);
    if (m_tableView) m_tableView->reloadData();
}

ui::TableView& OptionsViewController::tableView()
{
    // Called for its effect: loading the view runs loadView, which creates m_tableView. Without it
    // the dereference below could meet a null pointer.
    view();
    return *m_tableView;
}

void OptionsViewController::loadView()
{
    m_tableView = std::make_shared<ui::TableView>(gfx::Rect(), ui::TableViewStyle::Grouped);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

int OptionsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    // The literal 5 here, in the title lookup and in the header's section count must follow the
    // length of both arrays. A section outside gets no rows and the title "Unknown".
    return section >= 0 && section < 5 ? kRowsPerSection[section] : 0;
}

std::string OptionsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return section >= 0 && section < 5 ? kSectionTitles[section] : "Unknown";
}

double OptionsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    // Only the first Layout row is tall, since it holds the picker wheel; the others hold a single
    // control.
    return indexPath.section == 1 && indexPath.row == 0 ? 160 : 45;
}

std::shared_ptr<ui::TableViewCell> OptionsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    // All rows share one identifier, so a cell that showed the picker may come back for a slider
    // row, or the reverse. That is why the reuse branch strips everything a row can add.
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else {
        // A reused cell keeps nothing of the row it showed: no picker, no control, no label.
        std::vector<std::shared_ptr<ui::View>> pickers;
        // The pickers are gathered first and removed in a second loop, because removing a subview
        // changes the very list being walked.
        for (const auto& subview : cell->contentView().subviews())
            if (std::dynamic_pointer_cast<ui::PickerView>(subview)) pickers.push_back(subview);
        for (const auto& picker : pickers) picker->removeFromSuperview();
        cell->setAccessoryView(nullptr);
    }
    // Cleared for new and reused cells alike. When there is no grid, dressCell is skipped and this
    // is what keeps an old caption from staying.
    if (cell->detailTextLabel()) cell->detailTextLabel()->setText({});
    if (m_gridView) dressCell(*cell, indexPath);
    return cell;
}

void OptionsViewController::relayout()
{
    // Used after the changes that affect where items sit: editing, strategy, spacing, centring and
    // insets. Style, gestures, background and reload do not pass through here.
    if (m_gridView) m_gridView->layoutSubviewsWithAnimation(GVGridView::kFade);
}

void OptionsViewController::dressCell(ui::TableViewCell& cell, ui::IndexPath indexPath)
{
    // The controls belong to cells of a table this controller owns, so a strong pointer in their
    // handlers would form a cycle. The controller must be owned by a shared_ptr, otherwise this
    // weak pointer is empty and the controls change nothing.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Each control changes the grid of this screen while the screen lives.
    auto withGrid = [weakSelf](auto change) {
        // Wraps a setting's change so that it runs only while both the controller and a grid
        // exist. It passes the grid held at the time of the event, not the one present when the
        // cell was dressed.
        return [weakSelf, change](ui::Control& control) {
            auto self = std::static_pointer_cast<OptionsViewController>(weakSelf.lock());
            if (self && self->m_gridView) change(*self, *self->m_gridView, control);
        };
    };
    auto label = [&cell](const char* text) {
        if (cell.detailTextLabel()) cell.detailTextLabel()->setText(text);
    };
    // Safe to dereference because the only caller checks m_gridView first.
    GVGridView& grid = *m_gridView;
    const int section = indexPath.section, row = indexPath.row;
    if (section == 0 && row == 0) {
        label("Editing");
        auto control = makeSwitch(grid.isEditing(), true);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController& self, GVGridView& grid, ui::Control& c) {
                auto& toggle = static_cast<ui::Switch&>(c);
                grid.setEditing(toggle.isOn());
                // The switch is set back to what the grid reports, so it shows the true state even
                // if the grid did not take the requested one.
                toggle.setOn(grid.isEditing());
                self.relayout();
            }));
        cell.setAccessoryView(control);
    } else if (section == 1 && row == 0) {
        label("");
        ui::View& content = cell.contentView();
        // The wheel is given the cell's content bounds; clipping keeps whatever it draws beyond
        // them out of the neighbouring rows.
        content.setClipsToBounds(true);
        auto picker = std::make_shared<ui::PickerView>(content.bounds());
        picker->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        picker->setDataSource(this);
        picker->setDelegate(this);
        picker->setShowsSelectionIndicator(true);
        const int type = grid.layoutStrategy().type();
        // Selected after the data source and delegate are set, so that the wheel already has its
        // four rows. A strategy type outside 1 to 3 selects row 0, the same fallback
        // strategyTypeForRow uses in the other direction.
        picker->selectRow(type >= 1 && type <= 3 ? type : 0, 0, false);
        content.addSubview(picker);
    } else if (section == 1 && row == 1) {
        label("Spacing");
        auto slider = makeSlider(20, grid.itemSpacing());
        slider->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController& self, GVGridView& grid, ui::Control& c) {
                // Spacing is a whole number and the fraction is cut off, not rounded: a slider
                // value of 7.9 gives 7.
                grid.setItemSpacing(int(static_cast<ui::Slider&>(c).value()));
                self.relayout();
            }));
        cell.setAccessoryView(slider);
    } else if (section == 1 && row == 2) {
        label("Center");
        auto control = makeSwitch(grid.centerGrid(), true);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController& self, GVGridView& grid, ui::Control& c) {
                grid.setCenterGrid(static_cast<ui::Switch&>(c).isOn());
                self.relayout();
            }));
        cell.setAccessoryView(control);
    } else if (section == 1 && row == 3) {
        label("Edge insets");
        // One slider stands for all four sides. It starts from the top inset and writes its value
        // to every side, so insets that differ become equal at the first change: a top of 5 moved
        // to 12 gives 12 all round.
        auto slider = makeSlider(50, grid.minEdgeInsets().top);
        slider->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController& self, GVGridView& grid, ui::Control& c) {
                const double inset = static_cast<ui::Slider&>(c).value();
                grid.setMinEdgeInsets({ float(inset), float(inset), float(inset), float(inset) });
                self.relayout();
            }));
        cell.setAccessoryView(slider);
    } else if (section == 2 && row == 0) {
        label("Style");
        auto control = std::make_shared<ui::SegmentedControl>(
            std::vector<std::string> { "Swap", "Push" }, gfx::Rect(0, 0, 150, 30));
        // The segment order is the reverse of the style numbers: "Swap" is segment 0 and style 1,
        // "Push" is segment 1 and style 0. Any other non-zero style also shows as "Swap". The
        // handler below applies the same mapping backwards.
        control->setSelectedSegmentIndex(grid.style() != 0 ? 0 : 1);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController&, GVGridView& grid, ui::Control& c) {
                grid.setStyle(static_cast<ui::SegmentedControl&>(c).selectedSegmentIndex() == 0 ? 1 : 0);
            }));
        cell.setAccessoryView(control);
    } else if (section == 3 && row == 0) {
        label("Edit on Long Tap");
        auto control = makeSwitch(grid.enableEditOnLongPress(), true);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController&, GVGridView& grid, ui::Control& c) {
                grid.setEnableEditOnLongPress(static_cast<ui::Switch&>(c).isOn());
            }));
        cell.setAccessoryView(control);
    } else if (section == 3 && row == 1) {
        label("Disable edit on empty tap");
        auto control = makeSwitch(grid.disableEditOnEmptySpaceTap(), true);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController&, GVGridView& grid, ui::Control& c) {
                grid.setDisableEditOnEmptySpaceTap(static_cast<ui::Switch&>(c).isOn());
            }));
        cell.setAccessoryView(control);
    } else if (section == 4 && row == 0) {
        label("Grid background color");
        const auto background = grid.backgroundColor();
        // A colour with zero alpha counts as no background, so the switch then shows off. Turning
        // it off removes the colour; turning it on always sets light grey, whatever colour was
        // there before.
        auto control = makeSwitch(background && background->alpha > 0, false);
        control->addTarget(
            ui::ControlEventValueChanged, withGrid([](OptionsViewController&, GVGridView& grid, ui::Control& c) {
                grid.setBackgroundColor(static_cast<ui::Switch&>(c).isOn()
                        ? std::optional<gfx::Color>(gfx::Color::lightGrayColor())
                        : std::nullopt);
            }));
        cell.setAccessoryView(control);
    } else if (section == 4 && row == 1) {
        label("Reload from Datasource");
        auto button = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
        button->setTitle("Reload");
        button->sizeToFit();
        button->addTarget(ui::ControlEventTouchUpInside,
            withGrid([](OptionsViewController&, GVGridView& grid, ui::Control&) { grid.reloadData(); }));
        cell.setAccessoryView(button);
    }
}

std::string OptionsViewController::titleForRow(int row)
{
    return row >= 0 && row < kStrategyCount ? kStrategyTitles[row] : "Unknown";
}

std::shared_ptr<ui::View> OptionsViewController::viewForRow(
    ui::PickerView&, int row, int, std::shared_ptr<ui::View> reusing)
{
    // The cast yields null both when there is no view to reuse and when it is of another kind, and
    // a new label is made in either case. A reused label needs only its text, since its other
    // properties are the same for every row.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = std::make_shared<ui::Label>();
        label->setBackgroundColor(std::nullopt);
        label->setOpaque(false);
        label->setTextAlignment(ui::TextAlignment::Center);
    }
    label->setText(titleForRow(row));
    return label;
}

void OptionsViewController::didSelectRow(ui::PickerView&, int row, int)
{
    if (!m_gridView) return;
    // The strategy is replaced first and the relayout follows, so the items fade to the places
    // given by the new strategy.
    m_gridView->setLayoutStrategy(library::GVGridViewLayoutStrategyFactory::strategyFromType(strategyTypeForRow(row)));
    relayout();
}

} // namespace lumentra
