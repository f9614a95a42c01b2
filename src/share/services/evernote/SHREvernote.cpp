/*
 * Keeps the blocking exchange off the calling thread. The login check and the send each gather
 * their input first, give copies to a detached thread, and post the outcome to the main run loop,
 * where authFinished or sendFinished turns it into alerts and sharer callbacks. The worker uses
 * its reference to the sharer just to pass it on, so the sharer's own state needs no lock. Because
 * that reference comes from shared_from_this, the sharer must already be owned by a shared_ptr
 * when either is started.
 */
#include "share/services/evernote/SHREvernote.h"

#include <atomic>
#include <chrono>

#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "graphics/Image.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/services/evernote/SHREvernoteItem.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

// One value for all sharers, atomic because it may be set on one thread while another reads it. An
// exchange under way keeps the time-out copied into its service when it began.
std::atomic<double>& idleTimeout()
{
    static std::atomic<double> seconds { EDAMHTTPTransport::IdleTimeout };
    return seconds;
}

void showCloseAlert(const std::string& titleKey, const std::string& messageKey)
{
    ui::AlertView::create(SHRLocalizedText(titleKey), SHRLocalizedText(messageKey), {}, SHRLocalizedText("Close"), {})
        ->show();
}

} // namespace

SHREvernote::SHREvernote()
    : SHRSharer("SHREvernote")
{
}

SHREvernote::~SHREvernote() = default;

void SHREvernote::setIdleTimeoutForTesting(double seconds)
{
    idleTimeout() = seconds;
}

// Built afresh on each call, so a changed configuration or time-out takes effect with the next
// login or send.
SHREvernoteService SHREvernote::service()
{
    SHREvernoteService service = SHREvernoteService::fromConfiguration();
    service.idleTimeout = idleTimeout();
    return service;
}

bool SHREvernote::isConfigured() const
{
    return service().isConfigured();
}

std::vector<SHRFormFieldSettings> SHREvernote::authorizationFormFields() const
{
    // The keys "username" and "password" have to match those that authorizationFormValidate looks
    // up in the form and send looks up in the stored credentials.
    return { SHRFormFieldSettings::label("Username", "username", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label("Password", "password", SHRFormFieldTypePassword, "") };
}

std::optional<std::string> SHREvernote::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Evernote.com" });
}

void SHREvernote::authorizationFormValidate(SHRFormController& form)
{
    if (!quiet()) SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Logging In..."));
    // The form is kept until the answer comes, so that authFinished can save it once the service
    // has accepted the login.
    setPendingForm(std::static_pointer_cast<SHRFormController>(form.shared_from_this()));
    const auto values = form.formValues();
    // A field missing from the form counts as an empty string, and the login is still tried.
    const auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // The thread owns the sharer until the main thread has heard the outcome.
    auto self = std::static_pointer_cast<SHREvernote>(shared_from_this());
    // The captures are evaluated here, before the thread starts. The lambda is mutable so that
    // self can really be moved out; from a const capture std::move would only copy, and the thread
    // would keep a reference of its own.
    fnd::Thread::detachNewThread("evernote login",
        [self, service = service(), username = value("username"), password = value("password")]() mutable {
            const SHREvernoteOutcome outcome = SHREvernoteCheckLogin(service, username, password);
            // The thread hands its reference over: a controller is let go on the main thread only.
            fnd::RunLoop::main().perform([self = std::move(self), outcome] { self->authFinished(outcome); });
        });
}

void SHREvernote::authFinished(const SHREvernoteOutcome& outcome)
{
    SHRActivityIndicator::currentIndicator().hide();
    if (outcome.versionTooOld) {
        showVersionAlert();
        return;
    }
    if (outcome.success) {
        // Saved before success is announced, so that whatever runs on the announcement finds the
        // form saved. Without a pending form the login still counts as successful.
        if (auto form = pendingForm()) form->saveForm();
        authDidFinish(true);
        return;
    }
    showCloseAlert("Login Error", "Your username and password did not match");
}

void SHREvernote::showVersionAlert()
{
    showCloseAlert("EDMA Error", "EDMA Version is too old.");
}

// The same two fields serve every type of share, filled from the item; a missing title or tag list
// shows as empty.
std::optional<std::vector<SHRFormFieldSettings>> SHREvernote::shareFormFieldsForType(int32_t)
{
    const std::shared_ptr<SHRItem> shared = item();
    return std::vector { SHRFormFieldSettings::label(
                             SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, shared->title.value_or("")),
        SHRFormFieldSettings::label(
            SHRLocalizedText("Tags"), "tags", SHRFormFieldTypeText, shared->tags.value_or("")) };
}

void SHREvernote::shareFormValidate(SHRFormController& form)
{
    // Nothing is checked, since both fields may stay empty: SHREvernoteNoteForItem falls back to
    // another title, and empty tags give no names.
    form.saveForm();
}

// True means that the send has started, not that it succeeded; the result comes through
// sendFinished. False means that the item was refused and no thread was started.
bool SHREvernote::send()
{
    if (!validateItem()) return false;
    sendDidStart();
    const std::string username = SHRCredentials::getAuthValueForKey("username", sharerId()).value_or("");
    const std::string password = SHRCredentials::getAuthValueForKey("password", sharerId()).value_or("");
    // A caller's note goes with the item: the thread works on copies of both.
    const std::shared_ptr<SHRItem> shared = item();
    std::optional<edam::EDAMNote> prepared;
    // Taken out now because the thread gets a plain SHRItem, and copying into that type drops the
    // note. For any other item the cast gives null and an empty note is passed on.
    if (auto* evernoteItem = dynamic_cast<const SHREvernoteItem*>(shared.get())) prepared = evernoteItem->note();
    // The thread owns the sharer until the main thread has heard the outcome.
    auto self = std::static_pointer_cast<SHREvernote>(shared_from_this());
    // The creation time is fixed at this moment in whole seconds, so slow encoding or a slow
    // network does not shift it.
    fnd::Thread::detachNewThread("evernote send",
        [self, service = service(), username, password, item = SHRItem(*shared),
            prepared = prepared.value_or(edam::EDAMNote()),
            created = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970())]() mutable {
            SHREvernoteOutcome outcome;
            // The JPEG is encoded on this thread, outside the guard inside SHREvernoteSendNote. An
            // exception that escaped here would end the program instead of reaching sendFinished.
            try {
                std::optional<SHREvernotePicture> picture;
                if (item.image)
                    picture = SHREvernotePicture { item.image->jpegData(0.6), item.image->size().width,
                        item.image->size().height };
                outcome = SHREvernoteSendNote(service, username, password, item, picture, prepared, created);
            } catch (const std::exception&) {
                outcome.errorMessage = SHRLocalizedText("There was a problem sharing with Evernote");
            }
            // The thread hands its reference over: a controller is let go on the main thread only.
            fnd::RunLoop::main().perform([self = std::move(self), outcome] { self->sendFinished(outcome); });
        });
    return true;
}

void SHREvernote::sendFinished(const SHREvernoteOutcome& outcome)
{
    if (outcome.success) {
        sendDidFinish();
        return;
    }
    // The alert comes on top of the failure report, not in place of it: the sharer still has to
    // hear that the send ended. Error code 9, for example, leads to a new login, while code 7 is
    // reported with its text.
    if (outcome.versionTooOld) showVersionAlert();
    if (outcome.shouldRelogin)
        sendDidFailShouldRelogin();
    else
        sendDidFailWithError(SHR::error(outcome.errorMessage));
}

} // namespace lumentra
