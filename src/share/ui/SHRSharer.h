#pragma once
// The base of every sharing service. A sharer owns one item and runs it from the request to a finished, failed or
// cancelled share: a stored login or the login form, the share form or auto-share, the send or the offline queue,
// and the events that report the outcome by notification and to its delegate. A service overrides the class
// answers that differ and implements `send`. The sharer is a navigation controller so that its forms are pushed on
// it and the presenter shows it whole. Main thread, except the item, request, pending form and flags, which any
// thread may read and set.
//
// Whoever starts a share owns the sharer until it ends: the share flow (SHRShareFlow.h) for the shares the
// application starts, which lets go on the finish, failure and cancel events below and when the share comes to
// rest without sending. A sharer never keeps itself alive: the callbacks of its asynchronous work hold a weak
// reference (`whileAlive`) or an owning one they hand back on the main thread.
//
// A service whose origins or keys are not configured answers `isConfigured` false: its class answers canShare NO
// (SHRSharerRegistry::classAnswers), so no share menu lists it, and a `share` that comes all the same fails at
// once with "%@ is not set up in this build." before any login, form or queue.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/URL.h"
#include "graphics/Image.h"
#include "share/core/SHRItem.h"
#include "share/ui/SHRFormFieldSettings.h"
#include "share/ui/SHRShareFlow.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra {

class SHRFormController;
class SHRFormControllerLargeTextField;
class SHRRequest;
class SHRSharer;

inline constexpr const char* SHRSendDidStartNotification = "SHRSendDidStartNotification";
inline constexpr const char* SHRSendDidFinishNotification = "SHRSendDidFinish";
inline constexpr const char* SHRSendDidFailWithErrorNotification = "SHRSendDidFailWithError";
inline constexpr const char* SHRSendDidCancelNotification = "SHRSendDidCancel";
inline constexpr const char* SHRAuthDidFinishNotification = "SHRAuthDidFinish";

// Hears what a sharer's share came to. This class is also the default delegate every sharer gets: the activity
// display while sending and when done, the "Error" alert on a failure (and the login form again when asked to
// relogin). It does nothing for a quiet sharer. A service's own delegate overrides what it handles differently.
class SHRSharerDelegate {
public:
    virtual ~SHRSharerDelegate() = default;
    virtual void sharerStartedSending(SHRSharer& sharer);
    virtual void sharerFinishedSending(SHRSharer& sharer);
    virtual void sharerFailedWithError(SHRSharer& sharer, const fnd::Error& error, bool shouldRelogin);
    virtual void sharerCancelledSending(SHRSharer& sharer) { (void)sharer; }
    virtual void sharerAuthDidFinish(SHRSharer& sharer, bool success)
    {
        (void)sharer;
        (void)success;
    }
};

// What a sharer's pending action does once its login succeeds or its token is refreshed.
enum SHRSharerPendingAction : int32_t {
    SHRPendingNone = 0,
    SHRPendingShare = 1,
    SHRPendingRefreshToken = 2,
};

class SHRSharer : public ui::NavigationController {
public:
    // `className` is the service's class name: its id unless `sharerId` says otherwise. Use std::make_shared.
    explicit SHRSharer(std::string className = "SHRSharer");
    ~SHRSharer() override;

    // --- Class answers (a service overrides what differs; the registry asks a fresh instance)
    const std::string& className() const { return m_className; }
    virtual std::string sharerTitle() const { return ""; }
    // Key of favourites, credentials, auto-share and the offline queue.
    virtual std::string sharerId() const { return m_className; }
    virtual bool canShareURL() const { return false; }
    virtual bool canShareText() const { return false; }
    virtual bool canShareImage() const { return false; }
    virtual bool canShareFile() const { return false; }
    virtual bool canGetUserInfo() const { return false; }
    virtual bool shareRequiresInternetConnection() const { return true; }
    virtual bool canShareOffline() const { return true; }
    virtual bool requiresAuthentication() const { return true; }
    virtual bool canAutoShare() const { return true; }
    // Whether a share goes out without the share form where the configuration allows auto-share: the user's stored
    // choice here; a service that is never shown a form answers true, one that must always show it false.
    virtual bool shouldAutoShare() const;
    virtual bool canShare() const { return true; }
    // False when the origins or keys the service needs are not set up in this build.
    virtual bool isConfigured() const { return true; }
    // The login form's rows: "Username" (user name field) and "Password" (password field).
    virtual std::vector<SHRFormFieldSettings> authorizationFormFields() const;
    virtual std::optional<std::string> authorizationFormCaption() const { return std::nullopt; }
    // 1, 2, 3, 4 and 6 through the canShare… answers; NO for every other type.
    bool canShareType(int32_t type) const;
    // Removes the stored value of every login key (a service also forgets its tokens and cookies).
    virtual void logout();
    // A fresh instance's `isAuthorized`.
    template <class Service> static bool isServiceAuthorized() { return std::make_shared<Service>()->isAuthorized(); }

    // --- Entry points
    // Records the service as a favourite for the item's type, sets the item and shares it; the share flow keeps
    // the sharer until its share ends.
    template <class Service> static std::shared_ptr<Service> shareItem(SHRItem item)
    {
        auto sharer = std::make_shared<Service>();
        sharer->loadItem(std::move(item));
        SHRShareFlow::shared().start(sharer);
        return sharer;
    }
    // Fill the sharer's own item and share it; no favourite is recorded.
    template <class Service>
    static std::shared_ptr<Service> shareURL(fnd::URL url, std::optional<std::string> title = std::nullopt)
    {
        return shareNew<Service>(SHRItem::withURL(std::move(url), std::move(title)));
    }
    template <class Service>
    static std::shared_ptr<Service> shareImage(gfx::ImageRef image, std::optional<std::string> title)
    {
        return shareNew<Service>(SHRItem::withImage(std::move(image), std::move(title)));
    }
    template <class Service> static std::shared_ptr<Service> shareText(std::string text)
    {
        return shareNew<Service>(SHRItem::withText(std::move(text)));
    }
    template <class Service>
    static std::shared_ptr<Service> shareFile(
        fnd::Data data, std::string filename, std::string mimeType, std::optional<std::string> title)
    {
        return shareNew<Service>(
            SHRItem::withFile(std::move(data), std::move(filename), std::move(mimeType), std::move(title)));
    }
    template <class Service> static std::shared_ptr<Service> getUserInfo()
    {
        SHRItem item;
        item.shareType = SHRShareTypeUserInfo;
        return shareNew<Service>(std::move(item));
    }
    // Records the favourite and sets the item; the caller then calls `share`.
    void loadItem(SHRItem item);

    // --- The flow
    virtual void share();
    // True when authorized; otherwise prompts, sets the pending action to share and answers false.
    virtual bool authorize();
    virtual bool isAuthorized();
    virtual void promptAuthorization();
    virtual void authorizationFormShow();
    virtual void authorizationFormValidate(SHRFormController& form);
    virtual void authorizationFormSave(SHRFormController& form);
    virtual void authorizationFormCancel(SHRFormController& form);
    // The stored choice that the base's `shouldAutoShare` answers (the share form's "Auto Share" switch).
    void setShouldAutoShare(bool autoShare);
    // The share form, or the send at once when the item's type has no form fields.
    virtual void show();
    // Nothing for a type that is sent without a form.
    virtual std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type);
    virtual void shareFormValidate(SHRFormController& form);
    virtual void shareFormSave(SHRFormController& form);
    virtual void shareFormCancel(SHRFormController& form);
    virtual bool validateItem();
    // Sends, queues offline or tells the user that a network is needed. False when nothing started.
    virtual bool tryToSend();
    // True when the send has started. Every service implements it.
    virtual bool send() { return false; }
    virtual void tryPendingAction();
    // The composer's Send: its text becomes the item's text, then the send as from a form. A service that
    // composes something else overrides it.
    virtual void sendForm(SHRFormControllerLargeTextField& composer);

    // --- Events: each posts its notification (object: the sharer), then tells the delegate
    virtual void sendDidStart();
    virtual void sendDidFinish();
    virtual void sendDidFailWithError(const fnd::Error& error, bool shouldRelogin = false);
    // "Could not authenticate you. Please relogin." with relogin.
    virtual void sendDidFailShouldRelogin();
    virtual void sendDidCancel();
    virtual void authDidFinish(bool success);

    // --- State
    std::shared_ptr<SHRSharerDelegate> shareDelegate() const { return m_shareDelegate; }
    void setShareDelegate(std::shared_ptr<SHRSharerDelegate> delegate) { m_shareDelegate = std::move(delegate); }
    // Never null: an empty item at creation.
    std::shared_ptr<SHRItem> item() const;
    void setItem(std::shared_ptr<SHRItem> item);
    std::shared_ptr<SHRFormController> pendingForm() const;
    void setPendingForm(std::shared_ptr<SHRFormController> form);
    std::shared_ptr<SHRRequest> request() const;
    void setRequest(std::shared_ptr<SHRRequest> request);
    const std::optional<fnd::Error>& lastError() const { return m_lastError; }
    void setLastError(std::optional<fnd::Error> error) { m_lastError = std::move(error); }
    bool quiet() const { return m_quiet.load(); }
    void setQuiet(bool quiet) { m_quiet.store(quiet); }
    int32_t pendingAction() const { return m_pendingAction.load(); }
    void setPendingAction(int32_t action) { m_pendingAction.store(action); }

    // --- Controller
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    // A callback for work that outlives the call that starts it (a reply, a composer's result): it reaches the
    // sharer through a weak reference, checked on every call, and does nothing once the sharer has gone. The
    // callback may use `this`: it runs only while the reference it took keeps the sharer. Main thread: the
    // reference taken may be the last one.
    template <class Callback> auto whileAlive(Callback callback)
    {
        return [weak = weak_from_this(), callback = std::move(callback)](auto&&... args) mutable {
            if (const auto self = weak.lock()) callback(std::forward<decltype(args)>(args)...);
        };
    }
    // The share ended without an event (queued offline, refused offline, a send that did not start): the flow
    // lets go of the sharer.
    void shareCameToRest() { SHRShareFlow::shared().letGo(*this); }
    // The share goes on after a step the flow may have let go of (a login answered after a relogin): the flow
    // keeps the sharer until the share ends.
    void shareGoesOn() { SHRShareFlow::shared().keep(std::static_pointer_cast<SHRSharer>(shared_from_this())); }
    // `tryToSend` for a send the user asked for on a form: one that does not start reports a failure (unless
    // quiet) instead of ending in silence. Services call it from their composers' send.
    void tryToSendFromForm();
    // The "Offline" alert with `messageKey` (a format taking the service title), unless quiet.
    void showOfflineAlert(const std::string& messageKey);

private:
    template <class Service> static std::shared_ptr<Service> shareNew(SHRItem item)
    {
        auto sharer = std::make_shared<Service>();
        sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
        SHRShareFlow::shared().start(sharer);
        return sharer;
    }
    void pushForm(const std::shared_ptr<SHRFormController>& form);

    const std::string m_className;
    std::shared_ptr<SHRSharerDelegate> m_shareDelegate;
    mutable std::mutex m_mutex;
    std::shared_ptr<SHRItem> m_item;
    std::shared_ptr<SHRFormController> m_pendingForm;
    std::shared_ptr<SHRRequest> m_request;
    std::optional<fnd::Error> m_lastError;
    std::atomic<bool> m_quiet { false };
    std::atomic<int32_t> m_pendingAction { SHRPendingNone };
};

} // namespace lumentra
