#pragma once
// One call of the Flickr service at a time (GET, form POST, or a photo's multipart upload through a temporary
// file), over the stream request; the XML reply becomes a dictionary. Every call that starts ends in exactly one
// delegate message; a refused one (still running, no URL, no token for an upload) returns false and says nothing.
//
// A reply is bounded (MaximumReplyLength): a longer one, like one that is not the service's XML, fails as a faulty
// reply. The temporary upload file lives from the upload's start to its outcome, a cancel, the next upload or the
// request's end; it holds the signed arguments, so only its owner may read it.
//
// A request is shared (std::make_shared), so that its owner may let go of it inside a delegate message.
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/InputStream.h"
#include "share/services/flickr/QFFlickrAPIContext.h"
#include "share/stream/HXHTTPRequest.h"

namespace lumentra {

// The client's own errors.
inline constexpr const char* QFFlickrAPIRequestErrorDomain = "org.lumentra.flickr";
// Errors the service's replies carry.
inline constexpr const char* QFFlickrServiceErrorDomain = "com.flickr";
inline constexpr long QFFlickrAPIRequestConnectionError = 0x7FFF0001;
inline constexpr long QFFlickrAPIRequestTimeoutError = 0x7FFF0002;
inline constexpr long QFFlickrAPIRequestFaultyReplyError = 0x7FFF0003;
inline constexpr long QFFlickrAPIRequestOAuthError = 0x7FFF0004;
inline constexpr long QFFlickrAPIRequestUnknownError = 0x7FFF0042;
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* QFFlickrOAuthErrorKey = "OAuthError";
inline constexpr const char* QFFlickrFetchOAuthRequestToken = "FetchOAuthRequestToken";
inline constexpr const char* QFFlickrFetchOAuthAccessToken = "FetchOAuthAccessToken";
inline constexpr const char* QFFlickrWritePermission = "write";

class QFFlickrAPIRequest;

class QFFlickrAPIRequestDelegate {
public:
    virtual ~QFFlickrAPIRequestDelegate() = default;
    // `response` is the reply's "rsp" element.
    virtual void didCompleteWithResponse(QFFlickrAPIRequest&, const fnd::Value& response) { }
    virtual void didFailWithError(QFFlickrAPIRequest&, const fnd::Error& error) { }
    virtual void imageUploadSentBytes(QFFlickrAPIRequest&, uint32_t sent, uint32_t total) { }
    virtual void didObtainOAuthRequestToken(QFFlickrAPIRequest&, const std::string& token, const std::string& secret) {
    }
    virtual void didObtainOAuthAccessToken(QFFlickrAPIRequest&, const std::string& token, const std::string& secret,
        const std::string& userFullName, const std::string& userName, const std::string& userNSID)
    {
    }
};

class QFFlickrAPIRequest final : public std::enable_shared_from_this<QFFlickrAPIRequest>,
                                 private HXHTTPRequestDelegate {
public:
    static constexpr uint32_t MaximumReplyLength = 2 * 1024 * 1024;

    explicit QFFlickrAPIRequest(std::shared_ptr<QFFlickrAPIContext> context);
    ~QFFlickrAPIRequest() override;
    QFFlickrAPIRequest(const QFFlickrAPIRequest&) = delete;
    QFFlickrAPIRequest& operator=(const QFFlickrAPIRequest&) = delete;

    bool callAPIMethodWithGET(const std::string& method, const QFFlickrArguments& arguments = {});
    bool callAPIMethodWithPOST(const std::string& method, const QFFlickrArguments& arguments = {});
    // `suggestedFilename` loses its double quotes and line breaks (a part's head must stay one); empty, or empty
    // then, it is a new UUID.
    bool uploadImageStream(std::shared_ptr<fnd::InputStream> imageStream, const std::string& suggestedFilename,
        const std::string& MIMEType, const QFFlickrArguments& arguments = {});
    bool fetchOAuthRequestTokenWithCallbackURL(const std::string& callbackURL);
    bool fetchOAuthAccessTokenWithRequestToken(const std::string& token, const std::string& verifier);
    // Ends the call silently and removes the temporary upload file.
    void cancel();

    const std::shared_ptr<QFFlickrAPIContext>& context() const { return m_context; }
    QFFlickrAPIRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(QFFlickrAPIRequestDelegate* delegate) { m_delegate = delegate; }
    const std::any& sessionInfo() const { return m_sessionInfo; }
    void setSessionInfo(std::any info) { m_sessionInfo = std::move(info); }
    double requestTimeoutInterval() const { return m_HTTPRequest->timeoutInterval(); }
    void setRequestTimeoutInterval(double seconds) { m_HTTPRequest->setTimeoutInterval(seconds); }
    bool isRunning() const { return m_HTTPRequest->isRunning(); }
    // While an upload's file exists.
    const std::string& uploadTempFilename() const { return m_uploadTempFilename; }

private:
    bool call(const std::string& httpMethod, const std::string& method, const QFFlickrArguments& arguments);
    bool fetchToken(const char* tag, const std::string& path, const QFFlickrArguments& arguments);
    bool hasOAuthToken() const;
    void removeTemporaryFile();
    void fail(const fnd::Error& error);
    void handleTokenReply(const char* tag, const std::string& body);

    void didReceiveStatusCode(HXHTTPRequest&, int, const std::string&, const fnd::HTTPURLResponse&) override;
    void sentBytes(HXHTTPRequest&, uint32_t sent, uint32_t total) override;
    void receivedBytes(HXHTTPRequest&, uint32_t received, uint32_t expected) override;
    void didComplete(HXHTTPRequest&) override;
    void didFailWithError(HXHTTPRequest&, const std::string& error) override;

    std::shared_ptr<QFFlickrAPIContext> m_context;
    std::shared_ptr<HXHTTPRequest> m_HTTPRequest;
    QFFlickrAPIRequestDelegate* m_delegate = nullptr;
    std::any m_sessionInfo;
    std::string m_uploadTempFilename;
};

} // namespace lumentra
