#include "share/services/accounts/SHRAccountSharer.h"

#include "share/core/SHR.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

std::string SHRAccountSharer::authValue(const std::string& key) const
{
    return SHRCredentials::getAuthValueForKey(key, sharerId()).value_or("");
}

std::optional<std::string> SHRAccountSharer::origin(const std::string& service, const std::string& role)
{
    return SHRServiceOrigin(service, role);
}

std::optional<int> SHRAccountSharer::statusOf(const SHRRequest& reply)
{
    if (!reply.response()) return std::nullopt;
    return reply.response()->statusCode();
}

void SHRAccountSharer::authorizationFormValidate(SHRFormController& form)
{
    if (!quiet()) SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Logging In..."));
    setPendingForm(std::static_pointer_cast<SHRFormController>(form.shared_from_this()));
    std::shared_ptr<SHRRequest> login
        = startLogin(form.formValues(), heldUntilReply([this](SHRRequest& reply) { loginFinished(reply); }));
    setRequest(login);
    if (login) return;
    SHRActivityIndicator::currentIndicator().hide();
    releaseSelf();
    authDidFinish(false);
}

void SHRAccountSharer::loginFinished(SHRRequest& reply)
{
    SHRActivityIndicator::currentIndicator().hide();
    const std::optional<std::string> refusal = loginRefusal(reply);
    if (!refusal) {
        if (std::shared_ptr<SHRFormController> form = pendingForm()) form->saveForm();
    } else if (!quiet()) {
        ui::AlertView::create(SHRLocalizedText("Login Error"), SHRLocalizedText(*refusal), {}, SHRLocalizedText("Close"), {})
            ->show();
    }
    authDidFinish(!refusal);
}

bool SHRAccountSharer::startSend(const std::string& address, std::optional<std::string> body, std::string method,
    fnd::HTTPHeaderFields headers, std::function<void(SHRRequest&)> finished)
{
    std::optional<fnd::URL> url = fnd::URL::withString(address);
    if (!url) return false;
    sendDidStart();
    setRequest(SHRRequest::create(*url, std::move(body), heldUntilReply(std::move(finished)), std::move(method), true,
        std::move(headers)));
    return true;
}

SHRRequest::Callback SHRAccountSharer::heldUntilReply(std::function<void(SHRRequest&)> finished)
{
    retainSelf();
    const std::weak_ptr<SHRAccountSharer> self = std::static_pointer_cast<SHRAccountSharer>(shared_from_this());
    return [self, finished = std::move(finished)](SHRRequest& reply) {
        std::shared_ptr<SHRAccountSharer> sharer = self.lock();
        if (!sharer) return;
        finished(reply);
        if (sharer->request().get() == &reply || !sharer->request()) sharer->releaseSelf();
    };
}

void SHRAccountSharer::failSend(const std::string& messageKey, bool shouldRelogin)
{
    sendDidFailWithError(SHR::error(SHRLocalizedText(messageKey)), shouldRelogin);
}

} // namespace lumentra
