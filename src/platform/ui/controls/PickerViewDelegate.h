#pragma once
// What a picker view asks of its data source (how many wheels and rows) and tells or asks its delegate (each
// wheel's width and row height, the view of a row, the row chosen). Not owned by the picker.
#include <memory>

#include "graphics/Size.h"

namespace lumentra::ui {

class PickerView;
class View;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // The wheels share the picker's width less their gaps equally unless told.
    virtual double widthForComponent(PickerView& picker, int component);
    // 40 points unless told.
    virtual double rowHeightForComponent(PickerView& picker, int component) { return 40; }
    // The view of a row, given a view of the same wheel that went out of sight to reuse (or null). The picker
    // sizes it to the wheel's width and row height.
    virtual std::shared_ptr<View> viewForRow(PickerView& picker, int row, int component, std::shared_ptr<View> reusing)
        = 0;
    // Once a drag has settled on a row other than the one selected before.
    virtual void didSelectRow(PickerView& picker, int row, int component) { }
};

} // namespace lumentra::ui
