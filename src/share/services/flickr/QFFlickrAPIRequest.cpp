/*
 * Carries out Flickr API calls, picture uploads and OAuth token fetches over one HTTP request, so
 * one operation runs at a time and a start made meanwhile returns false. The context signs, the
 * HTTP request sends, and its callbacks return here to be turned into one delegate message for
 * success or failure. The session info of the HTTP request tells didComplete whether a reply is a
 * token answer or XML. An upload is first written whole to a temporary file, which is removed on
 * success, failure, cancel and destruction.
 */
#include "share/services/flickr/QFFlickrAPIRequest.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <unistd.h>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "share/services/flickr/QFFlickrHelpers.h"
#include "share/services/flickr/QFXMLMapper.h"

namespace lumentra {

namespace {

// The picture is copied in pieces of 64 KiB, so its size does not decide how much memory an upload
// takes.
constexpr size_t kUploadChunk = 65536;

fnd::Error clientError(long code, const char* reason = nullptr)
{
    fnd::Value info = fnd::Value::dictionary();
    if (reason) info.set(NSLocalizedFailureReasonErrorKey, reason);
    return fnd::Error(QFFlickrAPIRequestErrorDomain, code, std::move(info));
}

fnd::Error faultyReply()
{
    return clientError(QFFlickrAPIRequestFaultyReplyError);
}

// Accepts a null element, a non-dictionary and a missing or non-text attribute, giving an empty
// string for each. didComplete can therefore ask without testing the reply's shape first.
std::string attribute(const fnd::Value* element, const char* key)
{
    const fnd::Value* value = element && element->isDictionary() ? element->find(key) : nullptr;
    return value && value->isString() ? value->asString() : std::string();
}

// A part's head is one line: a quote or a line break in the name would end it and forge another.
std::string cleanFilename(const std::string& suggested)
{
    std::string name;
    for (char c : suggested)
        if (c != '"' && c != '\r' && c != '\n') name += c;
    // A name made up of nothing but removed characters, or an empty one, is replaced by a fresh
    // unique one. A name such as a"b.jpg becomes ab.jpg.
    return name.empty() ? uuidString() : name;
}

// A single write may take fewer bytes than asked, so this goes on from where it stopped until
// nothing is left. On failure the file may hold part of the data.
bool writeAll(int fd, const void* bytes, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd, at, size);
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

QFFlickrAPIRequest::QFFlickrAPIRequest(std::shared_ptr<QFFlickrAPIContext> context)
    : m_context(std::move(context))
    , m_HTTPRequest(std::make_shared<HXHTTPRequest>())
{
    m_HTTPRequest->setDelegate(this);
}

QFFlickrAPIRequest::~QFFlickrAPIRequest()
{
    // The HTTP request is shared and could outlive this object, so it loses its delegate before it
    // is cancelled.
    m_HTTPRequest->setDelegate(nullptr);
    m_HTTPRequest->cancelWithoutDelegateMessage();
    removeTemporaryFile();
}

bool QFFlickrAPIRequest::hasOAuthToken() const
{
    // Both halves are needed to sign. With just one of them, calls fall back to the key-and-secret
    // scheme.
    return !m_context->OAuthToken().empty() && !m_context->OAuthTokenSecret().empty();
}

bool QFFlickrAPIRequest::callAPIMethodWithGET(const std::string& method, const QFFlickrArguments& arguments)
{
    return call(HXHTTPRequestGETMethod, method, arguments);
}

bool QFFlickrAPIRequest::callAPIMethodWithPOST(const std::string& method, const QFFlickrArguments& arguments)
{
    return call(HXHTTPRequestPOSTMethod, method, arguments);
}

// Starts a call under OAuth when a full token is set, otherwise under the key-and-secret scheme. A
// false result from the first two checks means nothing was sent and the delegate will hear
// nothing.
bool QFFlickrAPIRequest::call(
    const std::string& httpMethod, const std::string& method, const QFFlickrArguments& arguments)
{
    if (isRunning()) return false;
    const std::string& endpoint = m_context->RESTAPIEndpoint();
    if (endpoint.empty()) return false;
    QFFlickrArguments callArguments = arguments;
    callArguments["method"] = method;
    // A token fetch that failed or was cancelled leaves its tag in place; kept, it would make
    // didComplete read this call's reply as a token answer.
    m_HTTPRequest->setSessionInfo({});
    if (httpMethod == HXHTTPRequestGETMethod) {
        const std::string url = hasOAuthToken() ? m_context->oauthURLFromBaseURL(endpoint, httpMethod, callArguments)
                                                : endpoint + "?" + m_context->signedQueryFromArguments(callArguments);
        m_HTTPRequest->setContentType("");
        return m_HTTPRequest->performMethod(HXHTTPRequestGETMethod, url);
    }
    std::string body;
    if (hasOAuthToken()) {
        // The signature covers the same endpoint and method that are sent below, and the signed
        // arguments travel in the form body instead of the address.
        for (const auto& [key, value] :
            m_context->signedOAuthHTTPQueryArguments(callArguments, endpoint, HXHTTPRequestPOSTMethod)) {
            if (!body.empty()) body += '&';
            body += urlEscapedString(key, "") + "=" + urlEscapedString(value, kOAuthEscapedCharacters);
        }
    } else {
        body = m_context->signedQueryFromArguments(callArguments);
    }
    m_HTTPRequest->setContentType(HXHTTPRequestFormContentType);
    return m_HTTPRequest->performMethod(HXHTTPRequestPOSTMethod, endpoint, fnd::Data(body.begin(), body.end()));
}

// Builds the whole multipart body in a temporary file, then sends that file as a stream of known
// length. The picture is read here, before the method returns, and true means the sending has
// started.
bool QFFlickrAPIRequest::uploadImageStream(std::shared_ptr<fnd::InputStream> imageStream,
    const std::string& suggestedFilename, const std::string& MIMEType, const QFFlickrArguments& arguments)
{
    if (isRunning() || !imageStream) return false;
    const std::string& endpoint = m_context->uploadEndpoint();
    if (endpoint.empty()) return false;
    QFFlickrComponents parts;
    if (hasOAuthToken()) {
        for (auto& pair : m_context->signedOAuthHTTPQueryArguments(arguments, endpoint, HXHTTPRequestPOSTMethod))
            parts.push_back(pair);
    } else {
        // OAuth has its token checked above; under the other scheme an upload without a user's
        // token is refused before any file is made.
        if (m_context->authToken().empty()) return false;
        // Values stay unescaped because a multipart body carries them as they are.
        parts = m_context->signedArgumentComponentsFromArguments(arguments, false);
    }

    const std::string boundary = uuidString();
    std::string head;
    for (const auto& [name, value] : parts)
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\""
        + cleanFilename(suggestedFilename) + "\"\r\nContent-Type: " + MIMEType + "\r\n\r\n";
    // The leading line break belongs to the boundary, not to the picture, and the closing "--"
    // marks the end of the body.
    const std::string tail = "\r\n--" + boundary + "--";

    removeTemporaryFile();
    const std::string path
        = fnd::AppHome::temporaryPath() + "/" + QFFlickrAPIRequestErrorDomain + ".upload." + uuidString();
    // O_EXCL refuses a path that already exists, and mode 0600 keeps the file to its owner, as the
    // head holds the signed arguments.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Recorded once the file is ours, so that a failed open cannot lead removeTemporaryFile to
    // delete something else.
    m_uploadTempFilename = path;
    // A picture that cannot be read whole is not sent at all, rather than sent cut short.
    bool written = writeAll(fd, head.data(), head.size()) && imageStream->open();
    if (written) {
        std::vector<uint8_t> chunk(kUploadChunk);
        for (;;) {
            // A negative count is a read error and spoils the upload; zero is the regular end of
            // the picture.
            ptrdiff_t count = imageStream->read(chunk.data(), chunk.size());
            if (count < 0) written = false;
            if (count <= 0) break;
            if (!writeAll(fd, chunk.data(), static_cast<size_t>(count))) {
                written = false;
                break;
            }
        }
        imageStream->close();
    }
    written = written && writeAll(fd, tail.data(), tail.size());
    // The close stands first so that it runs even after an earlier failure. Its own result counts
    // too, since an error in writing may show up just then.
    written = ::close(fd) == 0 && written;
    std::optional<fnd::FileAttributes> attributes = fnd::FileManager::defaultManager().attributesOfItemAtPath(path);
    // The length is narrowed to 32 bits below, and UnknownSize is reserved for a length nobody
    // knows, so a file of that size or more is refused.
    if (!written || !attributes || attributes->size >= HXHTTPRequest::UnknownSize) {
        removeTemporaryFile();
        return false;
    }
    m_HTTPRequest->setSessionInfo({});
    m_HTTPRequest->setContentType("multipart/form-data; boundary=" + boundary);
    if (!m_HTTPRequest->performMethod(HXHTTPRequestPOSTMethod, endpoint, fnd::InputStream::withFileAtPath(path),
            static_cast<uint32_t>(attributes->size))) {
        removeTemporaryFile();
        return false;
    }
    return true;
}

bool QFFlickrAPIRequest::fetchOAuthRequestTokenWithCallbackURL(const std::string& callbackURL)
{
    return fetchToken(
        QFFlickrFetchOAuthRequestToken, "/services/oauth/request_token", { { "oauth_callback", callbackURL } });
}

// The stored token secret goes into the signature, so the secret that came with the request token
// must be set on the context before this call. Nothing here stores it.
bool QFFlickrAPIRequest::fetchOAuthAccessTokenWithRequestToken(const std::string& token, const std::string& verifier)
{
    return fetchToken(QFFlickrFetchOAuthAccessToken, "/services/oauth/access_token",
        { { "oauth_token", token }, { "oauth_verifier", verifier } });
}

bool QFFlickrAPIRequest::fetchToken(const char* tag, const std::string& path, const QFFlickrArguments& arguments)
{
    if (isRunning() || m_context->OAuthOrigin().empty()) return false;
    const std::string url
        = m_context->oauthURLFromBaseURL(m_context->OAuthOrigin() + path, HXHTTPRequestGETMethod, arguments);
    // The tag is stored as a `const char*`, the exact type didComplete asks for; under another
    // type the reply would be read as XML. The pointer alone is kept, so the text must outlive the
    // fetch.
    m_HTTPRequest->setSessionInfo(tag);
    m_HTTPRequest->setContentType("");
    return m_HTTPRequest->performMethod(HXHTTPRequestGETMethod, url);
}

void QFFlickrAPIRequest::cancel()
{
    m_HTTPRequest->cancelWithoutDelegateMessage();
    removeTemporaryFile();
}

void QFFlickrAPIRequest::removeTemporaryFile()
{
    // An empty name means no upload file exists, which makes repeated calls harmless. sentBytes
    // uses the same sign to tell uploads from other calls.
    if (m_uploadTempFilename.empty()) return;
    ::unlink(m_uploadTempFilename.c_str());
    m_uploadTempFilename.clear();
}

void QFFlickrAPIRequest::fail(const fnd::Error& error)
{
    // The delegate may let go of its last reference during the message; this one keeps the object
    // alive until the method ends.
    std::shared_ptr<QFFlickrAPIRequest> hold = weak_from_this().lock();
    // The exchange is stopped and the file removed before the delegate hears of it, so it can
    // start a new call from inside the message.
    m_HTTPRequest->cancelWithoutDelegateMessage();
    removeTemporaryFile();
    if (m_delegate) m_delegate->didFailWithError(*this, error);
}

void QFFlickrAPIRequest::didReceiveStatusCode(
    HXHTTPRequest& request, int, const std::string&, const fnd::HTTPURLResponse&)
{
    // An announced length over the limit ends the call before the body is read. An unknown length
    // passes here and is left to receivedBytes.
    const uint32_t announced = request.expectedDataLength();
    if (announced != HXHTTPRequest::UnknownSize && announced > MaximumReplyLength) fail(faultyReply());
}

void QFFlickrAPIRequest::sentBytes(HXHTTPRequest&, uint32_t sent, uint32_t total)
{
    // Progress is reported for uploads alone; the body of an ordinary POST call stays silent.
    if (m_uploadTempFilename.empty() || !m_delegate) return;
    std::shared_ptr<QFFlickrAPIRequest> hold = weak_from_this().lock();
    m_delegate->imageUploadSentBytes(*this, sent, total);
}

void QFFlickrAPIRequest::receivedBytes(HXHTTPRequest&, uint32_t received, uint32_t)
{
    // Counts what really arrives, which also catches a reply that announced no length or too small
    // a one.
    if (received > MaximumReplyLength) fail(faultyReply());
}

// Reads a token answer in query form and requires the full set of fields: two for a request token,
// five for an access token. The tokens are handed to the delegate and not put into the context.
void QFFlickrAPIRequest::handleTokenReply(const char* tag, const std::string& body)
{
    const bool access = std::string_view(tag) == QFFlickrFetchOAuthAccessToken;
    std::optional<std::map<std::string, std::string>> reply = queryParameterDictionary(body);
    static const char* const requestFields[] = { "oauth_token", "oauth_token_secret" };
    static const char* const accessFields[]
        = { "fullname", "oauth_token", "oauth_token_secret", "user_nsid", "username" };
    // When the body could not be parsed this starts false, and the "&&" in the loop then keeps the
    // empty reply from being read.
    bool complete = reply.has_value();
    for (const char* field :
        access ? std::span<const char* const>(accessFields) : std::span<const char* const>(requestFields))
        complete = complete && reply->contains(field);
    if (!complete) {
        fnd::Value info = fnd::Value::dictionary();
        // The delegate gets the body as it came, since the service explains a refusal there and
        // not in the expected fields.
        info.set(QFFlickrOAuthErrorKey, body);
        if (m_delegate)
            m_delegate->didFailWithError(
                *this, fnd::Error(QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestOAuthError, std::move(info)));
        return;
    }
    if (!m_delegate) return;
    const auto& fields = *reply;
    if (access)
        m_delegate->didObtainOAuthAccessToken(*this, fields.at("oauth_token"), fields.at("oauth_token_secret"),
            fields.at("fullname"), fields.at("username"), fields.at("user_nsid"));
    else
        m_delegate->didObtainOAuthRequestToken(*this, fields.at("oauth_token"), fields.at("oauth_token_secret"));
}

void QFFlickrAPIRequest::didComplete(HXHTTPRequest& request)
{
    std::shared_ptr<QFFlickrAPIRequest> hold = weak_from_this().lock();
    fnd::Data body = request.getReceivedDataAndDetachFromRequest();
    // The pointer form of any_cast gives null instead of throwing when no tag is set, and the
    // reply is then an ordinary XML one.
    if (const char* const* tag = std::any_cast<const char*>(&request.sessionInfo())) {
        // The pointer is copied out first, because clearing the session info on the next line
        // destroys the value that `tag` points to.
        const char* fetch = *tag;
        request.setSessionInfo({});
        handleTokenReply(fetch, std::string(body.begin(), body.end()));
        return;
    }
    std::optional<fnd::Value> mapped;
    // An exception from the mapper must not escape into the HTTP request's callback; it ends as a
    // faulty reply below.
    try {
        mapped = QFXMLMapper::dictionaryMappedFromXMLData(body);
    } catch (const fnd::Exception& exception) {
        logf(fnd::LogLevel::Warning, "Flickr: a reply of clashing structure: %s", exception.reason().c_str());
        mapped.reset();
    }
    const fnd::Value* response = mapped ? mapped->find("rsp") : nullptr;
    // Done before any message to the delegate: if it began a new upload from there, a later
    // removal would delete that upload's file.
    removeTemporaryFile();
    if (response && attribute(response, "stat") == "ok") {
        if (m_delegate) m_delegate->didCompleteWithResponse(*this, *response);
        return;
    }
    const fnd::Value* err = response && response->isDictionary() ? response->find("err") : nullptr;
    const std::string code = attribute(err, "code");
    const std::string message = attribute(err, "msg");
    // The fallback for a reply without "rsp", or one that is not "ok" and gives no error code.
    // With code "98" it becomes error 98 of the service's own domain, with "msg" as the reason
    // when there is one.
    fnd::Error error = faultyReply();
    if (!code.empty()) {
        fnd::Value info = fnd::Value::dictionary();
        if (!message.empty()) info.set(NSLocalizedFailureReasonErrorKey, message);
        error = fnd::Error(QFFlickrServiceErrorDomain, std::strtol(code.c_str(), nullptr, 10), std::move(info));
    }
    if (m_delegate) m_delegate->didFailWithError(*this, error);
}

void QFFlickrAPIRequest::didFailWithError(HXHTTPRequest&, const std::string& error)
{
    std::shared_ptr<QFFlickrAPIRequest> hold = weak_from_this().lock();
    // As in didComplete, the old file goes before the delegate can start another upload.
    removeTemporaryFile();
    // Lost connections and timeouts keep codes of their own, so the delegate can tell them apart;
    // whatever else the HTTP request reports becomes the unknown error.
    fnd::Error mapped = error == HXHTTPRequestConnectionLostError
        ? clientError(QFFlickrAPIRequestConnectionError, "Network connection error")
        : error == HXHTTPRequestTimeoutError ? clientError(QFFlickrAPIRequestTimeoutError, "Request timeout")
                                             : clientError(QFFlickrAPIRequestUnknownError, "Unknown error");
    if (m_delegate) m_delegate->didFailWithError(*this, mapped);
}

} // namespace lumentra
