/*
 * Runs a text editor that fills the screen below the status bar. Edits arrive through the text
 * view's delegate calls and lead to updateCounter, which decides both the Send button's state and
 * the counter. Keyboard notices and rotation lead to fitTextViewAbove, which resizes the text view
 * and then has the counter placed against its new frame. The limit, picture and link setters only
 * store their values, which show at the next updateCounter. Send and Cancel both hide the composer
 * through the presenter first and then tell the sharer, if it still exists.
 */
#include "share/ui/SHRFormControllerLargeTextField.h"

#include <algorithm>

#include "foundation/Text.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRSharer.h"
#include "text/StringDrawing.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Device.h"
#include "ui/core/Window.h"
#include "ui/textinput/TextView.h"

namespace lumentra {

namespace {
constexpr double kTextInset = 5;
// Bottom inset of the text once there is a counter. The counter's top edge lies 24 points above
// the text view's end, which leaves 8 points between it and the last line.
constexpr double kCounterRoom = 32;
} // namespace

SHRFormControllerLargeTextField::SHRFormControllerLargeTextField(std::weak_ptr<SHRSharer> delegate)
    : m_delegate(std::move(delegate))
{
}

SHRFormControllerLargeTextField::~SHRFormControllerLargeTextField()
{
    // The text view is shared and can outlive the composer, so its pointer back to the composer is
    // cleared.
    if (m_textView) m_textView->setDelegate(nullptr);
}

ui::TextView& SHRFormControllerLargeTextField::textView()
{
    // Asking for the view runs loadView if needed, and that is what creates m_textView. Without
    // this step an early setText would go through a null pointer.
    view();
    return *m_textView;
}

std::string SHRFormControllerLargeTextField::text()
{
    return textView().text();
}

void SHRFormControllerLargeTextField::setText(std::string text)
{
    textView().setText(std::move(text));
}

void SHRFormControllerLargeTextField::loadView()
{
    const gfx::Size screen = ui::Device::currentDevice().orientedScreenSize();
    // The screen less the status bar: if the bar is 20 points high, a screen of 320 by 480 gives a
    // view at y 20, 460 high.
    const gfx::Rect frame(0, ui::Window::kStatusBarHeight, screen.width, screen.height - ui::Window::kStatusBarHeight);
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(gfx::Color::whiteColor());
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // The frame is relative to the enclosing view, so it starts at 0, 0 and not below the status
    // bar again.
    m_textView = std::make_shared<ui::TextView>(gfx::Rect(0, 0, frame.width(), frame.height()));
    m_textView->setFont(txt::systemFontOfSize(15));
    m_textView->setContentInset({ kTextInset, kTextInset, kTextInset, 0 });
    m_textView->setBackgroundColor(gfx::Color::whiteColor());
    m_textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_textView->setDelegate(this);
    view->addSubview(m_textView);
    setView(std::move(view));
}

void SHRFormControllerLargeTextField::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    setupBarButtonItems();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The observers hold the composer weakly, so being registered does not keep it alive. A notice
    // that comes after its end is dropped, and during a handler the locked pointer holds it.
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto observe = [&](const char* name, void (SHRFormControllerLargeTextField::*handler)(const fnd::Notification&)) {
        return fnd::ScopedObserver(
            center, center.addObserver(name, [weak, handler](const fnd::Notification& notification) {
                if (auto alive = weak.lock())
                    (static_cast<SHRFormControllerLargeTextField&>(*alive).*handler)(notification);
            }));
    };
    m_keyboardShowObserver
        = observe(ui::UIKeyboardWillShowNotification, &SHRFormControllerLargeTextField::keyboardWillShow);
    m_keyboardHideObserver
        = observe(ui::UIKeyboardWillHideNotification, &SHRFormControllerLargeTextField::keyboardWillHide);
}

void SHRFormControllerLargeTextField::keyboardWillShow(const fnd::Notification& notification)
{
    // Only the keyboard of the window the composer stands in covers it.
    ui::Window* window = isViewLoaded() ? view().window() : nullptr;
    if (!window || notification.object != static_cast<const void*>(window)) return;
    fitTextViewAbove(window->keyboardFrame());
}

void SHRFormControllerLargeTextField::keyboardWillHide(const fnd::Notification& notification)
{
    if (!isViewLoaded()) return;
    ui::Window* window = view().window();
    // Unlike keyboardWillShow, this goes on when the composer stands in no window; a text view cut
    // earlier thus gets its full height back even while off screen.
    if (window && notification.object != static_cast<const void*>(window)) return;
    fitTextViewAbove(gfx::Rect());
}

void SHRFormControllerLargeTextField::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    ui::Window* window = view().window();
    // Without a window the empty rectangle stands for no keyboard, and the text view takes the
    // whole height.
    fitTextViewAbove(window ? window->keyboardFrame() : gfx::Rect());
}

void SHRFormControllerLargeTextField::fitTextViewAbove(const gfx::Rect& keyboard)
{
    const gfx::Rect bounds = view().bounds();
    double height = bounds.height();
    if (!keyboard.isEmpty()) {
        // The keyboard's frame is in window points, while the text view is placed in this view,
        // which starts lower.
        const gfx::Rect covered = view().convertRectFromView(keyboard, nullptr);
        // With a view 460 high that starts at window y 20, a keyboard at window y 264 lies at 244
        // here, and the text view becomes 244 high. The clamp gives 0 for a keyboard starting
        // above the view and the full height for one starting below it.
        height = std::clamp(covered.minY() - bounds.y(), 0.0, bounds.height());
    }
    m_textView->setFrame({ bounds.x(), bounds.y(), bounds.width(), height });
    layoutCounter();
}

void SHRFormControllerLargeTextField::setupBarButtonItems()
{
    // The sharer may be gone already; the button's title then has an empty name in it.
    auto sharer = m_delegate.lock();
    navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem&) { cancel(); }));
    // The button is kept in a member because the text and limit checks switch it on and off later.
    m_sendButton
        = std::make_shared<ui::BarButtonItem>(SHRLocalizedText("Send to %@", { sharer ? sharer->sharerTitle() : "" }),
            ui::BarButtonItemStyle::Done, [this](ui::BarButtonItem&) { save(); });
    navigationItem().setRightBarButtonItem(m_sendButton);
}

void SHRFormControllerLargeTextField::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Taking the focus begins editing, and the delegate call for that runs updateCounter. This
    // sets the Send button and the counter before the first key is typed.
    m_textView->becomeFirstResponder();
}

void SHRFormControllerLargeTextField::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    SHR::currentHelper().viewWasDismissed(this);
}

bool SHRFormControllerLargeTextField::shouldShowCounter() const
{
    return m_maxTextLength > 0 || m_image || m_hasLink;
}

void SHRFormControllerLargeTextField::ifNoTextDisableSendButton()
{
    if (m_sendButton) m_sendButton->setEnabled(!textView().text().empty());
}

void SHRFormControllerLargeTextField::updateCounter()
{
    // This must come first because it may switch Send on. The limit check below can then only
    // switch it off; in the reverse order an overlong text could be sent.
    ifNoTextDisableSendButton();
    if (!shouldShowCounter()) return;
    // The counter is made at most once, and the text's bottom inset grows along with it, so that
    // the last line can be scrolled clear of it.
    if (!m_counter) {
        m_counter = std::make_shared<ui::Label>();
        m_counter->setFont(txt::boldSystemFontOfSize(14));
        m_counter->setTextAlignment(ui::TextAlignment::Right);
        m_counter->setBackgroundColor(std::nullopt);
        m_counter->setOpaque(false);
        m_counter->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
        view().addSubview(m_counter);
        ui::EdgeInsets inset = m_textView->contentInset();
        inset.bottom = kCounterRoom;
        m_textView->setContentInset(inset);
    }
    // The services count UTF-16 units: an emoji costs two.
    const int64_t length = int64_t(fnd::toUtf16(textView().text()).size());
    // Signed arithmetic lets the count fall below zero where unsigned values would wrap. With a
    // limit of 140, a picture costing 24 and 10 units of text, 106 is left, shown as "Image +
    // 106"; with 130 units the count is -14.
    const int64_t count = int64_t(m_maxTextLength) - (m_image ? int64_t(m_imageTextLength) : 0) - length;
    const std::string prefix = m_image ? SHRLocalizedText("Image %@ ", { count > 0 ? "+" : "" }) : "";
    m_counter->setText(prefix + std::to_string(count));
    // A count of exactly 0 is still allowed: the text then fills the limit.
    const bool over = count < 0;
    m_counter->setTextColor(over ? gfx::Color::redColor() : gfx::Color::blackColor());
    if (over && m_sendButton) m_sendButton->setEnabled(false);
    layoutCounter();
}

void SHRFormControllerLargeTextField::layoutCounter()
{
    if (!m_counter) return;
    const gfx::Rect frame = textView().frame();
    // Placed from the text view's size and not the whole view's, so the counter rises with it
    // above a keyboard. In a text view of 320 by 460 it starts at 155, 436, with 15 points free on
    // its right and 9 below.
    m_counter->setFrame({ frame.width() - 165, frame.height() - 24, 150, 15 });
}

void SHRFormControllerLargeTextField::save()
{
    // Hiding can release the composer's last owner, yet sendForm still reads from it afterwards.
    auto keep = std::static_pointer_cast<SHRFormControllerLargeTextField>(shared_from_this());
    // A sharer started from a sheet is held by nothing but the screen that shows it: it must outlive the hiding.
    auto sharer = m_delegate.lock();
    // Hiding comes before sending, so a controller that sendForm puts up is not the one the
    // presenter is asked to hide here.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (sharer) sharer->sendForm(*this);
}

void SHRFormControllerLargeTextField::cancel()
{
    auto keep = shared_from_this();
    // Locked before the hiding for the same reason as in save: afterwards the sharer might no
    // longer exist to be told.
    auto sharer = m_delegate.lock();
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (sharer) sharer->sendDidCancel();
}

} // namespace lumentra
