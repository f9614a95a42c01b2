/*
 * Shows wheels of rows and lets a finger turn one wheel at a time. A new data source or delegate
 * only marks the wheels stale; they are rebuilt at the next layout or selectRow. From then on
 * placeRows puts the rows of a wheel where its selected row and drag offset say, fetching and
 * recycling row views as it goes. The touch handlers change the drag offset, and settle turns it
 * into a new selection.
 */
#include "ui/controls/PickerView.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "ui/core/Layer.h"
#include "ui/controls/PickerViewDelegate.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

// The gaps stand between the wheels and at both ends, so two wheels in a picker 320 wide get (320
// - 4 * 3) / 2 = 154 each. Counting at least one wheel avoids a division by zero.
double PickerViewDelegate::widthForComponent(PickerView& picker, int)
{
    const int count = std::max(1, picker.numberOfComponents());
    return std::max(0.0, (picker.bounds().width() - PickerView::kComponentGap * (count + 1)) / count);
}

PickerView::PickerView(const gfx::Rect& frame)
    : View(frame)
    , m_indicator(std::make_shared<View>())
{
    setBackgroundColor(gfx::Color(0.16, 0.17, 0.2, 1));
    setClipsToBounds(true);
    m_indicator->setUserInteractionEnabled(false);
    m_indicator->setBackgroundColor(gfx::Color(0.45, 0.55, 0.85, 0.25));
    m_indicator->layer().setBorderWidth(1);
    m_indicator->layer().setBorderColor(gfx::Color(0.35, 0.42, 0.65, 0.9));
    m_indicator->setHidden(true);
    addSubview(m_indicator);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(PickerViewDataSource* source)
{
    m_dataSource = source;
    // The old wheels stay until the reload, which reads their selections before replacing them.
    m_loaded = false;
    setNeedsLayout();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    m_loaded = false;
    setNeedsLayout();
}

void PickerView::setShowsSelectionIndicator(bool shows)
{
    m_showsSelectionIndicator = shows;
    m_indicator->setHidden(!shows);
}

void PickerView::reloadAllComponents()
{
    // Set before the data source and delegate are asked, so a selectRow from one of them does not
    // start another reload.
    m_loaded = true;
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(*this)) : 0;
    for (Wheel& wheel : m_wheels)
        if (wheel.column) wheel.column->removeFromSuperview();
    // Selections outlive the rebuild by position: row 7 of a wheel that now has 5 rows becomes row
    // 4, and an added wheel starts at row 0. The row views and the reuse pool go with the old
    // wheels.
    std::vector<int> selected;
    for (const Wheel& wheel : m_wheels) selected.push_back(wheel.selected);
    m_wheels.assign(size_t(count), Wheel());
    for (int c = 0; c < count; ++c) {
        Wheel& wheel = m_wheels[size_t(c)];
        wheel.rows = std::max(0, m_dataSource->numberOfRowsInComponent(*this, c));
        wheel.selected = std::clamp(c < int(selected.size()) ? selected[size_t(c)] : 0, 0, std::max(0, wheel.rows - 1));
        wheel.column = std::make_shared<View>();
        wheel.column->setBackgroundColor(gfx::Color::whiteColor());
        wheel.column->setClipsToBounds(true);
        // The picker's own touch handlers turn the wheels, so the columns take no touches.
        wheel.column->setUserInteractionEnabled(false);
        insertSubviewBelow(wheel.column, m_indicator.get());
    }
    // A second pass, because widthForComponent may divide the width by numberOfComponents, which
    // is right only once m_wheels has its new size.
    for (int c = 0; c < count; ++c) {
        Wheel& wheel = m_wheels[size_t(c)];
        wheel.width = m_delegate ? m_delegate->widthForComponent(*this, c) : 0;
        // At least 1, since settle divides by the row height.
        wheel.rowHeight = m_delegate ? std::max(1.0, m_delegate->rowHeightForComponent(*this, c)) : 40;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

int PickerView::numberOfRowsInComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? m_wheels[size_t(component)].rows : 0;
}

void PickerView::selectRow(int row, int component, bool)
{
    if (!m_loaded) reloadAllComponents();
    if (component < 0 || component >= numberOfComponents()) return;
    Wheel& wheel = m_wheels[size_t(component)];
    if (row < 0 || row >= wheel.rows) return;
    wheel.selected = row;
    // Drops the shift of a drag under way, so the chosen row lands on the middle line.
    wheel.dragOffset = 0;
    placeRows(component);
}

int PickerView::selectedRowInComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? m_wheels[size_t(component)].selected : -1;
}

View* PickerView::viewForRow(int row, int component) const
{
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    const auto& shown = m_wheels[size_t(component)].shown;
    auto found = shown.find(row);
    return found == shown.end() ? nullptr : found->second.get();
}

double PickerView::rowHeightForComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? m_wheels[size_t(component)].rowHeight : 0;
}

gfx::Rect PickerView::frameOfComponent(int component) const
{
    if (component < 0 || component >= numberOfComponents()) return {};
    // Two wheels 100 wide in a picker 320 wide make a total of 4 + 104 + 104 = 212, so the first
    // starts at 54 + 4 = 58 and the second at 162.
    double total = kComponentGap;
    for (const Wheel& wheel : m_wheels) total += wheel.width + kComponentGap;
    double x = std::round((bounds().width() - total) / 2) + kComponentGap;
    for (int c = 0; c < component; ++c) x += m_wheels[size_t(c)].width + kComponentGap;
    return { x, kComponentGap, m_wheels[size_t(component)].width,
        std::max(0.0, bounds().height() - 2 * kComponentGap) };
}

void PickerView::layoutSubviews()
{
    if (!m_loaded) reloadAllComponents();
    for (int c = 0; c < numberOfComponents(); ++c) {
        m_wheels[size_t(c)].column->setFrame(frameOfComponent(c));
        placeRows(c);
    }
    const double height = m_wheels.empty() ? 40 : m_wheels[0].rowHeight;
    m_indicator->setFrame({ 0, std::round((bounds().height() - height) / 2), bounds().width(), height });
    bringSubviewToFront(m_indicator.get());
}

// Brings the row views of one wheel in line with its selection and drag offset. Views of rows
// still in sight are kept, the others go to the reuse pool, and the delegate is asked only for
// rows that have no view yet.
void PickerView::placeRows(int component)
{
    Wheel& wheel = m_wheels[size_t(component)];
    const gfx::Rect column = wheel.column->bounds();
    // Where the selected row sits in the column, which itself starts a gap below the picker's top.
    // With a height of 216 and rows of 40 that is 88 - 4 = 84, and the 208-point column then shows
    // up to three rows either side.
    const double top = std::round((bounds().height() - wheel.rowHeight) / 2) - kComponentGap;
    // Rows in sight: those whose rectangle meets the column.
    std::map<int, std::shared_ptr<View>> keep;
    for (int row = 0; row < wheel.rows; ++row) {
        const double y = top + (row - wheel.selected) * wheel.rowHeight + wheel.dragOffset;
        if (y + wheel.rowHeight <= 0 || y >= column.height()) continue;
        std::shared_ptr<View> view;
        if (auto shown = wheel.shown.find(row); shown != wheel.shown.end()) {
            view = shown->second;
            wheel.shown.erase(shown);
        }
        // A null entry marks a row that needs a view. Those found were taken out of shown, so what
        // remains there has left the column.
        keep[row] = view;
    }
    // Pooled before new views are asked for, so a view leaving at one end can serve a row arriving
    // at the other in the same pass.
    for (auto& [row, view] : wheel.shown) {
        view->removeFromSuperview();
        wheel.reusable.push_back(view);
    }
    wheel.shown.clear();
    for (auto& [row, view] : keep) {
        if (!view && m_delegate) {
            std::shared_ptr<View> reusing;
            if (!wheel.reusable.empty()) {
                reusing = wheel.reusable.back();
                wheel.reusable.pop_back();
            }
            view = m_delegate->viewForRow(*this, row, component, reusing);
        }
        // A row without a view stays blank and unrecorded, so the delegate is asked for it again
        // on the next pass.
        if (!view) continue;
        const double y = top + (row - wheel.selected) * wheel.rowHeight + wheel.dragOffset;
        view->setFrame({ 0, y, column.width(), wheel.rowHeight });
        if (view->superview() != wheel.column.get()) wheel.column->addSubview(view);
        wheel.shown[row] = view;
    }
}

void PickerView::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    // The wheels' rims: a darker band under each.
    context.setFillColor(gfx::Color(0.08, 0.08, 0.1, 1));
    // The negative inset grows the frame by a point on each side, which leaves a rim around the
    // white column.
    for (int c = 0; c < numberOfComponents(); ++c) context.fillRect(frameOfComponent(c).insetBy(-1, -1));
}

void PickerView::touchesBegan(const TouchSet& touches, const Event&)
{
    // While one wheel is held, further touches do not take hold of another. A touch in a gap
    // between wheels starts nothing.
    if (touches.empty() || m_dragging >= 0) return;
    const gfx::Point at = touches.front()->locationInView(this);
    for (int c = 0; c < numberOfComponents(); ++c) {
        const gfx::Rect frame = frameOfComponent(c);
        if (at.x >= frame.minX() && at.x < frame.maxX()) {
            m_dragging = c;
            m_dragStartY = at.y;
            return;
        }
    }
}

void PickerView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (touches.empty() || m_dragging < 0) return;
    Wheel& wheel = m_wheels[size_t(m_dragging)];
    // Measured from where the finger came down, not added up move by move. It has no limit here;
    // settle brings the wheel back within its rows.
    wheel.dragOffset = touches.front()->locationInView(this).y - m_dragStartY;
    placeRows(m_dragging);
}

void PickerView::touchesEnded(const TouchSet&, const Event&)
{
    settle(true);
}

void PickerView::touchesCancelled(const TouchSet&, const Event&)
{
    settle(true);
}

// Ends the drag on the nearest row. With rows of 40, a drag 70 points up from row 3 gives 70 / 40
// = 1.75, rounded to 2, so row 5 is selected if the wheel has it.
void PickerView::settle(bool notify)
{
    if (m_dragging < 0) return;
    const int component = m_dragging;
    // Cleared first, so a second end or cancel finds no drag and returns.
    m_dragging = -1;
    Wheel& wheel = m_wheels[size_t(component)];
    const int before = wheel.selected;
    const int moved = int(std::lround(-wheel.dragOffset / wheel.rowHeight));
    wheel.selected = std::clamp(before + moved, 0, std::max(0, wheel.rows - 1));
    wheel.dragOffset = 0;
    placeRows(component);
    // Comes last because the delegate may reload the picker, which replaces the wheel that the
    // reference points to.
    if (notify && wheel.selected != before && m_delegate) m_delegate->didSelectRow(*this, wheel.selected, component);
}

} // namespace lumentra::ui
