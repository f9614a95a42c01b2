#pragma once
// A picker view: wheels side by side, centred in the view, each a column of rows that a finger drags up and
// down. The selected row of each wheel sits on the view's middle line, under the selection indicator when it is
// shown. A drag moves the wheel with the finger; when the finger lifts the wheel settles on the nearest row
// (kept within its rows) and, when that row differs from the one selected before, the delegate hears of it
// once. Row views come from the delegate; those that leave the view are handed back to it for reuse. Main
// thread only.
#include <map>
#include <memory>
#include <vector>

#include "ui/core/View.h"

namespace lumentra::ui {

class PickerViewDataSource;
class PickerViewDelegate;

class PickerView : public View {
public:
    static constexpr double kComponentGap = 4;

    explicit PickerView(const gfx::Rect& frame = gfx::Rect());
    ~PickerView() override;

    // Not owned.
    void setDataSource(PickerViewDataSource* source);
    void setDelegate(PickerViewDelegate* delegate);
    PickerViewDelegate* delegate() const { return m_delegate; }

    bool showsSelectionIndicator() const { return m_showsSelectionIndicator; }
    void setShowsSelectionIndicator(bool shows);

    int numberOfComponents() const { return int(m_wheels.size()); }
    int numberOfRowsInComponent(int component) const;
    // Asks the data source and the delegate again; selections are kept within the new rows.
    void reloadAllComponents();
    // Tells the delegate nothing. Out-of-range rows or components are ignored.
    void selectRow(int row, int component, bool animated);
    // -1 for a component out of range.
    int selectedRowInComponent(int component) const;
    // The view of a row while it shows; null otherwise.
    View* viewForRow(int row, int component) const;
    // The wheel's frame in the picker's coordinates.
    gfx::Rect frameOfComponent(int component) const;
    double rowHeightForComponent(int component) const;

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    struct Wheel {
        int rows = 0;
        double width = 0;
        double rowHeight = 40;
        int selected = 0;
        double dragOffset = 0;
        std::shared_ptr<View> column;
        std::map<int, std::shared_ptr<View>> shown;
        std::vector<std::shared_ptr<View>> reusable;
    };
    void placeRows(int component);
    void settle(bool notify);

    PickerViewDataSource* m_dataSource = nullptr;
    PickerViewDelegate* m_delegate = nullptr;
    std::vector<Wheel> m_wheels;
    std::shared_ptr<View> m_indicator;
    bool m_showsSelectionIndicator = false;
    bool m_loaded = false;
    int m_dragging = -1;
    double m_dragStartY = 0;
};

} // namespace lumentra::ui
