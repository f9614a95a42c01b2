/*
 * Hands the item to the mail composer and then waits for its word. send returns as soon as the
 * composer is shown; the share ends later, in one of the two delegate methods, and
 * m_awaitingComposer records that neither has ended it yet.
 */
#include "share/services/local/SHRMail.h"

#include "foundation/Error.h"
#include "share/core/ShareText.h"
#include "share/services/local/SHRMailBody.h"
#include "share/ui/SHR.h"
#include "ui/mail/MailComposeViewController.h"

namespace lumentra {

namespace {

constexpr const char* kAttachedImageName = "Image.jpg";
constexpr double kDefaultJpegQuality = 1.0;

} // namespace

SHRMail::SHRMail()
    : SHRSharer("SHRMail")
{
}

std::string SHRMail::sharerTitle() const
{
    return SHRLocalizedText("Email");
}

bool SHRMail::canShare() const
{
    return ui::MailComposeViewController::canSendMail();
}

bool SHRMail::send()
{
    setQuiet(true);
    if (!validateItem()) return false;
    return sendMail();
}

bool SHRMail::sendMail()
{
    auto composer = ui::MailComposeViewController::create();
    // Without a composer no report will ever come, so the share is brought to rest here, with
    // neither success nor failure told. The answer is still true.
    if (!composer) {
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
        shareCameToRest();
        return true;
    }
    m_awaitingComposer = true;
    // shared_from_this needs a shared owner, so a sharer must not live on the stack or in a
    // unique_ptr.
    composer->setMailComposeDelegate(std::static_pointer_cast<SHRMail>(shared_from_this()));

    SHRItem& shared = *item();
    // May write the built body into the item, hence the reference that is not const.
    const std::string body = SHRMailBody(shared);
    if (shared.data) {
        composer->addAttachmentData(*shared.data, shared.mimeType.value_or("application/octet-stream"),
            shared.filename.value_or(std::string()));
    }
    // Not an alternative to the data above: an item with both goes out with two attachments.
    if (shared.image) {
        // A "jpgQuality" of 0.5 is passed on as it is; an absent one gives 1.0.
        const fnd::Value quality = shared.customValueForKey("jpgQuality");
        composer->addAttachmentData(
            shared.image->jpegData(quality.isNull() ? kDefaultJpegQuality : quality.asDouble()), "image/jpeg",
            kAttachedImageName);
    }
    composer->setSubject(shared.title.value_or(std::string()));
    composer->setMessageBody(body, ui::MailBodyType::Html);
    SHR::currentHelper().showViewController(composer);
    return true;
}

void SHRMail::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController&, ui::MailComposeResult result, const fnd::Error*)
{
    // The composer's report may come while the presenter lets go of the last reference to this sharer.
    std::shared_ptr<ui::ViewController> keep = shared_from_this();
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    switch (result) {
    case ui::MailComposeResult::Cancelled: sendDidCancel(); break;
    case ui::MailComposeResult::Saved:
    case ui::MailComposeResult::Sent: sendDidFinish(); break;
    case ui::MailComposeResult::Failed: sendDidFailWithError(fnd::Error()); break;
    }
    m_awaitingComposer = false;
}

void SHRMail::mailComposeControllerWentWithoutResult()
{
    // The composer went without a word: the share ends here.
    if (!m_awaitingComposer) return;
    m_awaitingComposer = false;
    shareCameToRest();
}

} // namespace lumentra
