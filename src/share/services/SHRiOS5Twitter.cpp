#include "share/services/SHRiOS5Twitter.h"

#include "share/services/SHRTweetComposer.h"
#include "share/ui/SHR.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace {

constexpr size_t kMaximumInitialText = 140;

// The first `count` characters (UTF-16 units, as the composer counts them) of `text`.
std::string firstCharacters(const std::string& text, size_t count)
{
    std::u16string units = fnd::toUtf16(text);
    if (units.size() <= count) return text;
    units.resize(count);
    // A pair cut in half keeps neither half.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    return fnd::toUtf8(units);
}

} // namespace

SHRiOS5Twitter::SHRiOS5Twitter()
    : SHRSharer("SHRiOS5Twitter")
{
}

void SHRiOS5Twitter::share()
{
    if (!SHR::currentHelper().currentView()) {
        presentUI();
        return;
    }
    // The observer goes with the sharer: it is never called after.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    m_hideFinished = fnd::ScopedObserver(
        center, center.addObserver(SHRHideCurrentViewFinished, [this](const fnd::Notification&) { callUI(); }));
}

void SHRiOS5Twitter::callUI()
{
    // The observer that calls is let go here: the sharer lives to the end of the call.
    auto self = shared_from_this();
    m_hideFinished.reset();
    presentUI();
}

void SHRiOS5Twitter::presentUI()
{
    const SHRItem& shared = *item();
    if (shared.shareType == SHRShareTypeUserInfo || !(m_composer = SHRTweetComposer::create())) {
        shareCameToRest();
        return;
    }
    const std::string text
        = shared.shareType == SHRShareTypeText ? shared.text.value_or("") : shared.title.value_or("");
    m_composer->setInitialText(firstCharacters(text, kMaximumInitialText));
    if (shared.image) m_composer->addImage(shared.image);
    if (shared.URL) m_composer->addURL(*shared.URL);
    m_composer->setCompletionHandler([weak = weak_from_this()](SHRTweetComposeResult result) {
        auto self = std::static_pointer_cast<SHRiOS5Twitter>(weak.lock());
        if (!self) return;
        if (result == SHRTweetComposeResult::Done)
            self->sendDidFinish();
        else
            self->sendDidCancel();
        if (self->m_currentTopViewController)
            self->m_currentTopViewController->dismissModalViewControllerAnimated(true);
    });
    ui::ViewController* root = SHR::currentHelper().rootViewForCustomUIDisplay();
    m_currentTopViewController = root ? root->shared_from_this() : nullptr;
    if (m_currentTopViewController)
        m_currentTopViewController->presentModalViewController(m_composer->viewController(), true);
}

} // namespace lumentra
