#include "share/services/vkontakte/SHRVkontakte.h"

#include "foundation/Date.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "graphics/Image.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "ui/controls/ImageView.h"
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

void SHRVkontakte::promptAuthorization()
{
    auto self = std::static_pointer_cast<SHRVkontakte>(shared_from_this());
    auto login = std::make_shared<SHRVkontakteOAuthView>(
        std::weak_ptr<SHRVkontakteOAuthViewDelegate>(self), appId(), loginOrigin());
    (void)login->view();
    setViewControllers({ login });
    SHR::currentHelper().showViewController(self);
}

void SHRVkontakte::authComplete()
{
    if (item()) share();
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
    setViewControllers({ composer });
    SHR::currentHelper().showViewController(self);
}

bool SHRVkontakte::send()
{
    if (!validateItem()) return false;
    setQuiet(false);
    std::optional<std::string> origin = methodOrigin();
    if (!origin) return false;
    const SHRVkontaktePost::Account account { *origin, m_accessUserId, m_accessToken };
    const std::shared_ptr<SHRItem> shared = item();
    if (shared->shareType == SHRShareTypeURL && shared->URL) {
        const std::string url = shared->URL->absoluteString();
        const bool hasText = shared->text && !shared->text->empty();
        m_post = SHRVkontaktePost::wallPost(account, hasText ? *shared->text : url, url);
    } else if (shared->shareType == SHRShareTypeText && shared->text) {
        m_post = SHRVkontaktePost::wallPost(account, *shared->text, std::nullopt);
    } else if (shared->shareType == SHRShareTypeImage && shared->image) {
        m_post = SHRVkontaktePost::picturePost(account, shared->image->jpegData(1.0), shared->title.value_or(""));
    } else {
        return false;
    }
    sendDidStart();
    report(m_post->start());
    return true;
}

void SHRVkontakte::report(SHRVkontaktePost::Status status)
{
    switch (status) {
    case SHRVkontaktePost::Status::Finished:
        m_post.reset();
        sendDidFinish();
        break;
    case SHRVkontaktePost::Status::Failed: {
        const std::string message = m_post->errorMessage();
        m_post.reset();
        sendDidFailWithError(fnd::Error(message, 1, fnd::Value::dictionary()));
        break;
    }
    case SHRVkontaktePost::Status::NeedsCaptcha:
        getCaptcha();
        break;
    }
}

void SHRVkontakte::getCaptcha()
{
    m_isCaptcha = true;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(m_post->captchaImage()), "captcha_img");
    defaults.setObject(fnd::Value(m_post->captchaSid()), "captcha_sid");
    defaults.setObject(fnd::Value(m_post->captchaRequest()), "request");
    defaults.synchronize();

    // The alert keeps its delegate only weakly: the share's owner keeps the sharer while the question is open.
    auto self = std::static_pointer_cast<SHRVkontakte>(shared_from_this());
    auto alert = ui::AlertView::create(
        "Введите код:\n\n\n\n\n", "\n", std::weak_ptr<ui::AlertViewDelegate>(self), std::string("Cancel"), { "OK" });
    auto picture = std::make_shared<ui::ImageView>(gfx::Rect { 12, 45, 130, 50 });
    if (std::optional<fnd::Data> bytes = fnd::dataWithContentsOfURL(m_post->captchaImage()))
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
    if (!m_isCaptcha || !m_post) return;
    m_isCaptcha = false;
    if (index == 1) {
        auto* field = dynamic_cast<ui::TextField*>(alert.viewWithTag(kCaptchaFieldTag));
        const std::string answer = field ? field->text() : "";
        fnd::UserDefaults::standard().setObject(fnd::Value(answer), "captcha_user");
        fnd::UserDefaults::standard().synchronize();
        report(m_post->resumeWithCaptcha(answer));
    } else {
        m_post.reset();
        sendDidFailWithError(fnd::Error("Captcha needed", 1, fnd::Value::dictionary()));
    }
}

} // namespace lumentra
