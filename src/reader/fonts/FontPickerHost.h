#pragma once
// The screen that opened the font picker, as the picker sees it: the one that takes it away again.
namespace lumentra {

class FontPickerHost {
public:
    virtual ~FontPickerHost() = default;
    virtual void hideFontPopover() = 0;
};

} // namespace lumentra
