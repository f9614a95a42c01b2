/*
 * Runs a login or a whole send as a chain of blocking calls on the calling thread. Both begin with
 * authenticate; a send then uses the returned shard to address the note store and the token to
 * look up the notebook and create the note. Nothing is kept between calls, so each send logs in
 * anew. Both run inside guarded, which turns errors from the service, the network or the data into
 * an SHREvernoteOutcome, so callers look at the outcome instead of catching Thrift's exceptions.
 */
#include "share/services/evernote/SHREvernoteSession.h"

#include <exception>
#include <vector>

#include <thrift/Thrift.h>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "foundation/Log.h"
#include "foundation/net/URLConnection.h"
#include "share/core/SHRConfiguration.h"

namespace lumentra {

namespace {

constexpr const char* kClientName = "RavaruZir EDMA";
constexpr int16_t kVersionMajor = 1;
constexpr int16_t kVersionMinor = 16;

// The exchange ends here, with the outcome it holds.
struct Stop {
    SHREvernoteOutcome outcome;
};

SHREvernoteOutcome failure(std::string message)
{
    SHREvernoteOutcome outcome;
    outcome.errorMessage = std::move(message);
    return outcome;
}

edam::EDAMAuthenticationResult authenticate(
    const SHREvernoteService& service, const std::string& username, const std::string& password)
{
    edam::EDAMUserStoreClient users(EDAMBinaryProtocol(service.userStoreURL, service.idleTimeout));
    // Asked before the login, so the password is not sent to a service that turns this version
    // down.
    if (!users.checkVersion(kClientName, kVersionMajor, kVersionMinor)) {
        SHREvernoteOutcome outcome = failure("EDMA Version is too old.");
        outcome.versionTooOld = true;
        // Stop does not derive from std::exception, so just its own handler in guarded catches it;
        // authenticate must not be called outside guarded.
        throw Stop { outcome };
    }
    edam::EDAMAuthenticationResult result;
    users.authenticate(result, username, password, service.consumerKey, service.consumerSecret);
    return result;
}

// Runs `exchange`, turning every way it can fail into an outcome.
template <class Exchange> SHREvernoteOutcome guarded(Exchange exchange)
{
    // The handlers run from the special to the general: the service's exceptions derive from
    // TException, and that from std::exception, so an earlier general handler would swallow their
    // codes. Code 8 with the parameter "password", for example, gives "Evernote Error on password:
    // Invalid Auth" and asks for a new login.
    try {
        return exchange();
    } catch (const Stop& stop) {
        return stop.outcome;
    } catch (const edam::EDAMUserException& e) {
        SHREvernoteOutcome outcome = failure("Evernote Error on " + (e.__isset.parameter ? e.parameter : std::string())
            + ": " + SHREvernoteErrorText(e.errorCode));
        outcome.shouldRelogin = SHREvernoteErrorAsksForLogin(e.errorCode);
        return outcome;
    } catch (const edam::EDAMSystemException& e) {
        // The message is optional and is added in brackets when there is one: code 4 with "busy"
        // gives "Evernote Error: Internal Evernote Error (busy)".
        return failure("Evernote Error: " + SHREvernoteErrorText(e.errorCode)
            + (e.__isset.message && !e.message.empty() ? " (" + e.message + ")" : ""));
    } catch (const edam::EDAMNotFoundException& e) {
        return failure("Evernote Error on " + (e.__isset.identifier ? e.identifier : std::string()) + ": Not found");
    } catch (const apache::thrift::TException& e) {
        // Transport and protocol failures arrive here, a reply cut short among them. Their detail
        // goes to the log, and the user gets a general text.
        fnd::log(fnd::LogLevel::Warning, std::string("Evernote exchange failed: ") + e.what());
        return failure("Evernote could not be reached. Please try again later.");
    } catch (const std::exception& e) {
        fnd::log(fnd::LogLevel::Warning, std::string("Evernote exchange failed: ") + e.what());
        return failure("Evernote could not be reached. Please try again later.");
    }
}

} // namespace

// The time-out does not come from the configuration; the caller sets it afterwards, as
// SHREvernote::service does.
SHREvernoteService SHREvernoteService::fromConfiguration()
{
    const SHRConfiguration& configuration = SHRConfiguration::sharedInstance();
    SHREvernoteService service;
    service.userStoreURL = configuration.configurationValue("evernoteUserStoreURL").asString();
    service.noteStoreURLBase = configuration.configurationValue("evernoteNetStoreURLBase").asString();
    service.consumerKey = configuration.configurationValue("evernoteConsumerKey").asString();
    service.consumerSecret = configuration.configurationValue("evernoteSecret").asString();
    return service;
}

SHREvernoteOutcome SHREvernoteCheckLogin(
    const SHREvernoteService& service, const std::string& username, const std::string& password)
{
    return guarded([&] {
        const edam::EDAMAuthenticationResult result = authenticate(service, username, password);
        SHREvernoteOutcome outcome;
        // An answer without an exception is not enough: a user and a token must both be there.
        outcome.success = result.__isset.user && !result.authenticationToken.empty();
        return outcome;
    });
}

SHREvernoteOutcome SHREvernoteSendNote(const SHREvernoteService& service, const std::string& username,
    const std::string& password, const SHRItem& item, const std::optional<SHREvernotePicture>& picture,
    const edam::EDAMNote& prepared, int64_t createdSeconds)
{
    return guarded([&] {
        const edam::EDAMAuthenticationResult result = authenticate(service, username, password);
        // The shard is appended to the note store's base address, so an empty one would send the
        // calls to the wrong place.
        if (!result.__isset.user || result.user.shardId.empty() || result.authenticationToken.empty())
            return failure("Evernote gave no account for this login.");
        const std::string& token = result.authenticationToken;
        // A second client with a transport of its own, since the note store has a different
        // address from the user store.
        edam::EDAMNoteStoreClient notes(
            EDAMBinaryProtocol(service.noteStoreURLBase + result.user.shardId, service.idleTimeout));

        edam::EDAMNote note = SHREvernoteNoteForItem(item, picture, prepared, createdSeconds);
        // Has to follow the building of the note, as it rewrites image elements in the finished
        // content. A picture that cannot be fetched does not stop the send.
        SHREvernoteFetchResources(note, [&](const std::string& url) {
            return fnd::dataWithContentsOfURL(url, service.idleTimeout);
        });
        // A notebook named by the caller is used unchecked and saves this call. Otherwise the
        // first default notebook with a guid is taken.
        if (!note.__isset.notebookGuid) {
            std::vector<edam::EDAMNotebook> notebooks;
            notes.listNotebooks(notebooks, token);
            for (const edam::EDAMNotebook& notebook : notebooks) {
                if (notebook.__isset.defaultNotebook && notebook.defaultNotebook && !notebook.guid.empty()) {
                    note.__set_notebookGuid(notebook.guid);
                    break;
                }
            }
            // Ends the exchange before createNote, so nothing has been stored in the account.
            if (!note.__isset.notebookGuid) return failure("Evernote has no default notebook for this account.");
        }
        edam::EDAMNote created;
        // Returning without an exception is the sign of success; the note sent back in created is
        // not looked at.
        notes.createNote(created, token, note);
        SHREvernoteOutcome outcome;
        outcome.success = true;
        return outcome;
    });
}

} // namespace lumentra
