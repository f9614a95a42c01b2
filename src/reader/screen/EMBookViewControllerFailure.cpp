// The reading screen's failure reports: the pager's critical error (once, offering to mail the book to the
// developers), a failed chapter switch and a surface that cannot be made.
#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/mail/MailOutbox.h"
#include "ui/presentation/AlertView.h"
#include "system/DeviceFacts.h"
#include "ui/core/Device.h"
#include "ui/mail/MailComposeViewController.h"

namespace lumentra {

namespace {

constexpr const char* kMailSubject = "Разработчикам  Lumentra!";
constexpr const char* kMailBody = "Не могу прочитать эту книжку, помогите!\n App Version %s \niOS Version %s";

std::string mimeTypeOf(const EMBook& book)
{
    return book.fileFormat() == BookFormatFB2 ? "application/x-fictionbook+xml" : "application/epub+zip";
}

// The book's title with its file's extension, so that the receiver's mail program knows what it holds.
std::string attachmentName(const EMBook& book)
{
    std::string name = book.bookName().empty() ? fnd::lastPathComponent(book.filePath()) : book.bookName();
    const std::string extension = fnd::pathExtension(book.filePath());
    if (!extension.empty() && fnd::pathExtension(name) != extension) name += "." + extension;
    return name;
}

} // namespace

void EMBookViewController::pagerFault(const void* failedPager)
{
    // An aborted pager of a past orientation or font is no reason to trouble the reader.
    const std::shared_ptr<epubPager>& current = pager();
    if (!current || current.get() != failedPager || m_closed) return;
    if (m_failureAlertShown) return;
    m_failureAlertShown = true;
    auto alert = ui::AlertView::create(fnd::localizedString("STRING_ERROR"),
        fnd::localizedString("STRING_ABRUPT_PARSING_TERMINATION"), weakSelf(), fnd::localizedString("STRING_CANCELL"),
        { "OK" });
    alert->setTag(kFailureAlertTag);
    alert->show();
}

void EMBookViewController::failChapterSwitch()
{
    if (m_failureAlertShown) return;
    auto alert = ui::AlertView::create(fnd::localizedString("STRING_ERROR"),
        fnd::localizedString("STRING_ABRUPT_PARSING_TERMINATION"), weakSelf(), std::nullopt, { "Ok" });
    alert->setTag(kChapterSwitchFailureAlertTag);
    alert->show();
}

void EMBookViewController::showNoSurfaceAlert()
{
    fnd::logf(fnd::LogLevel::Error, "no reading surface can be made for %s", m_currentBook->bookName().c_str());
    if (m_noSurfaceAlertShown) return;
    m_noSurfaceAlertShown = true;
    auto alert = ui::AlertView::create(fnd::localizedString("STRING_ERROR"),
        fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"), weakSelf(), std::nullopt, { "Ok" });
    alert->setTag(kNoSurfaceAlertTag);
    alert->show();
}

void EMBookViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex)
{
    switch (alertView.tag()) {
    case kFailureAlertTag:
        if (buttonIndex == alertView.cancelButtonIndex())
            close();
        else if (ui::MailComposeViewController::canSendMail())
            displayComposerSheet();
        else
            showOutboxProblem();
        break;
    case kNoSurfaceAlertTag:
    case kChapterSwitchFailureAlertTag:
        close();
        break;
    default:
        break;
    }
}

// The mail cannot be written: the reader is told why, and the book stays open with nothing of the user's removed.
void EMBookViewController::showOutboxProblem()
{
    const std::string problem = ui::MailOutbox::outboxProblem();
    if (problem.empty()) return;
    ui::AlertView::create(fnd::localizedString("STRING_ERROR"), problem, std::weak_ptr<ui::AlertViewDelegate>(),
        std::nullopt, { "OK" })
        ->show();
}

void EMBookViewController::displayComposerSheet()
{
    std::shared_ptr<ui::MailComposeViewController> composer = ui::MailComposeViewController::create();
    if (!composer) return;
    composer->setMailComposeDelegate(weakSelf());
    composer->setSubject(kMailSubject);
    const std::string address = supportAddress();
    if (!address.empty()) composer->setToRecipients({ address });
    const EMBook& book = *m_currentBook;
    std::optional<fnd::Data> file = fnd::FileManager::defaultManager().contentsAtPath(book.filePath());
    const bool attached = file.has_value();
    if (attached)
        composer->addAttachmentData(std::move(*file), mimeTypeOf(book), attachmentName(book));
    else
        fnd::logf(fnd::LogLevel::Error, "the book file %s cannot be read for the mail", book.filePath().c_str());
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    composer->setMessageBody(fnd::format(kMailBody, version.isString() ? version.asString().c_str() : "",
                                 sys::systemVersion().c_str()),
        ui::MailBodyType::Plain);
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
        composer->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    presentModalViewController(composer, true);
    // The mail still tells the developers that the book failed; the reader should not think it carries the book.
    if (!attached) {
        auto alert = ui::AlertView::create(fnd::localizedString("STRING_ERROR"),
            fnd::localizedString("STRING_MAIL_WITHOUT_BOOK"), std::weak_ptr<ui::AlertViewDelegate>(), std::nullopt,
            { "OK" });
        alert->show();
    }
}

void EMBookViewController::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController&, ui::MailComposeResult, const fnd::Error*)
{
    dismissModalViewControllerAnimated(true);
    close();
}

} // namespace lumentra
