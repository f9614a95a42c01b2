/*
 * Carries a share through its steps: share checks the configuration and the login, then either
 * sends directly or calls show, which puts up a form or sends when the type needs none. The forms
 * call back through weak references into the save and cancel methods, and tryToSend picks between
 * sending, queueing and an offline alert. The finish, failure and cancel events and
 * shareCameToRest each release the flow's reference, so a path that ends a share has to pass
 * through one of them. The mutex guards the pointers to the item, pending form and request.
 */
#include "share/ui/SHRSharer.h"

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/SHRRequest.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHROfflineQueue.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {
bool configurationFlag(const char* key)
{
    return SHRConfiguration::sharedInstance().configurationValue(key).asBool();
}

void showCloseAlert(const std::string& title, const std::string& message)
{
    ui::AlertView::create(title, message, {}, SHRLocalizedText("Close"), {})->show();
}
} // namespace

// ---- The default delegate

void SHRSharerDelegate::sharerStartedSending(SHRSharer& sharer)
{
    if (sharer.quiet()) return;
    SHRActivityIndicator::currentIndicator().displayActivity(
        SHRLocalizedText("Saving to %@", { sharer.sharerTitle() }));
}

void SHRSharerDelegate::sharerFinishedSending(SHRSharer& sharer)
{
    if (sharer.quiet()) return;
    SHRActivityIndicator::currentIndicator().displayCompleted(SHRLocalizedText("Saved!"));
}

void SHRSharerDelegate::sharerFailedWithError(SHRSharer& sharer, const fnd::Error&, bool shouldRelogin)
{
    if (sharer.quiet()) return;
    SHRActivityIndicator::currentIndicator().hide();
    // The text comes from the sharer's last error, which sendDidFailWithError stores before it
    // calls the delegate; the general text serves when none is set.
    const auto& error = sharer.lastError();
    showCloseAlert(SHRLocalizedText("Error"),
        error ? error->localizedDescription() : SHRLocalizedText("There was an error while sharing"));
    // Saving this login form starts the share again through the flow, which by now has let go of
    // the sharer.
    if (shouldRelogin) sharer.promptAuthorization();
}

// ---- Creation

SHRSharer::SHRSharer(std::string className)
    : m_className(std::move(className))
    , m_shareDelegate(std::make_shared<SHRSharerDelegate>())
    , m_item(std::make_shared<SHRItem>())
{
    setModalPresentationStyle(static_cast<ui::ModalPresentationStyle>(SHR::modalPresentationStyle()));
    setModalTransitionStyle(static_cast<ui::ModalTransitionStyle>(SHR::modalTransitionStyle()));
}

SHRSharer::~SHRSharer() = default;

std::vector<SHRFormFieldSettings> SHRSharer::authorizationFormFields() const
{
    // The keys are also the names the credentials are stored under. Saving, isAuthorized and
    // logout all walk these fields, so a changed key leaves an earlier stored login unread and not
    // removed.
    return {
        SHRFormFieldSettings::label(SHRLocalizedText("Username"), "username", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label(SHRLocalizedText("Password"), "password", SHRFormFieldTypePassword, ""),
    };
}

bool SHRSharer::canShareType(int32_t type) const
{
    switch (type) {
    case SHRShareTypeURL:
        return canShareURL();
    case SHRShareTypeText:
        return canShareText();
    case SHRShareTypeImage:
        return canShareImage();
    case SHRShareTypeFile:
        return canShareFile();
    case SHRShareTypeUserInfo:
        return canGetUserInfo();
    default:
        return false;
    }
}

void SHRSharer::logout()
{
    // The fields come from the virtual method, so a service with its own login rows has those keys
    // removed; one that returns no rows has nothing removed here.
    for (const SHRFormFieldSettings& field : authorizationFormFields())
        SHRCredentials::removeAuthValueForKey(field.key, sharerId());
}

void SHRSharer::loadItem(SHRItem item)
{
    // The type is read before the item is moved away. The favourite is recorded on loading, so it
    // counts even if the share is later cancelled or fails.
    SHR::pushOnFavorites(sharerId(), item.shareType);
    setItem(std::make_shared<SHRItem>(std::move(item)));
}

// ---- The flow

void SHRSharer::share()
{
    // Nothing can reach an endpoint that is not there: say so before asking for a login or queueing a share.
    if (!isConfigured()) {
        sendDidFailWithError(SHR::error(SHRLocalizedText("%@ is not set up in this build.", { sharerTitle() })));
        return;
    }
    // The share stops here while the login is open; it later runs again from the top, with this
    // check then passing.
    if (!authorize()) return;
    // Evaluated left to right, so nothing is sent unless both the configuration and the service's
    // answer allow it. A send that does not start falls through to show, while a queued share or
    // an offline alert counts as handled and brings up no form.
    if (configurationFlag("allowAutoShare") && shouldAutoShare() && tryToSend()) return;
    show();
}

bool SHRSharer::authorize()
{
    if (isAuthorized()) return true;
    promptAuthorization();
    // Read by tryPendingAction, which calls share again. The base login form does not depend on
    // it, since its save starts the share itself.
    setPendingAction(SHRPendingShare);
    return false;
}

bool SHRSharer::isAuthorized()
{
    if (!requiresAuthentication()) return true;
    // One stored value among the fields is enough to count as logged in. A service that requires a
    // login but has no fields gets false here.
    for (const SHRFormFieldSettings& field : authorizationFormFields())
        if (SHRCredentials::getAuthValueForKey(field.key, sharerId())) return true;
    return false;
}

void SHRSharer::promptAuthorization()
{
    if (!shareRequiresInternetConnection() || SHR::connected()) {
        authorizationFormShow();
        return;
    }
    // The alert stays away for a quiet sharer, but the share comes to rest either way, since no
    // form will follow that could end it.
    showOfflineAlert("You must be online to login to %@");
    shareCameToRest();
}

void SHRSharer::showOfflineAlert(const std::string& messageKey)
{
    if (quiet()) return;
    showCloseAlert(SHRLocalizedText("Offline"), SHRLocalizedText(messageKey, { sharerTitle() }));
}

namespace {
// The form's calls reach the sharer only while it lives: the form does not keep it alive.
template <void (SHRSharer::*Method)(SHRFormController&)>
SHRFormController::Selector forward(const std::weak_ptr<SHRSharer>& weak)
{
    // The locked reference also holds the sharer through the call, so a method that ends the share
    // cannot destroy the object it runs on. The call through the member pointer is still virtual:
    // a service's override is the one that runs.
    return [weak](SHRFormController& form) {
        if (auto sharer = weak.lock()) ((*sharer).*Method)(form);
    };
}
} // namespace

void SHRSharer::pushForm(const std::shared_ptr<SHRFormController>& form)
{
    // Pushed without animation because the helper then presents the whole navigation controller.
    // shared_from_this needs a sharer owned by a shared_ptr and throws std::bad_weak_ptr
    // otherwise.
    pushViewController(form, false);
    SHR::currentHelper().showViewController(std::static_pointer_cast<SHRSharer>(shared_from_this()));
}

void SHRSharer::authorizationFormShow()
{
    auto form = std::make_shared<SHRCustomFormController>(
        ui::TableViewStyle::Grouped, SHRLocalizedText("Login"), SHRLocalizedText("Login"));
    // This becomes section 0, where authorizationFormSave looks for the values.
    form->addSection(authorizationFormFields(), std::nullopt, authorizationFormCaption());
    // Weak because the sharer holds the form in its navigation stack; a strong reference in the
    // selectors would form a cycle, and neither would be freed.
    const std::weak_ptr<SHRSharer> self = std::static_pointer_cast<SHRSharer>(shared_from_this());
    form->validateSelector = forward<&SHRSharer::authorizationFormValidate>(self);
    form->saveSelector = forward<&SHRSharer::authorizationFormSave>(self);
    form->cancelSelector = forward<&SHRSharer::authorizationFormCancel>(self);
    form->setAutoSelect(true);
    pushForm(form);
}

void SHRSharer::authorizationFormValidate(SHRFormController&) { }

void SHRSharer::authorizationFormSave(SHRFormController& form)
{
    if (!form.sections().empty()) {
        const auto values = form.formValuesForSection(0);
        // Walks the rows and not the values, so a row without a value is passed on as nullopt
        // instead of being skipped.
        for (const SHRFormFieldSettings& row : form.sections().front().rows) {
            auto value = values.find(row.key);
            SHRCredentials::setAuthValue(
                value == values.end() ? std::nullopt : std::optional(value->second), row.key, sharerId());
        }
    }
    // The share goes on as the login form goes: the flow keeps the sharer from here (again, after a relogin).
    SHRShareFlow::shared().start(std::static_pointer_cast<SHRSharer>(shared_from_this()));
}

void SHRSharer::authorizationFormCancel(SHRFormController&)
{
    sendDidCancel();
}

bool SHRSharer::shouldAutoShare() const
{
    // Stored per service: with the id "SHRSharer" the key is "SHRSharer_shouldAutoShare".
    // setShouldAutoShare has to build the same key.
    return fnd::UserDefaults::standard().boolForKey(sharerId() + "_shouldAutoShare");
}

void SHRSharer::setShouldAutoShare(bool autoShare)
{
    fnd::UserDefaults::standard().setBool(autoShare, sharerId() + "_shouldAutoShare");
}

void SHRSharer::show()
{
    const std::shared_ptr<SHRItem> shared = item();
    auto fields = shareFormFieldsForType(shared->shareType);
    // Only nullopt means that no form is needed; an empty list of fields would still bring up a
    // form.
    if (!fields) {
        // No form is left to end this share, so a send that does not start must release the sharer
        // here. One that did start ends later through its events.
        if (!tryToSend()) shareCameToRest();
        return;
    }
    auto form = std::make_shared<SHRCustomFormController>(
        ui::TableViewStyle::Grouped, std::nullopt, SHRLocalizedText("Send to %@", { sharerTitle() }));
    std::optional<std::string> footer;
    // An item with a URL shows it below the fields, whatever its share type.
    if (shared->URL) footer = shared->URL->absoluteString();
    form->addSection(std::move(*fields), std::nullopt, footer);
    // Has to be the second section, because shareFormSave reads the switch from section 1. It
    // starts from the service's current answer, "1" for on.
    if (configurationFlag("allowAutoShare") && canAutoShare()) {
        form->addSection({ SHRFormFieldSettings::label(SHRLocalizedText("Auto Share"), "autoShare",
                             SHRFormFieldTypeCheckbox, shouldAutoShare() ? "1" : "0") },
            std::nullopt, SHRLocalizedText("Enable auto share to skip this step in the future."));
    }
    const std::weak_ptr<SHRSharer> self = std::static_pointer_cast<SHRSharer>(shared_from_this());
    form->validateSelector = forward<&SHRSharer::shareFormValidate>(self);
    form->saveSelector = forward<&SHRSharer::shareFormSave>(self);
    form->cancelSelector = forward<&SHRSharer::shareFormCancel>(self);
    pushForm(form);
}

std::optional<std::vector<SHRFormFieldSettings>> SHRSharer::shareFormFieldsForType(int32_t type)
{
    // In the base only a URL gets a form, for its title; text, images and files are sent as they
    // are unless a service overrides this.
    if (type != SHRShareTypeURL) return std::nullopt;
    return std::vector { SHRFormFieldSettings::label(
        SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, item()->title.value_or("")) };
}

void SHRSharer::shareFormValidate(SHRFormController& form)
{
    // The base makes no checks of its own, so validating leads straight to saving.
    form.saveForm();
}

void SHRSharer::shareFormSave(SHRFormController& form)
{
    const std::shared_ptr<SHRItem> shared = item();
    // The values are written into the sharer's own item, so the send that follows works on the
    // edited text. Keys other than the three known ones are kept as custom values, which lets a
    // service add form fields without overriding this method.
    for (const auto& [key, value] : form.formValues()) {
        if (key == "title")
            shared->title = value;
        else if (key == "text")
            shared->text = value;
        else if (key == "tags")
            shared->tags = value;
        else
            shared->setCustomValue(fnd::Value(value), key);
    }
    // Repeats the conditions under which show adds the switch; the section count also covers a
    // form that was built without it, where section 1 does not exist.
    if (configurationFlag("allowAutoShare") && canAutoShare() && form.sections().size() > 1) {
        const auto autoShare = form.formValuesForSection(1);
        if (auto found = autoShare.find("autoShare"); found != autoShare.end())
            setShouldAutoShare(found->second == "1");
    }
    tryToSendFromForm();
}

void SHRSharer::tryToSendFromForm()
{
    // The user pressed Send: a send that does not start must say so rather than end in silence.
    if (!tryToSend() && !quiet())
        sendDidFailWithError(SHR::error(SHRLocalizedText("There was an error while sharing")));
}

void SHRSharer::sendForm(SHRFormControllerLargeTextField& composer)
{
    item()->text = composer.text();
    tryToSendFromForm();
}

void SHRSharer::shareFormCancel(SHRFormController&)
{
    sendDidCancel();
}

bool SHRSharer::validateItem()
{
    // Tests only that the content for the type is present, not what it holds: an empty text
    // passes, a missing one does not. A user info request carries no content, so the service's own
    // answer decides.
    const std::shared_ptr<SHRItem> shared = item();
    switch (shared->shareType) {
    case SHRShareTypeURL:
        return shared->URL.has_value();
    case SHRShareTypeText:
        return shared->text.has_value();
    case SHRShareTypeImage:
        return shared->image != nullptr;
    case SHRShareTypeFile:
        return shared->data.has_value();
    case SHRShareTypeUserInfo:
        return canGetUserInfo();
    default:
        return false;
    }
}

bool SHRSharer::tryToSend()
{
    // With a connection, or for a service that needs none, the answer is that of send itself; the
    // offline rules below are not consulted.
    if (!shareRequiresInternetConnection() || SHR::connected()) return send();
    if (configurationFlag("allowOffline") && canShareOffline()) {
        const bool queued = SHROfflineQueue::addToOfflineQueue(*item(), sharerId());
        // Once queued, the share no longer needs this sharer. If queueing fails, the flow's
        // reference is left to the caller: show lets go on false, and tryToSendFromForm reports a
        // failure, which lets go as well.
        if (queued) shareCameToRest();
        return queued;
    }
    // A quiet sharer shows no alert, so false is the only sign its caller gets that nothing was
    // sent.
    if (quiet()) return false;
    showOfflineAlert("You must be online in order to share with %@");
    shareCameToRest();
    // True although nothing was sent, because the user has been told. With false,
    // tryToSendFromForm would report a second error, and an auto-share would go on to open the
    // form.
    return true;
}

void SHRSharer::tryPendingAction()
{
    // Only a pending share is resumed here; for SHRPendingRefreshToken the base does nothing.
    if (pendingAction() == SHRPendingShare) share();
}

// ---- Events

void SHRSharer::sendDidStart()
{
    fnd::NotificationCenter::defaultCenter().post(SHRSendDidStartNotification, this);
    // The local copy keeps the delegate alive through the call, even if the delegate replaces
    // itself with setShareDelegate. The other events do the same, and a null delegate is passed
    // over.
    if (auto delegate = m_shareDelegate) delegate->sharerStartedSending(*this);
}

// The flow lets go of an ended share before the delegate hears of it, so that a delegate that goes on with the
// share (the login form again after a relogin) has the flow keep it anew. The sharer lives to the end of the call
// all the same: the flow's reference goes on the main thread's next turn.

void SHRSharer::sendDidFinish()
{
    SHRShareFlow::shared().letGo(*this);
    fnd::NotificationCenter::defaultCenter().post(SHRSendDidFinishNotification, this);
    if (auto delegate = m_shareDelegate) delegate->sharerFinishedSending(*this);
}

void SHRSharer::sendDidFailWithError(const fnd::Error& error, bool shouldRelogin)
{
    // Set before anyone is told, since observers and the default delegate read the error from the
    // sharer.
    m_lastError = error;
    SHRShareFlow::shared().letGo(*this);
    fnd::NotificationCenter::defaultCenter().post(SHRSendDidFailWithErrorNotification, this);
    if (auto delegate = m_shareDelegate) delegate->sharerFailedWithError(*this, error, shouldRelogin);
}

void SHRSharer::sendDidFailShouldRelogin()
{
    // The true asks for a relogin, on which the default delegate opens the login again after its
    // alert.
    sendDidFailWithError(SHR::error(SHRLocalizedText("Could not authenticate you. Please relogin.")), true);
}

void SHRSharer::sendDidCancel()
{
    SHRShareFlow::shared().letGo(*this);
    fnd::NotificationCenter::defaultCenter().post(SHRSendDidCancelNotification, this);
    if (auto delegate = m_shareDelegate) delegate->sharerCancelledSending(*this);
}

void SHRSharer::authDidFinish(bool success)
{
    // A login that failed ends the share; a login form still shown keeps the sharer, and saving it starts anew.
    if (!success) shareCameToRest();
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set("success", fnd::Value::boolean(success));
    fnd::NotificationCenter::defaultCenter().post(SHRAuthDidFinishNotification, this, userInfo);
    if (auto delegate = m_shareDelegate) delegate->sharerAuthDidFinish(*this, success);
}

// ---- State

std::shared_ptr<SHRItem> SHRSharer::item() const
{
    // The lock covers the pointer, not what it points to: the caller gets a shared reference to
    // the same item, and changes to its fields are not guarded here.
    std::lock_guard lock(m_mutex);
    return m_item;
}

void SHRSharer::setItem(std::shared_ptr<SHRItem> item)
{
    std::lock_guard lock(m_mutex);
    // A null is replaced by an empty item, so callers can use item() without a check.
    m_item = item ? std::move(item) : std::make_shared<SHRItem>();
}

std::shared_ptr<SHRFormController> SHRSharer::pendingForm() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingForm;
}

void SHRSharer::setPendingForm(std::shared_ptr<SHRFormController> form)
{
    std::lock_guard lock(m_mutex);
    m_pendingForm = std::move(form);
}

std::shared_ptr<SHRRequest> SHRSharer::request() const
{
    std::lock_guard lock(m_mutex);
    return m_request;
}

void SHRSharer::setRequest(std::shared_ptr<SHRRequest> request)
{
    std::lock_guard lock(m_mutex);
    m_request = std::move(request);
}

void SHRSharer::viewDidDisappear(bool animated)
{
    ui::NavigationController::viewDidDisappear(animated);
    // Passes the sharer itself, which is the controller that was presented, and not the form
    // inside it.
    SHR::currentHelper().viewWasDismissed(this);
}

} // namespace lumentra
