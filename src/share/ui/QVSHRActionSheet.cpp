/*
 * Builds the share sheets for an item or a news item and starts the sharer behind the tapped
 * button. The sharer buttons and m_sharers grow together, so a tapped index finds its sharer class
 * by position; the tag set by the factory method tells whether that position is shifted by one.
 */
#include "share/ui/QVSHRActionSheet.h"

#include "share/core/ShareText.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "share/ui/ShareTreatment.h"

namespace lumentra {

namespace {

constexpr const char* kItemSheetServices[] = { "SHRMail", "SHRTwitter", "QVSHRFacebook", "SHREvernote", "SHRVkontakte" };
constexpr const char* kNewsItemSheetServices[] = { "SHRMail", "SHRTwitter", "QVSHRFacebook", "SHRVkontakte" };
constexpr const char* kLogout = "SHRLogout";

bool canShare(const std::string& sharerClass)
{
    const auto answers = SHRSharerRegistry::classAnswers(sharerClass);
    return answers && answers->canShare;
}

bool loggedIn(const std::string& sharerClass)
{
    const auto sharer = SHRSharerRegistry::create(sharerClass);
    return sharer && sharer->isAuthorized();
}

} // namespace

QVSHRActionSheet::QVSHRActionSheet(std::string title, SHRItem item)
    : ui::ActionSheet(ui::ActionSheet::Passkey {}, std::move(title), {}, std::nullopt, std::nullopt, {})
    , m_item(std::make_shared<SHRItem>(std::move(item)))
{
}

void QVSHRActionSheet::addSharerButton(const std::string& sharerClass)
{
    const auto answers = SHRSharerRegistry::classAnswers(sharerClass);
    addButtonWithTitle(answers ? answers->sharerTitle : sharerClass);
    m_sharers.push_back(sharerClass);
}

std::shared_ptr<QVSHRActionSheet> QVSHRActionSheet::actionSheetForItem(SHRItem item)
{
    auto sheet = std::make_shared<QVSHRActionSheet>(SHRLocalizedText("Share"), std::move(item));
    bool anyLoggedIn = false;
    for (const char* service : kItemSheetServices) {
        // The login is looked at apart from canShare, so a service without a button can still
        // bring in Logout.
        if (canShare(service)) sheet->addSharerButton(service);
        // Every service but mail keeps a login, which Logout would end.
        if (std::string(service) != "SHRMail" && loggedIn(service)) anyLoggedIn = true;
    }
    if (anyLoggedIn && canShare(kLogout)) {
        sheet->addSharerButton(kLogout);
        // Logout was added last, so its index is the count minus one: with five services shown
        // there are six buttons, and it is index 5.
        sheet->setDestructiveButtonIndex(sheet->numberOfButtons() - 1);
    }
    // Cancel goes in after the sharers but not into m_sharers, so its position equals that list's
    // size and matches no sharer.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(SHRLocalizedText("Cancel")));
    sheet->setTag(kItemSheetTag);
    return sheet;
}

std::shared_ptr<QVSHRActionSheet> QVSHRActionSheet::actionSheetForNewsItem(SHRItem item)
{
    auto sheet = std::make_shared<QVSHRActionSheet>("", std::move(item));
    sheet->addButtonWithTitle("Перейти на сайт");
    for (const char* service : kNewsItemSheetServices)
        if (canShare(service)) sheet->addSharerButton(service);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(SHRLocalizedText("Cancel")));
    sheet->setTag(kNewsItemSheetTag);
    return sheet;
}

void QVSHRActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    // The sheet is let go as it closes; it lives to the end of the tap.
    std::shared_ptr<ui::View> keep = shared_from_this();
    // A news item sheet opens with the site button, which has no sharer: index 0 becomes -1 and
    // starts nothing, while index 1 becomes 0, the first service shown.
    const int position = tag() == kNewsItemSheetTag ? buttonIndex - 1 : buttonIndex;
    if (position >= 0 && position < int(m_sharers.size())) {
        const std::string& sharerClass = m_sharers[size_t(position)];
        if (std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(sharerClass)) {
            QVSHRTreatItem(sharerClass, *m_item);
            sharer->loadItem(*m_item);
            // Only a living delegate that returns false holds the flow back; with none set, or one
            // already gone, sharing starts.
            const auto delegate = m_shareDelegate.lock();
            if (!delegate || delegate->aboutToShareItem(*m_item, *sharer)) SHRShareFlow::shared().start(sharer);
        }
    }
    ui::ActionSheet::dismissWithClickedButtonIndex(buttonIndex, animated);
}

} // namespace lumentra
