/*
 * Puts mail on disk as files in an outbox folder. A send first runs the folder check, which also
 * creates the folder, then forms one name from the local time and a random token, writes the
 * attachments into a folder of that name and writes the message file last, so a message file
 * appears only once its attachments are complete. The one piece of shared state is the atomic
 * switch that turns sending off; paths, names and checks are worked out afresh on each call.
 */
#include "ui/mail/MailOutbox.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra::ui {

namespace {

constexpr const char* kErrorDomain = "MFMailComposeErrorDomain";
constexpr long kSendFailed = 1;

// Atomic because sends may run on several threads while a test flips it; no lock guards it.
std::atomic<bool> g_disabled { false };

// 32 hexadecimal digits that no other message shares.
std::string uniqueToken()
{
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        // Eight digits and the closing zero. The padding in "%08x" keeps the length fixed: 0x2a
        // becomes "0000002a", so four draws give 32 digits each time.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(device()));
        token += hex;
    }
    return token;
}

// A file name that stays inside the folder: path separators and control characters become "_", and a name that
// is empty or all dots becomes "attachment"; a name taken already gets " 2", " 3"... before its extension.
std::string attachmentFileName(const std::string& given, std::vector<std::string>& taken)
{
    std::string name;
    // Without the cast, bytes above 0x7f would be negative where char is signed, count as control
    // characters and turn every UTF-8 letter into "_". "a/b.txt" becomes "a_b.txt".
    for (char c : given) name += c == '/' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7f ? '_' : c;
    // Also true for an empty name. "." and ".." must not pass, since they name the folder itself
    // and its parent.
    if (name.find_first_not_of('.') == std::string::npos) name = "attachment";
    const std::string stem = fnd::deletingPathExtension(name);
    const std::string extension = fnd::pathExtension(name);
    std::string unique = name;
    // Counts from 2 because the bare name is the first: three files called "photo.jpg" become
    // "photo.jpg", "photo 2.jpg" and "photo 3.jpg".
    for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n)
        unique = stem + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
    taken.push_back(unique);
    return unique;
}

} // namespace

std::string MailOutbox::path()
{
    return fnd::appendingPathComponent(fnd::AppHome::libraryPath(), "Outbox");
}

size_t MailOutbox::removeLeftoverTemporaryFiles()
{
    auto isFolder = [](const std::string& folder) {
        struct stat info { };
        // lstat looks at the link itself and not at its target, so a link to a folder does not
        // count as a folder and is skipped.
        return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    const std::string outbox = path();
    if (!isFolder(outbox)) return 0;
    size_t removed = fnd::removeLeftoverTemporaryFiles(outbox);
    for (const std::string& name : fnd::FileManager::defaultManager().contentsOfDirectoryAtPath(outbox)) {
        const std::string attachments = fnd::appendingPathComponent(outbox, name);
        if (isFolder(attachments)) removed += fnd::removeLeftoverTemporaryFiles(attachments);
    }
    return removed;
}

bool MailOutbox::canSendMail()
{
    if (g_disabled.load()) return false;
    // Asking has a side effect: outboxProblem makes the folder when it is missing, and send relies
    // on that.
    return outboxProblem().empty();
}

std::string MailOutbox::outboxProblem()
{
    // Comes before any disk access, so a switched-off outbox creates nothing. An empty answer
    // therefore doesn't prove that mail can be sent; canSendMail tells the two cases apart.
    if (g_disabled.load()) return "";
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string outbox = path();
    // The messages are the user's own words: never written through a link that leads out of the home.
    if (fnd::FileManager::leavesTheHome(outbox)) {
        fnd::log(fnd::LogLevel::Error, "The outbox " + outbox + " is a link that leads out of the home");
        return "The mail cannot be put in " + outbox + ": it leads out of the application's folder.";
    }
    bool isDirectory = false;
    if (files.fileExistsAtPath(outbox, &isDirectory)) {
        if (isDirectory) return "";
        fnd::log(fnd::LogLevel::Error, "The outbox " + outbox + " is not a folder");
        return "The mail cannot be put in " + outbox + ": something that is not a folder is in its place.";
    }
    fnd::Error error;
    if (files.createDirectoryAtPath(outbox, fnd::Intermediates::Yes, &error, fnd::FileAccess::Private)) return "";
    fnd::log(fnd::LogLevel::Error, "The outbox " + outbox + " cannot be made: " + error.localizedDescription());
    return "The mail cannot be put in " + outbox + ": the folder cannot be made.";
}

void MailOutbox::setSendingDisabledForTesting(bool disabled)
{
    g_disabled.store(disabled);
}

std::string MailOutbox::senderAddress()
{
    std::string login;
    passwd entry {};
    passwd* found = nullptr;
    char buffer[1024];
    // A zero result with a null `found` means the user has no entry. The name points into
    // `buffer`, so it is copied here. On failure the login stays empty and "user" is used below.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        login = found->pw_name;
    // Only what an address's local part takes without quoting.
    std::string local;
    for (char c : login)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-')
            local += c;
    // The empty test must come first, as front() and back() need a character. Dots may not lead,
    // trail or double: "j..doe" gives "user@localhost", while "anna$" has already become "anna".
    if (local.empty() || local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
        local = "user";
    return local + "@localhost";
}

std::string MailOutbox::send(const MailMessage& message, fnd::Error* error, std::vector<std::string>* attachmentFiles)
{
    // The one way out for failures: it logs, fills `error` if the caller gave one, and answers the
    // empty path, so callers can return its result directly.
    auto fail = [&](const std::string& why) {
        fnd::log(fnd::LogLevel::Error, "Mail could not be put in the outbox: " + why);
        if (error) {
            fnd::Value info = fnd::Value::dictionary();
            info.set(fnd::NSLocalizedDescriptionKey, fnd::Value(why));
            *error = fnd::Error(kErrorDomain, kSendFailed, std::move(info));
        }
        return std::string();
    };
    if (!canSendMail()) return fail("the outbox folder cannot be made");
    MailMessage outgoing = message;
    if (outgoing.from.empty()) outgoing.from = senderAddress();
    // The same token goes into the file name and into serialize, and `now` serves both the name
    // and the Date header, so file and message belong together.
    const std::string token = uniqueToken();
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string name = std::string(stamp) + "-" + token;
    const std::string file = fnd::appendingPathComponent(path(), name + ".eml");
    const std::string folder = fnd::appendingPathComponent(path(), name);
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    std::vector<std::string> written;
    if (!outgoing.attachments.empty()) {
        std::vector<std::string> taken;
        // Turns false at the first failure, which ends the loop and leads to the clean-up below.
        bool whole = files.createDirectoryAtPath(folder, fnd::Intermediates::No, nullptr, fnd::FileAccess::Private);
        for (size_t i = 0; whole && i < outgoing.attachments.size(); ++i) {
            const MailAttachment& attachment = outgoing.attachments[i];
            // The path is listed before its file is written, so back() is the file in hand. The
            // list stays local until the whole send has succeeded.
            written.push_back(fnd::appendingPathComponent(folder, attachmentFileName(attachment.fileName, taken)));
            whole = fnd::writeFileAtomically(written.back(), attachment.data, fnd::FileAccess::Private);
        }
        if (!whole) {
            files.removeItemAtPath(folder);
            return fail("writing the attachments into " + folder + " failed");
        }
    }
    if (!fnd::writeFileAtomically(file, outgoing.serialize(now, token), fnd::FileAccess::Private)) {
        // The attachments are already on disk here; without this their folder would stay behind
        // with no message beside it.
        if (!outgoing.attachments.empty()) files.removeItemAtPath(folder);
        return fail("writing " + file + " failed");
    }
    // Reached only on success, so a failed send leaves the caller's list as it was. A message
    // without attachments empties it.
    if (attachmentFiles) *attachmentFiles = std::move(written);
    return file;
}

} // namespace lumentra::ui
