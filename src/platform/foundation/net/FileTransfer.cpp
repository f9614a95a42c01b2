/*
 * Serves a file URL as if it were a transfer: the path is taken from the URL, the opened file is
 * checked, one response is delivered and the content follows in pieces. All of it happens on the
 * thread that calls run(), which looks at the cancel flag and the deadline between reads. Failures
 * come back as errors in NSURLErrorDomain, and may still do so after the response was delivered.
 */
#include "foundation/net/FileTransfer.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Text.h"
#include "foundation/net/URLError.h"

namespace lumentra::fnd::detail {

namespace {

// The most one read takes, and so the most that is delivered between two looks at the cancel flag.
constexpr size_t kPieceSize = 64 * 1024;

// Closes the file on each way out of run(), also when an event handler throws.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) close(fd);
    }
};

// Only `s` is folded, so the prefix must be given in lower case: "FILE:/x" matches "file:".
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The local path of a file URL; "" when the URL names another host or no absolute path.
std::string pathOfFileURL(const std::string& url)
{
    // Relies on the URL starting with "file:" in some case, as isFileURL() tests; substr throws
    // for a URL shorter than that.
    std::string_view rest = std::string_view(url).substr(std::strlen("file:"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        const std::string_view host = rest.substr(0, slash);
        // The size is compared too, since the prefix test alone would accept "localhost.example".
        if (!host.empty() && !(host.size() == std::strlen("localhost") && startsWithNoCase(host, "localhost")))
            return {};
        rest.remove_prefix(slash);
    }
    // Cut before decoding, so that an escaped "%3F" stays part of the name: "/a%3Fb?q" becomes
    // "/a?b".
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/') return {};
    std::string path = percentDecode(rest);
    // A zero byte would end the path early in open(), which would then name another file.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

} // namespace

FileTransfer::FileTransfer(URLRequest request)
    : m_request(std::move(request))
{
}

bool FileTransfer::isFileURL(const std::string& url)
{
    return startsWithNoCase(url, "file:");
}

Error FileTransfer::makeError(long code, const std::string& description) const
{
    Value info = Value::dictionary();
    info.set(NSLocalizedDescriptionKey, description);
    info.set(NSURLErrorFailingURLStringErrorKey, m_request.url());
    return Error(NSURLErrorDomain, code, std::move(info));
}

std::optional<Error> FileTransfer::run(Events& events)
{
    TransferBounds bounds(m_request);
    const std::string path = pathOfFileURL(m_request.url());
    if (path.empty()) return makeError(NSURLErrorUnsupportedURL, "not a file URL of this machine");
    FileDescriptor file;
    // Not blocking: opening a FIFO would wait for a writer past any deadline.
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        // Saved at once, as later calls may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return makeError(NSURLErrorFileDoesNotExist, "no such file");
        if (error == EACCES || error == EPERM)
            return makeError(NSURLErrorNoPermissionsToReadFile, "the file may not be read");
        return makeError(NSURLErrorUnknown, std::strerror(error));
    }
    struct stat status { };
    // Asks the open descriptor rather than the path, so the checks and the reads concern the same
    // file even if the path is replaced meanwhile.
    if (fstat(file.fd, &status) != 0) return makeError(NSURLErrorUnknown, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return makeError(NSURLErrorFileIsDirectory, "the URL names a folder");
    // A device or a FIFO has no end to read up to, or none that comes in time.
    if (!S_ISREG(status.st_mode)) return makeError(NSURLErrorUnsupportedURL, "the URL names no regular file");
    if (bounds.exceedsCap(status.st_size))
        return makeError(NSURLErrorDataLengthExceedsMaximum, bounds.tooLargeDescription());

    events.response(HTTPURLResponse(m_request.url(), 200, {}, status.st_size));
    std::vector<char> piece(kPieceSize);
    for (;;) {
        if (m_cancelled) return makeError(NSURLErrorCancelled, "cancelled");
        if (bounds.pastDeadline()) return makeError(NSURLErrorTimedOut, bounds.pastDeadlineDescription());
        const ssize_t count = read(file.fd, piece.data(), piece.size());
        if (count < 0) {
            // A signal interrupted the read before any data came; the next round checks cancel and
            // deadline again first.
            if (errno == EINTR) continue;
            return makeError(NSURLErrorUnknown, std::strerror(errno));
        }
        // End of file is the only success; an empty file gets here with a response and no data.
        if (count == 0) return std::nullopt;
        // The file may have grown since it was measured.
        if (!bounds.takeBody(static_cast<uint64_t>(count)))
            return makeError(NSURLErrorDataLengthExceedsMaximum, bounds.tooLargeDescription());
        events.data(piece.data(), static_cast<size_t>(count));
    }
}

} // namespace lumentra::fnd::detail
