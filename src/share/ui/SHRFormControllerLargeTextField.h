#pragma once
// The composer: a full-screen text editor with Cancel and "Send to <service>", and, when the text has a limit
// or a picture or link is attached, a counter of what is left in its bottom right corner ("Image + 15" with a
// picture). Lengths are counted in UTF-16 units, as the services count them. Send is enabled while there is text
// and the count is not below zero. Send hides the composer and hands it to the sharer's `sendForm`; Cancel hides
// it and calls the sharer's `sendDidCancel`. While the on-screen keyboard shows, the text view ends where the
// keyboard begins, so that the counter (and the reason Send is off) stays in sight above it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "ui/controllers/ViewController.h"
#include "ui/textinput/TextViewDelegate.h"

namespace lumentra {

namespace ui {
class BarButtonItem;
class Label;
class TextView;
} // namespace ui
class SHRSharer;

class SHRFormControllerLargeTextField : public ui::ViewController, public ui::TextViewDelegate {
public:
    // The sharer is not kept alive.
    explicit SHRFormControllerLargeTextField(std::weak_ptr<SHRSharer> delegate);
    ~SHRFormControllerLargeTextField() override;

    // Loads the view when it is not loaded.
    ui::TextView& textView();
    std::string text();
    void setText(std::string text);
    // 0: no limit.
    uint32_t maxTextLength() const { return m_maxTextLength; }
    void setMaxTextLength(uint32_t length) { m_maxTextLength = length; }
    bool hasLink() const { return m_hasLink; }
    void setHasLink(bool hasLink) { m_hasLink = hasLink; }
    const gfx::ImageRef& image() const { return m_image; }
    void setImage(gfx::ImageRef image) { m_image = std::move(image); }
    // What a picture costs of the limit.
    uint32_t imageTextLength() const { return m_imageTextLength; }
    void setImageTextLength(uint32_t length) { m_imageTextLength = length; }
    // Null until a counter is first needed.
    ui::Label* counter() const { return m_counter.get(); }
    ui::BarButtonItem* sendButton() const { return m_sendButton.get(); }

    void save();
    void cancel();
    void updateCounter();
    void layoutCounter();
    bool shouldShowCounter() const;
    void ifNoTextDisableSendButton();

    // The keyboard of the composer's window is about to show: the text view is cut to the part of the view above
    // it and the counter placed again. Its hiding gives the text view the whole view back.
    void keyboardWillShow(const fnd::Notification& notification);
    void keyboardWillHide(const fnd::Notification& notification);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    // A turned keyboard has another height: the text view follows it.
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;
    void textViewDidBeginEditing(ui::TextView&) override { updateCounter(); }
    void textViewDidChange(ui::TextView&) override { updateCounter(); }
    void textViewDidEndEditing(ui::TextView&) override { updateCounter(); }

private:
    void setupBarButtonItems();
    // Ends the text view above `keyboard` (window points; an empty rectangle: no keyboard) and places the counter.
    void fitTextViewAbove(const gfx::Rect& keyboard);

    std::weak_ptr<SHRSharer> m_delegate;
    std::shared_ptr<ui::TextView> m_textView;
    std::shared_ptr<ui::Label> m_counter;
    std::shared_ptr<ui::BarButtonItem> m_sendButton;
    uint32_t m_maxTextLength = 0;
    bool m_hasLink = false;
    gfx::ImageRef m_image;
    uint32_t m_imageTextLength = 0;
    fnd::ScopedObserver m_keyboardShowObserver;
    fnd::ScopedObserver m_keyboardHideObserver;
};

} // namespace lumentra
