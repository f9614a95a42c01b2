#pragma once
// The Evernote sharer's exchanges with the note service, run on a thread of their own: the login check and the
// sending of a note. Each answers its outcome and never throws: every failure (a refused login, the service's
// exceptions, a transport or protocol failure, a login without its user, no default notebook, any other
// exception) becomes one outcome for the main thread to report.
#include <cstdint>
#include <optional>
#include <string>

#include "share/core/SHRItem.h"
#include "share/services/evernote/EDAMHTTPTransport.h"
#include "share/services/evernote/SHREvernoteNote.h"

namespace lumentra {

// Where and as whom the sharer speaks to the service.
struct SHREvernoteService {
    // The user store's full URL, and the prefix the user's shard id completes into the note store's.
    std::string userStoreURL;
    std::string noteStoreURLBase;
    std::string consumerKey;
    std::string consumerSecret;
    double idleTimeout = EDAMHTTPTransport::IdleTimeout;

    // The service named by the sharing configuration's values (empty when not set up).
    static SHREvernoteService fromConfiguration();
    bool isConfigured() const { return !userStoreURL.empty() && !noteStoreURLBase.empty(); }
};

struct SHREvernoteOutcome {
    bool success = false;
    // The service no longer accepts this protocol version: the "EDMA Error" alert is due.
    bool versionTooOld = false;
    // The stored login no longer works: the login form is due.
    bool shouldRelogin = false;
    std::string errorMessage;
};

// The login check: success only when the service answers a result with its user and token.
SHREvernoteOutcome SHREvernoteCheckLogin(
    const SHREvernoteService& service, const std::string& username, const std::string& password);

// Logs in, finds the default notebook and creates the note made of `item` (and `picture`) over `prepared`.
SHREvernoteOutcome SHREvernoteSendNote(const SHREvernoteService& service, const std::string& username,
    const std::string& password, const SHRItem& item, const std::optional<SHREvernotePicture>& picture,
    const edam::EDAMNote& prepared, int64_t createdSeconds);

} // namespace lumentra
