#pragma once
// The framework's own share sheet: a button for each favourite service of the item's type that can share now,
// then "More..." (the full share menu) and Cancel. Nothing in the application shows it; an application may.
// While it shows, the platform's sheet on screen keeps it; a service it starts is kept by the share flow, so
// the share goes on after the sheet has gone. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "share/core/SHRItem.h"
#include "ui/presentation/ActionSheetDelegate.h"

namespace lumentra {

namespace ui {
class ActionSheet;
class View;
}

class SHRShareItemDelegate;

class SHRActionSheet : public ui::ActionSheetDelegate, public std::enable_shared_from_this<SHRActionSheet> {
public:
    // Titled "Share", with an empty item of the type.
    static std::shared_ptr<SHRActionSheet> actionSheetForType(int32_t type);
    // The sheet for the item's type, holding the item.
    static std::shared_ptr<SHRActionSheet> actionSheetForItem(SHRItem item);

    // The services' class names in button order.
    const std::vector<std::string>& sharers() const { return m_sharers; }
    const SHRItem& item() const { return m_item; }
    void setItem(SHRItem item) { m_item = std::move(item); }
    void setShareDelegate(std::shared_ptr<SHRShareItemDelegate> delegate) { m_shareDelegate = std::move(delegate); }
    ui::ActionSheet& actionSheet() const { return *m_sheet; }

    void showInView(ui::View& view);
    // Acts on the button (a service shares; "More..." opens the menu; Cancel does nothing), then dismisses.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

protected:
    SHRActionSheet() = default;

private:
    void act(int buttonIndex);

    std::vector<std::string> m_sharers;
    SHRItem m_item;
    std::shared_ptr<SHRShareItemDelegate> m_shareDelegate;
    std::shared_ptr<ui::ActionSheet> m_sheet;
};

// Kept for applications that restyle the sheet; the framework makes its sheets of this class.
class SHRCustomActionSheet : public SHRActionSheet { };

} // namespace lumentra
