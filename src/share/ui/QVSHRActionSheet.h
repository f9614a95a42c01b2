#pragma once
// The application's share sheet: a button for each service of the sheet that can share here, "Logout" (the
// destructive button) when one of them is logged in, and "Cancel". A tap on a service's button fits the item to
// that service (ShareTreatment.h), hands it to a new sharer of that class and starts the share, unless the share
// delegate says no. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "share/core/SHRItem.h"
#include "share/ui/SHRShareItemDelegate.h"
#include "ui/presentation/ActionSheet.h"

namespace lumentra {

class QVSHRActionSheet : public ui::ActionSheet {
public:
    static constexpr int kItemSheetTag = 1;
    static constexpr int kNewsItemSheetTag = 2;

    // "Share": mail, Twitter, Facebook, Evernote and VKontakte as they can share, then Logout and Cancel.
    static std::shared_ptr<QVSHRActionSheet> actionSheetForItem(SHRItem item);
    // Untitled: "Перейти на сайт" (which only closes the sheet), mail, Twitter, Facebook and VKontakte, Cancel.
    static std::shared_ptr<QVSHRActionSheet> actionSheetForNewsItem(SHRItem item);

    // The services' class names, in the order of their buttons.
    const std::vector<std::string>& sharers() const { return m_sharers; }
    const std::shared_ptr<SHRItem>& item() const { return m_item; }
    // Not kept alive.
    void setShareDelegate(std::weak_ptr<SHRShareItemDelegate> delegate) { m_shareDelegate = std::move(delegate); }

    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;

    explicit QVSHRActionSheet(std::string title, SHRItem item);

private:
    void addSharerButton(const std::string& sharerClass);

    std::vector<std::string> m_sharers;
    std::shared_ptr<SHRItem> m_item;
    std::weak_ptr<SHRShareItemDelegate> m_shareDelegate;
};

} // namespace lumentra
