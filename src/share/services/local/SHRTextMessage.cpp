/*
 * Fills a message composer with the item's text and link, shows it and turns its result into the
 * share's outcome. send validates the item and sendText builds the body; the outcome is reported
 * only when the composer calls back its delegate, this sharer.
 */
#include "share/services/local/SHRTextMessage.h"

#include "foundation/Error.h"
#include "foundation/Text.h"
#include "share/ui/SHR.h"

namespace lumentra {

namespace {

constexpr const char* kMessageBodyKey = "body";

} // namespace

SHRTextMessage::SHRTextMessage()
    : SHRSharer("SHRTextMessage")
{
}

bool SHRTextMessage::canShare() const
{
    return SHRMessageComposer::canSendText();
}

bool SHRTextMessage::send()
{
    setQuiet(true);
    if (!validateItem()) return false;
    return sendText();
}

bool SHRTextMessage::sendText()
{
    auto composer = SHRMessageComposer::create();
    if (!composer) return false;
    composer->setMessageComposeDelegate(std::static_pointer_cast<SHRTextMessage>(shared_from_this()));
    SHRItem& shared = *item();
    // A body already stored on the item wins over its text and link, so one built here is reused
    // if the same item is sent again.
    const fnd::Value given = shared.customValueForKey(kMessageBodyKey);
    std::string body;
    if (given.isString()) {
        body = given.asString();
    } else {
        if (shared.text) body = *shared.text;
        if (shared.URL) {
            const std::string link = fnd::percentDecode(shared.URL->absoluteString());
            body = body.empty() ? link : body + "<br/><br/>" + link;
        }
        shared.setCustomValue(fnd::Value(body), kMessageBodyKey);
    }
    composer->setBody(body);
    SHR::currentHelper().showViewController(composer);
    return true;
}

void SHRTextMessage::messageComposeViewControllerDidFinishWithResult(
    SHRMessageComposer&, SHRMessageComposeResult result)
{
    // Holds the sharer to the end of the method, as reporting an outcome may let go of its last
    // other owner.
    std::shared_ptr<ui::ViewController> keep = shared_from_this();
    switch (result) {
    case SHRMessageComposeResult::Cancelled: sendDidCancel(); break;
    case SHRMessageComposeResult::Sent: sendDidFinish(); break;
    case SHRMessageComposeResult::Failed: sendDidFailWithError(fnd::Error()); break;
    }
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

} // namespace lumentra
