#include "share/services/local/SHRMessageComposer.h"

#include "share/ui/SHR.h"

namespace lumentra {

namespace {

SHRMessageComposer::Maker& installedMaker()
{
    static SHRMessageComposer::Maker maker;
    return maker;
}

} // namespace

bool SHRMessageComposer::canSendText()
{
    return static_cast<bool>(installedMaker());
}

std::shared_ptr<SHRMessageComposer> SHRMessageComposer::create()
{
    return canSendText() ? installedMaker()() : nullptr;
}

void SHRMessageComposer::installMaker(Maker maker)
{
    installedMaker() = std::move(maker);
}

void SHRMessageComposer::finishWithResult(SHRMessageComposeResult result)
{
    if (m_finished) return;
    m_finished = true;
    // Held: the delegate usually dismisses the composer and may let go of it.
    std::shared_ptr<ui::ViewController> self = shared_from_this();
    if (auto delegate = m_delegate.lock()) delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

void SHRMessageComposer::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    // Unheard, the presenter would wait for this dismissal for ever and show no later share's screen.
    if (!modalViewController()) SHR::currentHelper().viewWasDismissed(this);
}

} // namespace lumentra
