/*
 * Carries one download from its name to its finished file. main() blocks a queue thread while
 * spawnConnection() and the connection's callbacks work on the main thread: the response opens the
 * partial file, each piece of data is appended, and the finish renames it. Three routes end a
 * started transfer: didFinishLoading(), fail() and abort(). Whichever takes the lock first sets
 * m_loadingComplete or m_cancelled, and isOverLocked() then turns later callbacks away. Finish and
 * failure call markEnded() after the delegate has been told, which lets main() return; an abort
 * wakes main() directly.
 */
#include "library/download/epubFileLoadOperation.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/settings/SettingsManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/download/FileLoadOperationDelegate.h"
#include "ui/presentation/AlertView.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

constexpr const char* kCopyNumberKey = "copyNumber";
constexpr const char* kFallbackName = "download";
// How long the queue thread sleeps at most before it looks at the download again.
constexpr std::chrono::duration<double> kWaitBound { 1.0 };
// Taken as the total when the response gives no length, so that progress() stays small: 10,000,000
// bytes received give about 0.002.
constexpr uint64_t kUnknownLength = std::numeric_limits<uint32_t>::max();
constexpr std::string_view kPartialSuffix = ".download";

std::string pathInCaches(const std::string& name)
{
    return fnd::appendingPathComponent(SettingsManager::cacheFolder(), name);
}

// "stem(n).ext", or "stem(n)" for a name without an extension.
std::string numberedName(const std::string& name, int64_t n)
{
    const std::string extension = fnd::pathExtension(name);
    return fnd::format("%s(%lld)", fnd::deletingPathExtension(name).c_str(), static_cast<long long>(n))
        + (extension.empty() ? std::string() : "." + extension);
}

// The process id in a partial file's name ".NAME.PID.download"; none for any other name.
std::optional<long> writerOfPartialFile(std::string_view name)
{
    // ".a.epub.123.download" loses its suffix, then the digits are walked back from the end to the
    // dot before them, giving 123.
    if (!name.starts_with(".") || !name.ends_with(kPartialSuffix)) return std::nullopt;
    name.remove_suffix(kPartialSuffix.size());
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // The limit of ten digits keeps the number within a 64-bit long for the stol() below.
    const size_t digits = name.size() - start;
    // At least one character of the name between the leading dot and the one before the process id.
    if (digits == 0 || digits > 10 || start < 3 || name[start - 1] != '.') return std::nullopt;
    return std::stol(std::string(name.substr(start)));
}

} // namespace

size_t epubFileLoadOperation::removeLeftoverPartialFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    size_t removed = 0;
    // Files carrying this process's own id are passed over, since they may belong to downloads
    // still running.
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<long> writer = writerOfPartialFile(entry->d_name);
        if (!writer || *writer == self) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info { };
        // lstat() looks at the entry itself, so a symbolic link is skipped whatever it points to.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            fnd::logf(fnd::LogLevel::Info, "Removed %s, left by a download that did not end", path.c_str());
        }
    }
    ::closedir(dir);
    return removed;
}

std::string epubFileLoadOperation::partialFileName() const
{
    // Must keep the form that writerOfPartialFile() reads, or leftovers are no longer found. The
    // suffix can be printed with %s because the view spans a whole string literal, which ends in a
    // NUL.
    return fnd::format(".%s.%d%s", m_localFileName.c_str(), static_cast<int>(::getpid()), kPartialSuffix.data());
}

std::string epubFileLoadOperation::remoteFileNameForURL(const std::string& url)
{
    std::string_view rest = url;
    if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const size_t path = rest.find_first_of("/?#");
        rest = path == std::string_view::npos ? std::string_view() : rest.substr(path);
    } else if (size_t colon = rest.find(':'); colon != std::string_view::npos && colon < rest.find('/')) {
        rest.remove_prefix(colon + 1);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.rfind('/');
    std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return name.empty() ? kFallbackName : std::string(name);
}

std::shared_ptr<epubFileLoadOperation> epubFileLoadOperation::initWithRequest(
    const fnd::URLRequest& request, const NameTaken& isTaken, const DownloadLimits& limits)
{
    fnd::URLRequest bounded = request;
    bounded.setMaximumBodyLength(limits.maximumLength);
    bounded.setTransferDeadline(limits.transferDeadline);
    std::string name = fnd::replaceAll(remoteFileNameForURL(request.url()), "%20", " ");
    if (isTaken(name)) {
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        int64_t n = defaults.integerForKey(kCopyNumberKey);
        // Each round numbers the name just refused, not the first one: with n at 3, "b.epub"
        // becomes "b(3).epub", then "b(3)(4).epub", and 5 is stored. The counter is shared by all
        // names, and reading and storing it is not one atomic step; epubDownloadManager calls this
        // under its own lock.
        while (isTaken(name)) {
            name = numberedName(name, n);
            defaults.setInteger(++n, kCopyNumberKey);
            defaults.synchronize();
        }
    }
    return std::make_shared<epubFileLoadOperation>(PrivateTag {}, bounded, std::move(name));
}

epubFileLoadOperation::epubFileLoadOperation(PrivateTag, const fnd::URLRequest& request, std::string localFileName)
    : m_request(request)
    , m_localFileName(std::move(localFileName))
{
}

epubFileLoadOperation::~epubFileLoadOperation()
{
    if (m_file) std::fclose(m_file);
}

std::shared_ptr<epubFileLoadOperation> epubFileLoadOperation::self()
{
    // Works only while a shared_ptr owns the object, as initWithRequest() arranges, so it cannot
    // be used in the constructor.
    return std::static_pointer_cast<epubFileLoadOperation>(shared_from_this());
}

std::string epubFileLoadOperation::itemId() const
{
    std::lock_guard lock(m_mutex);
    return m_itemId;
}

void epubFileLoadOperation::setItemId(std::string itemId)
{
    std::lock_guard lock(m_mutex);
    m_itemId = std::move(itemId);
}

void epubFileLoadOperation::setDelegate(std::weak_ptr<FileLoadOperationDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

float epubFileLoadOperation::progress() const
{
    std::lock_guard lock(m_mutex);
    // Zero before the response has come and for a body announced as empty; this also avoids a
    // division by zero.
    if (m_expectedBytes == 0) return 0;
    return static_cast<float>(m_gotBytes) / static_cast<float>(m_expectedBytes);
}

bool epubFileLoadOperation::loadingComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_loadingComplete;
}

void epubFileLoadOperation::main()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock that dropIfWaiting() takes, so either the drop comes first and main()
        // returns here, or main() has begun and the drop is refused.
        m_mainBegun = true;
        if (m_dropped || m_cancelled) return;
    }
    // Nothing is held while the main thread starts the transfer: it may be aborting this download meanwhile.
    fnd::RunLoop::main().perform([self = self()] { self->spawnConnection(); });
    // Waiting releases the lock, which the callbacks need to make progress. The conditions are
    // tested again after every wake-up, be it a notification, the time bound or a spurious one.
    std::unique_lock lock(m_mutex);
    while (!m_ended && !m_cancelled && !isCancelled()) m_wake.wait_for(lock, kWaitBound);
}

void epubFileLoadOperation::spawnConnection()
{
    std::lock_guard lock(m_mutex);
    // Both main() and a confirmed question lead here; the test of m_connection keeps the second
    // call from starting another transfer.
    if (m_cancelled || isCancelled() || m_connection || m_loadingComplete) return;
    // The connection reports on this (the main) thread; its callbacks take the lock, so they wait for this.
    m_connection = fnd::URLConnection::connectionWithRequest(m_request, self());
}

void epubFileLoadOperation::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex()) {
        abort();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_forced = true;
    }
    // Called after the lock is released, because spawnConnection() takes the same non-recursive
    // mutex.
    spawnConnection();
}

bool epubFileLoadOperation::forced() const
{
    std::lock_guard lock(m_mutex);
    return m_forced;
}

bool epubFileLoadOperation::dropIfWaiting()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_mainBegun) return false;
        m_dropped = true;
    }
    // The base version is enough: main() has not begun, so no thread waits on m_wake.
    fnd::Operation::cancel();
    return true;
}

void epubFileLoadOperation::reportDropped()
{
    tellDelegate(&FileLoadOperationDelegate::fileLoadOperationWasDropped);
}

void epubFileLoadOperation::cancel()
{
    // Cancelled first, notified second under the lock: main() either sees the cancellation when it
    // tests its conditions or is already asleep and gets woken.
    fnd::Operation::cancel();
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

// Works in any state. A waiting download returns from main() as soon as it starts, and one that
// has finished loses its finished file as well.
void epubFileLoadOperation::abort()
{
    std::shared_ptr<fnd::URLConnection> connection;
    bool indicatorOn = false;
    {
        std::lock_guard lock(m_mutex);
        connection = std::move(m_connection);
        eraseFileLocked();
        m_cancelled = true;
        // Reading and clearing the flag in one step under the lock lets only one of abort(),
        // fail() and didFinishLoading() count this download out of the indicator.
        indicatorOn = std::exchange(m_indicatorOn, false);
        m_wake.notify_all();
    }
    // Outside the lock: a callback running on the main thread holds the connection until it returns.
    if (connection) connection->cancel();
    if (indicatorOn) NetworkIndicator::setEnabled(false);
}

void epubFileLoadOperation::eraseFile()
{
    std::lock_guard lock(m_mutex);
    eraseFileLocked();
}

// The caller holds m_mutex. Both names are removed because the bytes lie under one or the other,
// depending on whether the rename has happened.
void epubFileLoadOperation::eraseFileLocked()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    files.removeItemAtPath(pathInCaches(partialFileName()));
    files.removeItemAtPath(pathInCaches(m_localFileName));
}

void epubFileLoadOperation::didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response)
{
    std::string failure;
    {
        std::lock_guard lock(m_mutex);
        // A further response while the file is open is ignored, so the bytes already written are
        // not truncated by a second fopen().
        if (isOverLocked() || m_file) return;
        if (response.statusCode() >= 400) {
            failure = fnd::format("the server answered %d", response.statusCode());
        } else if (!(m_file = std::fopen(pathInCaches(partialFileName()).c_str(), "wb"))) {
            failure = "the file could not be made";
        } else {
            // Without a stdio buffer each fwrite() reaches the system at once. A full disk shows
            // up in didReceiveData(), and the fsync() in didFinishLoading() needs no fflush()
            // before it.
            std::setvbuf(m_file, nullptr, _IONBF, 0);
            const int64_t length = response.expectedContentLength();
            m_expectedBytes = length < 0 ? kUnknownLength : static_cast<uint64_t>(length);
            // Counted in under the lock, so that an abort on another thread cannot count out first.
            m_indicatorOn = true;
            NetworkIndicator::setEnabled(true);
        }
    }
    // Acted on outside the block above, since fail() takes the lock itself.
    if (!failure.empty()) {
        fail(failure);
        return;
    }
    tellDelegate(&FileLoadOperationDelegate::fileLoadOperationDidStart);
}

void epubFileLoadOperation::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    bool written = false;
    {
        std::lock_guard lock(m_mutex);
        if (isOverLocked() || !m_file) return;
        // A short count means failure; an empty piece of data compares 0 with 0 and passes.
        written = std::fwrite(data.data(), 1, data.size(), m_file) == data.size();
        if (written) m_gotBytes += data.size();
    }
    if (!written) {
        fail("the file could not be written in full");
        return;
    }
    tellDelegate(&FileLoadOperationDelegate::fileLoadOperationUpdated);
}

void epubFileLoadOperation::didFinishLoading(fnd::URLConnection&)
{
    bool closed = false;
    bool indicatorOn = false;
    {
        std::lock_guard lock(m_mutex);
        if (isOverLocked()) return;
        // On disk before it takes the book's name, so that the name never stands for fewer bytes.
        closed = m_file && (!fnd::flushesToDisk() || ::fsync(::fileno(m_file)) == 0);
        // fclose() stands before "closed" in the condition so that the file is closed even when
        // fsync() failed. Without an open file, closed stays false and the download fails.
        closed = m_file && std::fclose(m_file) == 0 && closed;
        m_file = nullptr;
        closed = closed
            && std::rename(pathInCaches(partialFileName()).c_str(), pathInCaches(m_localFileName).c_str()) == 0;
        // On failure the flags stay untouched: with m_loadingComplete set, fail() would return at
        // once, and neither the delegate nor main() would hear of the end.
        if (closed) {
            indicatorOn = std::exchange(m_indicatorOn, false);
            m_loadingComplete = true;
            m_connection.reset();
        }
    }
    if (!closed) {
        fail("the file could not be written in full or put in place");
        return;
    }
    if (indicatorOn) NetworkIndicator::setEnabled(false);
    fnd::logf(fnd::LogLevel::Info, "Downloaded %s", m_localFileName.c_str());
    // The delegate comes before markEnded(), so the operation is still in the queue, and its name
    // still taken, while the delegate handles the file.
    tellDelegate(&FileLoadOperationDelegate::fileLoadOperationDidFinish);
    markEnded();
}

void epubFileLoadOperation::didFailWithError(fnd::URLConnection&, const fnd::Error& error)
{
    fail(error.localizedDescription());
}

void epubFileLoadOperation::fail(const std::string& reason)
{
    std::shared_ptr<fnd::URLConnection> connection;
    bool indicatorOn = false;
    {
        std::lock_guard lock(m_mutex);
        // The first ending wins: an error that arrives after an abort, a finish or an earlier
        // failure does nothing.
        if (isOverLocked()) return;
        connection = std::move(m_connection);
        indicatorOn = std::exchange(m_indicatorOn, false);
        eraseFileLocked();
        // True for a failure too; it means that the transfer is over, not that the file is there.
        m_loadingComplete = true;
    }
    if (connection) connection->cancel();
    if (indicatorOn) NetworkIndicator::setEnabled(false);
    fnd::logf(fnd::LogLevel::Error, "The download of %s failed: %s", m_request.url().c_str(), reason.c_str());
    tellDelegate(&FileLoadOperationDelegate::fileLoadOperationDidFail);
    markEnded();
}

void epubFileLoadOperation::tellDelegate(Callback callback)
{
    std::shared_ptr<FileLoadOperationDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        // The shared_ptr keeps the delegate alive through the call, which is made after the lock
        // is released. If the delegate is gone, the download carries on unheard.
        delegate = m_delegate.lock();
    }
    if (!delegate) return;
    // Nothing the delegate throws goes back into the connection.
    try {
        (delegate.get()->*callback)(*this);
    } catch (const std::exception& e) {
        // Stopping the exception here also lets the callers go on to markEnded(); otherwise main()
        // would keep its queue thread waiting.
        fnd::logf(fnd::LogLevel::Error, "The library failed to take the download of %s: %s", m_localFileName.c_str(),
            e.what());
    }
}

void epubFileLoadOperation::markEnded()
{
    std::lock_guard lock(m_mutex);
    // Changed under the lock, so that main() cannot miss it between testing its conditions and
    // going to sleep.
    m_ended = true;
    m_wake.notify_all();
}

} // namespace lumentra
