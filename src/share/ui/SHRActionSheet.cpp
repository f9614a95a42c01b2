#include "share/ui/SHRActionSheet.h"

#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRShareItemDelegate.h"
#include "share/ui/SHRShareMenu.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "ui/presentation/ActionSheet.h"

namespace lumentra {

namespace {
// The platform's sheet of an SHRActionSheet: shown, it is kept by the view it is in and keeps the SHRActionSheet
// that acts on its buttons, until it closes.
class ShownActionSheet : public ui::ActionSheet {
public:
    using ui::ActionSheet::ActionSheet;

    void showHolding(std::shared_ptr<SHRActionSheet> owner, ui::View& view)
    {
        m_owner = std::move(owner);
        showInView(view);
    }

    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override
    {
        // Both live to the end of the call; the owner goes first, then the sheet as the view lets it go.
        const std::shared_ptr<ui::View> keep = shared_from_this();
        const std::shared_ptr<SHRActionSheet> owner = std::move(m_owner);
        ui::ActionSheet::dismissWithClickedButtonIndex(buttonIndex, animated);
    }

private:
    std::shared_ptr<SHRActionSheet> m_owner;
};
} // namespace

std::shared_ptr<SHRActionSheet> SHRActionSheet::actionSheetForType(int32_t type)
{
    std::shared_ptr<SHRActionSheet> sheet(new SHRCustomActionSheet());
    sheet->m_item.shareType = type;
    std::vector<std::string> titles;
    for (const std::string& name : SHR::favoriteSharersForType(type)) {
        std::optional<SHRSharerClassAnswers> answers = SHRSharerRegistry::classAnswers(name);
        if (!answers || !answers->canShare) continue;
        titles.push_back(answers->sharerTitle);
        sheet->m_sharers.push_back(name);
    }
    titles.push_back(SHRLocalizedText("More..."));
    sheet->m_sheet = std::make_shared<ShownActionSheet>(ui::ActionSheet::Passkey {}, SHRLocalizedText("Share"), sheet,
        SHRLocalizedText("Cancel"), std::nullopt, std::move(titles));
    return sheet;
}

std::shared_ptr<SHRActionSheet> SHRActionSheet::actionSheetForItem(SHRItem item)
{
    std::shared_ptr<SHRActionSheet> sheet = actionSheetForType(item.shareType);
    sheet->setItem(std::move(item));
    return sheet;
}

void SHRActionSheet::showInView(ui::View& view)
{
    std::static_pointer_cast<ShownActionSheet>(m_sheet)->showHolding(shared_from_this(), view);
}

void SHRActionSheet::act(int buttonIndex)
{
    if (buttonIndex >= 0 && size_t(buttonIndex) < m_sharers.size()) {
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(m_sharers[size_t(buttonIndex)]);
        if (!sharer) return;
        sharer->loadItem(m_item);
        if (!m_shareDelegate || m_shareDelegate->aboutToShareItem(*sharer->item(), *sharer))
            SHRShareFlow::shared().start(sharer);
    } else if (size_t(buttonIndex) == m_sharers.size()) {
        auto menu = std::make_shared<SHRCustomShareMenu>(ui::TableViewStyle::Grouped);
        menu->setShareDelegate(m_shareDelegate);
        menu->setItem(m_item);
        SHR::currentHelper().showViewController(menu);
    }
}

void SHRActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    act(buttonIndex);
    m_sheet->dismissWithClickedButtonIndex(buttonIndex, animated);
}

void SHRActionSheet::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    // The platform's sheet closes itself after telling us, and lets go of this sheet then.
    act(buttonIndex);
}

} // namespace lumentra
