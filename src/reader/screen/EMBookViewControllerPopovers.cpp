// The reading screen's tablet popovers: the font picker, the brightness control and footnotes, each pointing at
// the rectangle that asked for it, and what happens when the user dismisses one by touching outside it.
#include <algorithm>

#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubBrigtnessController.h"
#include "reader/fonts/FontPickerView.h"
#include "reader/footnotes/epubFootnoteController.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra {

namespace {

constexpr gfx::Size kFontPopoverSize { 320, 480 };

} // namespace

void EMBookViewController::presentFontPopover(const gfx::Rect& rect)
{
    if (m_fontPopover) return;
    const std::string fontName = m_currentBook->fontName().empty() ? "CharterC" : m_currentBook->fontName();
    const double fontSize = m_currentBook->fontSize() < 1 ? 16 : m_currentBook->fontSize();
    auto picker = std::make_shared<FontPickerView>(this, m_currentBook, fontName, fontSize, availableFonts(),
        possibleSizes(), m_possibleTextColors, m_possibleBackgroundColors);
    picker->setTitle(fnd::localizedString("STRING_PICK_FONT"));
    picker->setDelegate(this);
    m_fontPopover = ui::PopoverController::initWithContentViewController(picker);
    m_fontPopover->setDelegate(self());
    m_fontPopover->setPopoverContentSize(kFontPopoverSize);
    picker->setPopoverController(m_fontPopover);
    m_fontPopover->presentPopoverFromRect(rect, view(), ui::PopoverArrowDirectionAny, true);
}

void EMBookViewController::presentBrightnessPopover(const gfx::Rect& rect)
{
    if (!m_brigtnessController) {
        m_brigtnessController = epubBrigtnessController::initWithCurrentBrightness(m_shader->brightness());
        m_brigtnessController->setTitle(fnd::localizedString("STRING_BRIGHTNESS"));
    }
    // Shown once at a time: a second tap leaves the shown one.
    if (m_brigtnessPopover) return;
    // The control moves from the navigation controller of its last showing to a new one.
    if (ui::NavigationController* old = m_brigtnessController->navigationController()) old->setViewControllers({});
    auto navigation = std::make_shared<ui::NavigationController>(m_brigtnessController);
    m_brigtnessPopover = ui::PopoverController::initWithContentViewController(navigation);
    m_brigtnessPopover->setDelegate(self());
    m_brigtnessPopover->setPopoverContentSize(m_brigtnessController->contentSize());
    m_brigtnessPopover->presentPopoverFromRect(rect, view(), ui::PopoverArrowDirectionAny, true);
}

FootnoteColors EMBookViewController::footnoteColors() const
{
    // The search screen already wears the book's colours; a note does the same.
    return { searchTextColor(), searchBackgroundColor() };
}

void EMBookViewController::presentFootnotePopover(
    const std::string& text, const txt::FontRef& font, const gfx::Rect& rect)
{
    auto footnote = epubFootnoteController::initWithText(text, font, footnoteColors());
    auto popover = ui::PopoverController::initWithContentViewController(footnote);
    popover->setPopoverContentSize(footnote->contentSize());
    popover->setDelegate(self());
    m_otherPopovers.push_back(popover);
    popover->presentPopoverFromRect(rect, view(), ui::PopoverArrowDirectionAny, true);
}

void EMBookViewController::popoverControllerDidDismissPopover(ui::PopoverController& popoverController)
{
    // Held for the rest of the call: the field may hold the last reference.
    std::shared_ptr<ui::PopoverController> keep = popoverController.shared_from_this();
    if (&popoverController == m_fontPopover.get()) {
        m_fontPopover.reset();
    } else if (&popoverController == m_brigtnessPopover.get()) {
        m_brigtnessPopover.reset();
    } else if (&popoverController == m_searchPopover.get()) {
        m_searchPopover.reset();
    } else if (&popoverController == m_dictionaryPopover.get()) {
        m_dictionaryPopover.reset();
    } else if (marksPopoverDismissed(popoverController)) {
    } else {
        std::erase(m_otherPopovers, keep);
    }
}

void EMBookViewController::dismissPopovers()
{
    std::vector<std::shared_ptr<ui::PopoverController>> popovers = std::move(m_otherPopovers);
    m_otherPopovers.clear();
    popovers.push_back(std::move(m_fontPopover));
    popovers.push_back(std::move(m_brigtnessPopover));
    popovers.push_back(std::move(m_dictionaryPopover));
    popovers.push_back(std::move(m_searchPopover));
    m_fontPopover.reset();
    m_brigtnessPopover.reset();
    m_dictionaryPopover.reset();
    m_searchPopover.reset();
    for (const std::shared_ptr<ui::PopoverController>& popover : popovers)
        if (popover) popover->dismissPopoverAnimated(false);
    dismissMarksPopovers();
}

} // namespace lumentra
