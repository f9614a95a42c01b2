#pragma once
// The platform's text-message composer, which this system has none of: text can be sent only where a maker of
// composers is installed (tests install doubles). It takes a body, is shown by the share presenter and tells its
// delegate, once, how it finished. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "ui/controllers/ViewController.h"

namespace lumentra {

class SHRMessageComposer;

// The platform's numbers.
enum class SHRMessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class SHRMessageComposeDelegate {
public:
    virtual ~SHRMessageComposeDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(
        SHRMessageComposer& controller, SHRMessageComposeResult result)
        = 0;
};

class SHRMessageComposer : public ui::ViewController {
public:
    using Maker = std::function<std::shared_ptr<SHRMessageComposer>()>;

    // Whether text can be sent: a maker is installed.
    static bool canSendText();
    // A new composer; null when text cannot be sent.
    static std::shared_ptr<SHRMessageComposer> create();
    // An empty maker removes it.
    static void installMaker(Maker maker);

    const std::string& body() const { return m_body; }
    void setBody(std::string body) { m_body = std::move(body); }
    // Not kept alive.
    void setMessageComposeDelegate(std::weak_ptr<SHRMessageComposeDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // Tells the delegate; only the first call counts.
    void finishWithResult(SHRMessageComposeResult result);

    // Tells the share presenter that the composer has gone (unless it presents a screen of its own), whoever
    // showed it, as the mail composer does.
    void viewDidDisappear(bool animated) override;

private:
    std::string m_body;
    std::weak_ptr<SHRMessageComposeDelegate> m_delegate;
    bool m_finished = false;
};

} // namespace lumentra
