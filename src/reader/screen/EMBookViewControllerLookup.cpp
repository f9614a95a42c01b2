// The reading screen's lookups: a passage translated in the direction the reader picks from a sheet and shown as
// a footnote is, and a word looked up in the dictionary, in a popover on a tablet or a modal screen on a phone;
// and the passage or picture the reader shares, handed to the sharer.
#include <optional>
#include <utility>

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "reader/dictionary/epubWiktionaryController.h"
#include "reader/footnotes/epubFootnoteController.h"
#include "reader/footnotes/epubFullscreeenFootnote.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/translation/QVTranslator.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookShareElement.h"
#include "text/Font.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationBar.h"
#include "ui/core/Device.h"
#include "ui/presentation/ActionSheet.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra {

namespace {

constexpr int kRussianToEnglish = 1;
constexpr int kEnglishToRussian = 2;
// The room a popover placed above or below a selection needs.
constexpr double kPopoverRoom = 300;

// The passage waiting for the reader's choice of direction (main thread only).
std::optional<std::string>& passageToTranslate()
{
    static std::optional<std::string> passage;
    return passage;
}

} // namespace

bool EMBookViewController::hasPassageToTranslate()
{
    return passageToTranslate().has_value();
}

void EMBookViewController::translateString(const std::u16string& text)
{
    // A build without a translation service says so at once rather than ask for a direction it cannot serve.
    if (!QVTranslator::isConfigured()) {
        showTranslation(fnd::localizedString("TRANSLATE_NOT_SET_UP"));
        return;
    }
    passageToTranslate() = fnd::toUtf8(text);
    auto sheet
        = ui::ActionSheet::create(fnd::localizedString("Translate"), std::weak_ptr<ui::ActionSheetDelegate>(self()),
            std::nullopt, std::string("Отмена"), { fnd::localizedString("RU_EN"), fnd::localizedString("EN_RU") });
    // The view holds the sheet while it shows.
    sheet->showInView(view());
}

void EMBookViewController::shareText(
    const std::u16string& text, const std::shared_ptr<EMBook>& book, ui::View& baseView)
{
    m_sharer.shareElement(BookShareElement::elementWithText(text, book), baseView);
}

void EMBookViewController::shareImage(
    const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book, ui::View& baseView)
{
    m_sharer.shareElement(BookShareElement::elementWithImage(image, book), baseView);
}

void EMBookViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex)
{
    actionSheet.dismissWithClickedButtonIndex(buttonIndex, true);
    const std::optional<std::string> passage = std::exchange(passageToTranslate(), std::nullopt);
    if (!passage) return;
    QVTranslator& translator = QVTranslator::translator();
    if (buttonIndex == kRussianToEnglish)
        showTranslation(translator.translateString(*passage, "ru", "en"));
    else if (buttonIndex == kEnglishToRussian)
        showTranslation(translator.translateString(*passage, "en", "ru"));
}

void EMBookViewController::showTranslation(const std::string& translation)
{
    const txt::FontRef font = m_currentFont ? m_currentFont : txt::Font::create("CharterC", 16);
    if (!ui::Device::currentDevice().isPad()) {
        // The book view holds it while it shows.
        if (m_bookView) epubFullscreeenFootnote::initWithText(translation, font, m_bookView.get(), footnoteColors());
        return;
    }
    auto footnote = epubFootnoteController::initWithText(translation, font, footnoteColors());
    const gfx::Size size = footnote->contentSize();
    auto popover = ui::PopoverController::initWithContentViewController(footnote);
    popover->setPopoverContentSize(size);
    popover->setDelegate(self());
    m_otherPopovers.push_back(popover);
    // A point half the popover's size in from the root view's right edge and beyond its bottom edge.
    const gfx::Rect bounds = view().bounds();
    popover->presentPopoverFromRect({ bounds.width() - size.width / 2, bounds.height() + size.height / 2, 1, 1 },
        view(), ui::PopoverArrowDirectionAny, true);
}

void EMBookViewController::searchDictionaryForText(
    const std::u16string& text, const gfx::Rect& topRect, const gfx::Rect& bottomRect)
{
    auto dictionary = std::make_shared<epubWiktionaryController>(text, this);
    dictionary->setTitle(fnd::localizedString("STRING_DICTIONARY"));
    auto navigation = std::make_shared<ui::NavigationController>(dictionary);
    if (!ui::Device::currentDevice().isPad()) {
        navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
        presentModalViewController(navigation, true);
        return;
    }
    // One dictionary at a time: an older one goes first.
    if (m_dictionaryPopover) std::exchange(m_dictionaryPopover, nullptr)->dismissPopoverAnimated(false);
    m_dictionaryPopover = ui::PopoverController::initWithContentViewController(navigation);
    m_dictionaryPopover->setDelegate(self());
    m_dictionaryPopover->setPopoverContentSize(dictionary->contentSize());
    // Above the selection when there is room, else below it, else wherever the popover fits.
    if (topRect.y() > kPopoverRoom) {
        m_dictionaryPopover->presentPopoverFromRect(topRect, view(),
            ui::PopoverArrowDirectionDown | ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight, true);
    } else if (bottomRect.y() + bottomRect.height() < view().bounds().height() - kPopoverRoom) {
        m_dictionaryPopover->presentPopoverFromRect(bottomRect, view(),
            ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight, true);
    } else {
        m_dictionaryPopover->presentPopoverFromRect(topRect, view(), ui::PopoverArrowDirectionAny, true);
    }
}

void EMBookViewController::hideDictionaryPopover()
{
    if (ui::Device::currentDevice().isPad()) {
        if (auto popover = std::exchange(m_dictionaryPopover, nullptr)) popover->dismissPopoverAnimated(true);
        return;
    }
    auto* navigation = dynamic_cast<ui::NavigationController*>(modalViewController().get());
    if (navigation && !navigation->viewControllers().empty()
        && dynamic_cast<epubWiktionaryController*>(navigation->viewControllers().front().get()))
        dismissModalViewControllerAnimated(true);
}

} // namespace lumentra
