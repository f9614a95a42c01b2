#pragma once
// What a mail composer tells the object that opened it, once, when Cancel or Send is pressed: the result and,
// for a failure, the error. The composer stays up; the delegate dismisses it. A composer that goes away without
// having reported says that instead, so that an opener waiting for the result can stop waiting. Main thread.
namespace lumentra::fnd {
class Error;
}

namespace lumentra::ui {

class MailComposeViewController;

// The platform's numbers.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // `error` is null unless the result is Failed.
    virtual void mailComposeControllerDidFinishWithResult(
        MailComposeViewController& controller, MailComposeResult result, const fnd::Error* error)
        = 0;
    // The composer is being destroyed and never reported.
    virtual void mailComposeControllerWentWithoutResult() { }
};

} // namespace lumentra::ui
