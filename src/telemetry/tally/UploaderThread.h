#pragma once
// Sends the event store's staged records: the whole upload text gzipped in one POST to the analytics service.
// A reply that is no server error deletes the staged records and their headers; a server error or no reply at
// all (a refused or dropped connection, a reply that is not HTTP, a redirect loop, a time-out) keeps them for
// the next upload. Main thread: the reply is taken on the main loop, and one upload runs at a time.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

namespace fnd {
class URLConnection;
}
class TallyDatabase;

class UploaderThread {
public:
    // Created on first use; never destroyed.
    static UploaderThread& sharedUploaderThread();

    UploaderThread();
    ~UploaderThread();
    UploaderThread(const UploaderThread&) = delete;
    UploaderThread& operator=(const UploaderThread&) = delete;

    // Reads the upload text of `database` and posts it to "<address>/api/v2/applications/<key>/uploads". The
    // database must outlive the upload.
    void uploaderThreadwithApplicationKey(
        const std::string& applicationKey, TallyDatabase& database, const std::string& address);

    // The gzip form (RFC 1952) of `data`; `data` itself when it is empty; nothing when the compressor fails.
    static std::optional<fnd::Data> gzipDeflatedDataWithData(const fnd::Data& data);

    bool isUploading() const { return m_isUploading.load(); }

private:
    class Delegate;
    friend class Delegate;
    void finished(int status);
    void failed(long code, const std::string& description);
    void complete();

    std::shared_ptr<fnd::URLConnection> m_uploadConnection;
    std::shared_ptr<Delegate> m_delegate;
    int m_responseStatusCode = 0;
    std::atomic<bool> m_isUploading { false };
    TallyDatabase* m_database = nullptr;
};

} // namespace lumentra
