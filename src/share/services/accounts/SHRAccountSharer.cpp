/*
 * Runs the steps shared by services that log in with a name and password. A submitted form is kept
 * pending while the subclass's startLogin sends the check; loginFinished then asks loginRefusal
 * whether to save that form or show an alert, and reports through authDidFinish. For shares, a
 * subclass hands startSend an address and a callback that judges the reply.
 */
#include "share/services/accounts/SHRAccountSharer.h"

#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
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
    // Remembered for loginFinished, which saves the form only once the service has accepted its
    // values.
    setPendingForm(std::static_pointer_cast<SHRFormController>(form.shared_from_this()));
    std::shared_ptr<SHRRequest> login
        = startLogin(form.formValues(), whileAlive([this](SHRRequest& reply) { loginFinished(reply); }));
    setRequest(login);
    // A null request will never call back, so the indicator is taken down and the failure reported
    // here instead.
    if (login) return;
    SHRActivityIndicator::currentIndicator().hide();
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
    // Reported in quiet mode too, where a refusal shows no alert.
    authDidFinish(!refusal);
}

bool SHRAccountSharer::startSend(const std::string& address, std::optional<std::string> body, std::string method,
    fnd::HTTPHeaderFields headers, std::function<void(SHRRequest&)> finished)
{
    std::optional<fnd::URL> url = fnd::URL::withString(address);
    if (!url) return false;
    // Announced only after the address has parsed, so a false return never leaves a started send
    // without an end.
    sendDidStart();
    setRequest(SHRRequest::create(
        *url, std::move(body), whileAlive(std::move(finished)), std::move(method), true, std::move(headers)));
    return true;
}

void SHRAccountSharer::failSend(const std::string& messageKey, bool shouldRelogin)
{
    sendDidFailWithError(SHR::error(SHRLocalizedText(messageKey)), shouldRelogin);
}

} // namespace lumentra
