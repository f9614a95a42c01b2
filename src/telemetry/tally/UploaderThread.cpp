/*
 * Gzips the staged text of a TallyDatabase and posts it, one upload at a time.
 * uploaderThreadwithApplicationKey builds the request and starts the connection, which reports to
 * a Delegate; the Delegate passes the outcome to finished or failed. Once an upload has begun, its
 * ends meet in complete, which frees the uploader for the next one. Staged records are deleted in
 * finished alone, so an upload that breaks off elsewhere leaves them in the store.
 */
#include "telemetry/tally/UploaderThread.h"

#include <zlib.h>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "telemetry/tally/TallyDatabase.h"

namespace lumentra {

namespace {

constexpr size_t kChunk = 16384;

void uploadLog(const std::string& message)
{
    fnd::log(fnd::LogLevel::Debug, "Tally: " + message);
}

} // namespace

// Stands between the connection and the uploader: once forget has been called, a late callback
// finds a null pointer and does nothing. The calls into the uploader come last in their callbacks,
// because complete drops the uploader's reference to this object while the callback is still
// running.
class UploaderThread::Delegate final : public fnd::URLConnectionDelegate {
public:
    explicit Delegate(UploaderThread& uploader)
        : m_uploader(&uploader)
    {
    }
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        m_status = static_cast<int>(response.statusCode());
    }
    void didFinishLoading(fnd::URLConnection&) override
    {
        if (m_uploader) m_uploader->finished(m_status);
    }
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override
    {
        if (m_uploader) m_uploader->failed(error.code(), error.description());
    }
    void forget() { m_uploader = nullptr; }

private:
    UploaderThread* m_uploader;
    // Stays 0 until a response arrives, which is how finished recognises a connection that ended
    // without one.
    int m_status = 0;
};

UploaderThread& UploaderThread::sharedUploaderThread()
{
    static UploaderThread* uploader = new UploaderThread();
    return *uploader;
}

UploaderThread::UploaderThread() = default;

UploaderThread::~UploaderThread()
{
    // Detached before the cancel, so that a callback made during it cannot reach the uploader
    // being destroyed.
    if (m_delegate) m_delegate->forget();
    if (m_uploadConnection) m_uploadConnection->cancel();
}

void UploaderThread::uploaderThreadwithApplicationKey(
    const std::string& applicationKey, TallyDatabase& database, const std::string& address)
{
    // A second call is dropped, not queued. The flag also covers the stretch in which the text is
    // read and packed and no connection exists yet.
    if (m_uploadConnection || m_isUploading.load()) {
        uploadLog("Upload already in progress.  Aborting.");
        return;
    }
    uploadLog("Beginning upload process");
    m_isUploading.store(true);
    m_database = &database;
    try {
        const std::string text = database.uploadBlobString();
        if (text.empty()) {
            uploadLog("Abandoning upload. There are no new events.");
            complete();
            return;
        }
        uploadLog("Upload data:" + text);
        const std::optional<fnd::Data> body = gzipDeflatedDataWithData(fnd::Data(text.begin(), text.end()));
        if (!body) {
            complete();
            return;
        }
        std::string base = address;
        while (!base.empty() && base.back() == '/') base.pop_back();
        fnd::URLRequest request(base + "/api/v2/applications/" + fnd::percentEncode(applicationKey) + "/uploads",
            fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 60);
        request.setHTTPMethod("POST");
        request.setValue("application/x-gzip", "Content-Type");
        request.setValue("gzip", "Content-Encoding");
        // The length of the compressed body, not of the text.
        request.setValue(fnd::format("%zu", body->size()), "Content-Length");
        request.setHTTPBody(*body);
        // The upload of the application's end goes out as it ends.
        request.setSentAtEnd(true);
        uploadLog("Spawning new thread for upload");
        m_delegate = std::make_shared<Delegate>(*this);
        m_uploadConnection = fnd::URLConnection::connectionWithRequest(request, m_delegate);
    } catch (const std::exception&) {
        // Without this reset an exception would leave m_isUploading true and block every later
        // upload.
        complete();
    }
}

// The status decides whether the batch is kept: 503 and 0 keep it, 200 deletes it, and 404 deletes
// it after a warning.
void UploaderThread::finished(int status)
{
    m_responseStatusCode = status;
    if (status >= 500 && status <= 599) {
        uploadLog(fnd::format("Upload failed with response status code %d", status));
    } else if (status == 0) {
        // A connection that ended without any reply is no verdict on the data: it waits for the next upload.
        uploadLog("Upload ended without a reply");
    } else {
        // A refusal for good is still an answer: keeping the batch would send it, refused again, before every
        // later record.
        if (status >= 400 && status <= 499)
            fnd::logf(fnd::LogLevel::Warning, "Tally upload refused with status %d; its records are dropped", status);
        uploadLog(fnd::format("Upload completed successfully. Response code %d", status));
        // Has to run before complete, which clears m_database.
        if (m_database) m_database->deleteUploadData();
    }
    complete();
}

void UploaderThread::failed(long code, const std::string& description)
{
    uploadLog(fnd::format("Error Uploading.  Code: %ld,  Description: %s", code, description.c_str()));
    complete();
}

void UploaderThread::complete()
{
    m_responseStatusCode = 0;
    m_uploadConnection.reset();
    if (m_delegate) m_delegate->forget();
    m_delegate.reset();
    m_database = nullptr;
    m_isUploading.store(false);
}

std::optional<fnd::Data> UploaderThread::gzipDeflatedDataWithData(const fnd::Data& data)
{
    if (data.empty()) return data;
    z_stream stream {};
    // 31 is zlib's 15-bit window plus 16, which selects a gzip header and trailer instead of the
    // zlib ones.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    fnd::Data out(kChunk);
    stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    do {
        // total_out doubles as the next write offset, and next_out is set anew on each pass
        // because resize may move the buffer. An output of 20000 bytes fills 16384, grows the
        // buffer to 32768, finishes in the second pass and is cut to 20000 below.
        if (stream.total_out >= out.size()) out.resize(out.size() + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // Under Z_FINISH, Z_OK or a Z_BUF_ERROR with no room left means that output is still
        // waiting; Z_STREAM_END is the only success.
        result = deflate(&stream, Z_FINISH);
    } while (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out == 0));
    const size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

} // namespace lumentra
