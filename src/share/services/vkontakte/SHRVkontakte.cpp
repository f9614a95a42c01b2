/*
 * Posts an item to the user's wall: a login if needed, a form for links, then a chain of network
 * calls on a worker queue. send builds the chain and runCalls runs it; its status returns on the
 * main loop through callsEnded to report, which ends the share or asks for a captcha, whose answer
 * sends the same chain through runCalls again. m_calls marks the share in progress, and a status
 * from another chain is dropped. isAuthorized has to run before send, as it loads the user id and
 * token that the calls use.
 */
#include "share/services/vkontakte/SHRVkontakte.h"

#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "graphics/Image.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/NavigationBar.h"
#include "ui/presentation/AlertView.h"
#include "ui/textinput/TextField.h"

namespace lumentra {

namespace {

std::optional<std::string> loginOrigin()
{
    return SHRServiceOrigin("Vkontakte", "Login");
}

std::optional<std::string> methodOrigin()
{
    return SHRServiceOrigin("Vkontakte", "Method");
}

std::string appId()
{
    return SHRConfiguration::sharedInstance().configurationValue("vkontakteAppId").asString();
}

// A missing key or a value of another type gives an empty string, which isAuthorized takes as not
// logged in.
std::string stringDefault(const char* key)
{
    const fnd::Value value = fnd::UserDefaults::standard().objectForKey(key);
    return value.isString() ? value.asString() : "";
}

} // namespace

SHRVkontakte::SHRVkontakte()
    : SHRSharer("SHRVkontakte")
{
}

SHRVkontakte::~SHRVkontakte() = default;

bool SHRVkontakte::isConfigured() const
{
    return loginOrigin() && methodOrigin() && !appId().empty();
}

void SHRVkontakte::flushAccessToken()
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    for (const char* key : { kSHRVkontakteAccessToken, kSHRVkontakteExpiryDate, kSHRVkontakteUserId })
        defaults.removeObject(key);
    defaults.synchronize();
}

// Reloads the stored login into the members each time. The expiry must lie strictly ahead: a login
// stored at second 1000 with a lifetime of 86400 is refused from second 87400 on.
bool SHRVkontakte::isAuthorized()
{
    m_accessUserId = stringDefault(kSHRVkontakteUserId);
    m_accessToken = stringDefault(kSHRVkontakteAccessToken);
    const fnd::Value expiry = fnd::UserDefaults::standard().objectForKey(kSHRVkontakteExpiryDate);
    m_expirationDate = expiry.isDate() ? expiry.asDate() : 0;
    // Every call names the wall by the user id: a token without one is no login.
    return !m_accessToken.empty() && !m_accessUserId.empty() && expiry.isDate()
        && m_expirationDate > fnd::Date::now().secondsSinceReferenceDate;
}

// The login view becomes the sharer's root and the sharer itself is what the presenter shows,
// which is why authComplete compares the current view with this.
void SHRVkontakte::promptAuthorization()
{
    auto self = std::static_pointer_cast<SHRVkontakte>(shared_from_this());
    auto login = std::make_shared<SHRVkontakteOAuthView>(
        std::weak_ptr<SHRVkontakteOAuthViewDelegate>(self), appId(), loginOrigin());
    (void)login->view();
    navigationBar().setTintColor(SHRConfiguration::sharedInstance().barTintForView("SHRVkontakteOAuthView"));
    setViewControllers({ login });
    SHR::currentHelper().showViewController(self);
}

void SHRVkontakte::authComplete()
{
    SHR& presenter = SHR::currentHelper();
    if (presenter.currentView().get() == this) {
        // The login sheet is on its way down (or goes once it is up): the share goes on once it has gone, so that
        // the composer comes up in a sheet of its own rather than taking the login's place as it leaves.
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        m_loginGone = fnd::ScopedObserver(
            center, center.addObserver(SHRHideCurrentViewFinished, whileAlive([this](const fnd::Notification&) {
                // The share goes on in a later turn of the main loop, once the notification has
                // been delivered. If the notice comes twice before then, the first block resets
                // the observer and the second finds no token, so share runs once.
                fnd::RunLoop::main().perform(whileAlive([this] {
                    if (!m_loginGone.token()) return;
                    m_loginGone.reset();
                    share();
                }));
            })));
        return;
    }
    share();
}

void SHRVkontakte::authCancelled()
{
    sendDidCancel();
}

void SHRVkontakte::show()
{
    if (item()->shareType == SHRShareTypeURL)
        showVkontakteForm();
    else
        tryToSend();
}

void SHRVkontakte::showVkontakteForm()
{
    auto self = std::static_pointer_cast<SHRVkontakte>(shared_from_this());
    auto composer = std::make_shared<SHRFormControllerLargeTextField>(std::weak_ptr<SHRSharer>(self));
    composer->setText(item()->text.value_or(""));
    navigationBar().setTintColor(SHRConfiguration::sharedInstance().barTintForView(className()));
    setViewControllers({ composer });
    SHR::currentHelper().showViewController(self);
}

// A share's chain and what its worker found: it lives while the worker or the sharer holds it.
struct SHRVkontakte::Calls {
    explicit Calls(SHRVkontaktePost chain)
        : post(std::move(chain))
    {
    }
    // The worker's while it runs, the main thread's once its status has come back.
    SHRVkontaktePost post;
    // Set by cancelSending on the main thread and seen by the worker through its token; callsEnded
    // checks it again before reporting.
    std::stop_source stop;
    // The captcha's picture, loaded by the worker with the demand.
    std::optional<fnd::Data> captchaPicture;
};

namespace {

// The workers of every VKontakte share: a share's calls run one after the other on one of them.
fnd::OperationQueue& callQueue()
{
    // Never deleted, so no static destructor tears the queue down at exit while a call may still
    // be running.
    static fnd::OperationQueue* queue = new fnd::OperationQueue("vkontakte calls");
    return *queue;
}

} // namespace

// Returns false with nothing started when the item is not valid, the method origin is missing or
// the content its type names is absent. True means only that the calls have begun; the outcome is
// reported later.
bool SHRVkontakte::send()
{
    if (!validateItem()) return false;
    setQuiet(false);
    std::optional<std::string> origin = methodOrigin();
    if (!origin) return false;
    const SHRVkontaktePost::Account account { *origin, m_accessUserId, m_accessToken };
    const std::shared_ptr<SHRItem> shared = item();
    std::optional<SHRVkontaktePost> post;
    if (shared->shareType == SHRShareTypeURL && shared->URL) {
        const std::string url = shared->URL->absoluteString();
        // An empty text counts as none: the link then serves as the message too.
        const bool hasText = shared->text && !shared->text->empty();
        post = SHRVkontaktePost::wallPost(account, hasText ? *shared->text : url, url);
    } else if (shared->shareType == SHRShareTypeText && shared->text) {
        post = SHRVkontaktePost::wallPost(account, *shared->text, std::nullopt);
    } else if (shared->shareType == SHRShareTypeImage && shared->image) {
        // The picture becomes JPEG bytes here, before the worker starts, so the worker does not
        // touch the item.
        post = SHRVkontaktePost::picturePost(account, shared->image->jpegData(1.0), shared->title.value_or(""));
    } else {
        return false;
    }
    m_calls = std::make_shared<Calls>(std::move(*post));
    sendDidStart();
    // If this share ends or another replaces it within the delay, the weak pointer gives null or a
    // different chain and no sheet comes up. m_calls is tested first because two null pointers
    // would compare equal.
    fnd::RunLoop::main().perform(whileAlive([this, calls = std::weak_ptr<Calls>(m_calls)] {
        if (m_calls && m_calls == calls.lock()) showSendingView();
    }),
        kSendingSheetDelay);
    runCalls([](SHRVkontaktePost& chain, std::stop_token stop) { return chain.start(std::move(stop)); });
    return true;
}

void SHRVkontakte::runCalls(std::function<SHRVkontaktePost::Status(SHRVkontaktePost&, std::stop_token)> step)
{
    // The worker uses this copy, as the main thread may reset or replace m_calls while the step
    // runs.
    std::shared_ptr<Calls> calls = m_calls;
    std::weak_ptr<ui::ViewController> sharer = weak_from_this();
    callQueue().addOperationWithBlock([calls, sharer, step = std::move(step)](const fnd::Operation&) {
        const SHRVkontaktePost::Status status = step(calls->post, calls->stop.get_token());
        // This load blocks too, so it is done here and not in getCaptcha, which runs on the main
        // thread. A cancelled share skips it.
        if (status == SHRVkontaktePost::Status::NeedsCaptcha && !calls->stop.stop_requested())
            calls->captchaPicture
                = fnd::dataWithContentsOfURL(calls->post.captchaImage(), SHRVkontaktePost::TimeoutInterval);
        // The worker does not use the chain after queuing this block, so the main thread can read
        // it without a lock.
        fnd::RunLoop::main().perform([calls, sharer, status] {
            // The weak pointer is locked on the main thread, so if this turns out to be the last
            // owner, the sharer is destroyed there and not on the worker.
            if (auto alive = sharer.lock()) static_cast<SHRVkontakte&>(*alive).callsEnded(calls, status);
        });
    });
}

void SHRVkontakte::callsEnded(const std::shared_ptr<Calls>& calls, SHRVkontaktePost::Status status)
{
    // A cancelled share's reply, or one of a chain that has been replaced, is nobody's now.
    if (calls != m_calls || calls->stop.stop_requested()) return;
    report(status);
}

void SHRVkontakte::cancelSending()
{
    if (!m_calls) return;
    // The stop is requested before the pointer is let go, through the object the worker shares. A
    // second Cancel finds m_calls null and reports nothing.
    m_calls->stop.request_stop();
    m_calls.reset();
    m_isCaptcha = false;
    closeSendingView();
    // Nothing is being saved any more: the display that said so goes.
    if (!quiet()) SHRActivityIndicator::currentIndicator().hide();
    sendDidCancel();
}

void SHRVkontakte::showSendingView()
{
    if (m_sendingView) return;
    m_sendingView = std::make_shared<SHRVkontakteSendingView>(sharerTitle(), whileAlive([this] { cancelSending(); }));
    SHR::currentHelper().showViewController(m_sendingView);
}

void SHRVkontakte::closeSendingView()
{
    // A share that ended before the delay ran out has no sheet to close.
    if (!m_sendingView) return;
    m_sendingView->close();
    m_sendingView.reset();
}

void SHRVkontakte::report(SHRVkontaktePost::Status status)
{
    switch (status) {
    case SHRVkontaktePost::Status::Finished:
        // Cleared before the outcome is reported, so the delayed block in send finds no share and
        // brings up no sheet after the end.
        m_calls.reset();
        closeSendingView();
        sendDidFinish();
        break;
    case SHRVkontaktePost::Status::Failed: {
        // Copied before the reset, which may destroy the chain that holds the message.
        const std::string message = m_calls->post.errorMessage();
        m_calls.reset();
        closeSendingView();
        sendDidFailWithError(fnd::Error(message, 1, fnd::Value::dictionary()));
        break;
    }
    case SHRVkontaktePost::Status::NeedsCaptcha:
        getCaptcha();
        break;
    // Only cancelSending requests a stop, and it has already reported the cancel.
    case SHRVkontaktePost::Status::Stopped:
        break;
    }
}

void SHRVkontakte::getCaptcha()
{
    // m_calls stays set while the question is open: the chain waits for
    // alertViewClickedButtonAtIndex to resume or fail it.
    m_isCaptcha = true;
    const SHRVkontaktePost& post = m_calls->post;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(post.captchaImage()), "captcha_img");
    defaults.setObject(fnd::Value(post.captchaSid()), "captcha_sid");
    defaults.setObject(fnd::Value(post.captchaRequest()), "request");
    defaults.synchronize();

    // The alert keeps its delegate only weakly: the share's owner keeps the sharer while the question is open.
    auto self = std::static_pointer_cast<SHRVkontakte>(shared_from_this());
    auto alert = ui::AlertView::create(
        "Введите код:\n\n\n\n\n", "\n", std::weak_ptr<ui::AlertViewDelegate>(self), std::string("Cancel"), { "OK" });
    // The picture takes 45 to 95 down the alert and the field 110 to 135, so moving or enlarging
    // one means checking the other.
    auto picture = std::make_shared<ui::ImageView>(gfx::Rect { 12, 45, 130, 50 });
    // If the picture could not be loaded, the image view stays blank and the question is still
    // asked.
    if (const std::optional<fnd::Data>& bytes = m_calls->captchaPicture)
        picture->setImage(gfx::Image::withData(bytes->data(), bytes->size()));
    auto field = std::make_shared<ui::TextField>(gfx::Rect { 12, 110, 260, 25 });
    field->setBackgroundColor(gfx::Color::whiteColor());
    field->setTag(kCaptchaFieldTag);
    alert->addSubview(picture);
    alert->addSubview(field);
    alert->show();
}

void SHRVkontakte::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index)
{
    // The flag lets each question be answered once; a share cancelled while the alert was open has
    // no chain left to resume.
    if (!m_isCaptcha || !m_calls) return;
    m_isCaptcha = false;
    if (index == 1) {
        auto* field = dynamic_cast<ui::TextField*>(alert.viewWithTag(kCaptchaFieldTag));
        const std::string answer = field ? field->text() : "";
        fnd::UserDefaults::standard().setObject(fnd::Value(answer), "captcha_user");
        fnd::UserDefaults::standard().synchronize();
        // The same chain goes on with the answer, so its next status comes back through report and
        // may ask for another captcha.
        runCalls([answer](SHRVkontaktePost& chain, std::stop_token stop) {
            return chain.resumeWithCaptcha(answer, std::move(stop));
        });
    } else {
        m_calls.reset();
        closeSendingView();
        sendDidFailWithError(fnd::Error("Captcha needed", 1, fnd::Value::dictionary()));
    }
}

} // namespace lumentra
