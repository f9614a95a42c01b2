#pragma once
// A file URL ("file:///path" or "file://localhost/path", percent-escapes decoded) read from the disk as a
// transfer: a response with status 200 and the file's length, then the bytes in pieces, within the request's
// bounds. Only a regular file is read. Internal to URL loading.
#include <atomic>
#include <string>

#include "foundation/net/Transfer.h"

namespace lumentra::fnd::detail {

class FileTransfer final : public Transfer {
public:
    explicit FileTransfer(URLRequest request);

    // True for a URL with the "file" scheme (any case).
    static bool isFileURL(const std::string& url);

    std::optional<Error> run(Events& events) override;
    void cancel() override { m_cancelled = true; }

private:
    Error makeError(long code, const std::string& description) const;

    URLRequest m_request;
    std::atomic<bool> m_cancelled { false };
};

} // namespace lumentra::fnd::detail
