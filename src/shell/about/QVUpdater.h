#pragma once
// Refreshes a local file from a remote address when the remote copy is newer: a conditional request
// (If-Modified-Since three hours before the local file's date) whose 200 reply replaces the file, stamped with the
// reply's Last-Modified date, and posts kQVUpdaterSucceed (object: kQVUpdaterObject; user info "Remote" and
// "Local") on the thread that refreshed. Nothing is asked while the network cannot be reached.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

inline constexpr const char* kQVUpdaterSucceed = "QVUpdaterSucceed";

class QVUpdater {
public:
    QVUpdater() = delete;

    // The object the notification is posted with.
    static const void* object();

    // The date the next request's condition is counted back from the local file's own: three hours.
    static constexpr double kModificationSlack = 10800;
    // A page larger than this is not one the about page shows: it is not saved.
    static constexpr uint64_t kMaximumBodyLength = 4 * 1024 * 1024;
    static constexpr const char* kLastAboutUpdate = "LastAboutUpdate";

    // Refreshes on a thread of its own; returns at once.
    static void downloadInBackgroundFileIfUpdated(const std::string& localPath, const std::string& remoteURL);
    // `arguments`: a dictionary of "local" and "remote"; anything else does nothing.
    static void downloadWrapper(const fnd::Value& arguments);
    // The refresh, on the calling thread.
    static void downloadFileIfUpdated(const std::string& localPath, const std::string& remoteURL);

    // "Sun, 06 Nov 1994 08:49:37 GMT" for a time in seconds since 1970, and back; nothing for a text that is
    // not such a date.
    static std::string httpDate(double secondsSince1970);
    static std::optional<double> parseHttpDate(const std::string& text);
};

} // namespace lumentra
