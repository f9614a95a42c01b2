#include "share/ui/SHRActionSheet.h"

#include "share/core/SHR.h"
#include "share/core/SHRSharer.h"
#include "share/core/SHRSharerRegistry.h"
#include "share/core/ShareText.h"
#include "share/ui/SHRShareItemDelegate.h"
#include "share/ui/SHRShareMenu.h"
#include "ui/presentation/ActionSheet.h"

namespace lumentra {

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
    sheet->m_sheet = ui::ActionSheet::create(
        SHRLocalizedText("Share"), sheet, SHRLocalizedText("Cancel"), std::nullopt, std::move(titles));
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
    m_hold.hold(shared_from_this());
    m_sheet->showInView(view);
}

void SHRActionSheet::act(int buttonIndex)
{
    if (buttonIndex >= 0 && size_t(buttonIndex) < m_sharers.size()) {
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(m_sharers[size_t(buttonIndex)]);
        if (!sharer) return;
        sharer->loadItem(m_item);
        if (!m_shareDelegate || m_shareDelegate->aboutToShareItem(*sharer->item(), *sharer)) sharer->share();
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
    m_hold.release();
}

void SHRActionSheet::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    // The platform's sheet closes itself after telling us.
    act(buttonIndex);
    m_hold.release();
}

} // namespace lumentra
