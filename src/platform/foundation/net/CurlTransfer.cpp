/*
 * Runs an HTTP request on the caller's thread as a chain of exchanges. run() keeps one Hop for the
 * whole chain; runHop() sets the easy handle up afresh for the current address and drives it
 * through the multi handle, while libcurl calls back into the Hop with header lines, body bytes
 * and progress. A header or body callback that stops the transfer leaves its reason in the Hop,
 * and runHop() turns that into an Error or a rethrown exception after libcurl has let go. The
 * define must precede curl.h, so that CURL and CURLM are the struct types declared forward in the
 * header.
 */
#define CURL_STRICTER
#include "foundation/net/CurlTransfer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

#include <curl/curl.h>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/RedirectRule.h"
#include "foundation/net/URLError.h"

namespace lumentra::fnd::detail {

void CurlEasyDeleter::operator()(Curl_easy* easy) const
{
    curl_easy_cleanup(easy);
}
void CurlMultiDeleter::operator()(Curl_multi* multi) const
{
    curl_multi_cleanup(multi);
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// Frees the whole list, so the pointer held must be its head.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_global_init must have run before a handle is made; call_once lets transfers be constructed
// on several threads at the same time.
void initializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Other 3xx replies, such as 304, go to the caller as ordinary responses, even with a Location
// field.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The result is a view into the argument. Line ends are cut at the back because libcurl hands
// header lines over with theirs, so the "\r\n" that closes a header block becomes empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Loopback never goes through a proxy, whatever the environment says; hosts the user excluded stay excluded.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : { "no_proxy", "NO_PROXY" }) {
        if (const char* value = std::getenv(name); value && *value) {
            list += ',';
            list += value;
            break;
        }
    }
    return list;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A URL's user-info taken out of it: the name and password (decoded) go to the server as Basic authorization with
// the first request rather than after a challenge, and the URL that is left is the one errors and responses name,
// so that a password never reaches a log line through them.
struct Credentials {
    std::string url;
    std::optional<std::string> user;
    std::string password;
};

// Gives "" both for a part that is absent and for one that is empty; a caller that must tell them
// apart passes `code`. The text libcurl allocates is copied and freed here.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags, CURLUcode* code = nullptr)
{
    char* text = nullptr;
    const CURLUcode result = curl_url_get(url, part, &text, flags);
    if (code) *code = result;
    if (result != CURLUE_OK || !text) return "";
    std::string out = text;
    curl_free(text);
    return out;
}

Credentials splitCredentials(const std::string& address)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Schemes libcurl does not speak are let through the parser, so that error texts can name such
    // URLs without their user-info too.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return { address, std::nullopt, "" };
    CURLUcode code = CURLUE_OK;
    std::string user = urlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE, &code);
    if (code != CURLUE_OK) return { address, std::nullopt, "" };
    std::string password = urlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    // Setting a part to null removes it; both must be gone before the URL is put together again
    // below.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    return { urlPart(url.get(), CURLUPART_URL, 0), std::move(user), std::move(password) };
}

// Asked only when runHop() found no reason of its own for the end. A callback that refuses data
// makes libcurl report a write error, which would come out here as Unknown.
long errorCodeForCurl(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NSURLErrorCannotFindHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
        return NSURLErrorBadServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return NSURLErrorCancelled;
    default:
        return NSURLErrorUnknown;
    }
}

} // namespace

// The state of one request/response exchange; a redirect starts a new one.
struct CurlTransfer::Hop {
    // What made a callback stop the transfer.
    enum class Stop : uint8_t { No, BodyTooLarge, HeaderTooLong };

    // Set at the start of runHop(), before libcurl can call back; the static callbacks reach the
    // transfer only through these two pointers.
    CurlTransfer* transfer = nullptr;
    Events* events = nullptr;
    std::string method;
    bool sendsBody = false;
    // Bound for another origin than the request's own: the request's credentials stay behind.
    bool withoutCredentials = false;
    // Fields of the header block being read, in order of arrival and with duplicates kept. They
    // are emptied at each status line and moved into the response at the end.
    HTTPHeaderFields headers;
    bool isRedirect = false;
    long status = 0;
    std::string redirectURL;
    // Once true, body bytes go to the events and further header lines are ignored. It needs no
    // reset between hops, since a redirect never sets it.
    bool responseDelivered = false;
    curl_off_t bytesMoved = 0;
    // Header bytes of the whole exchange: interim responses and trailers count towards the limit
    // as well.
    size_t headerLength = 0;
    Stop stop = Stop::No;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    // An exception from a header or body callback, held until runHop() can rethrow it, because it
    // must not unwind through libcurl's C frames.
    std::exception_ptr failure;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void touch() { lastActivity = SteadyClock::now(); }

    // libcurl calls this once for each complete header line. Any return value but the full length
    // makes it give the transfer up, which is how a stop set in headersEnded() takes effect.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& hop = *static_cast<Hop*>(userData);
        size_t length = size * count;
        hop.touch();
        hop.headerLength += length;
        if (hop.headerLength > MaximumHeaderLength) {
            hop.stop = Stop::HeaderTooLong;
            return 0;
        }
        try {
            hop.headerLine(std::string_view(buffer, length));
        } catch (...) {
            hop.failure = std::current_exception();
            return 0;
        }
        return hop.stop == Stop::No ? length : 0;
    }

    static size_t onData(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& hop = *static_cast<Hop*>(userData);
        size_t length = size * count;
        hop.touch();
        // A redirect's body is swallowed: claiming the full length lets the exchange finish
        // normally, with nothing shown to the caller or counted against the body bound.
        if (hop.isRedirect || !hop.responseDelivered) return length;
        // Counted before delivery, so the piece that would go over the bound never reaches the
        // events.
        if (!hop.transfer->m_bounds->takeBody(length)) {
            hop.stop = Stop::BodyTooLarge;
            return 0;
        }
        try {
            hop.events->data(buffer, length);
        } catch (...) {
            hop.failure = std::current_exception();
            return 0;
        }
        return length;
    }

    // libcurl calls this also while nothing moves, so only a changed byte total counts as
    // activity. With 100 bytes down and 0 up on two calls running, the second leaves lastActivity
    // alone and the idle time grows. A return other than 0 aborts the transfer.
    static int onProgress(void* userData, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto& hop = *static_cast<Hop*>(userData);
        if (downloaded + uploaded != hop.bytesMoved) {
            hop.bytesMoved = downloaded + uploaded;
            hop.touch();
        }
        return hop.transfer->m_cancelled.load() ? 1 : 0;
    }

    void headerLine(std::string_view line)
    {
        if (responseDelivered) return; // trailers of a chunked body
        // A status line opens a new block, so fields from a block before it must not mix with the
        // ones that follow.
        if (line.substr(0, 5) == "HTTP/") {
            headers.clear();
            isRedirect = false;
            return;
        }
        std::string_view content = trimmed(line);
        if (content.empty()) {
            headersEnded();
            return;
        }
        // A line that starts with a blank continues the field before it: "X: a" followed by " b"
        // is kept as "a b". The test needs the untrimmed line, which cannot be empty here as its
        // trimmed content is not.
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += content;
            return;
        }
        size_t colon = content.find(':');
        if (colon == std::string_view::npos) return;
        headers.emplace_back(
            std::string(trimmed(content.substr(0, colon))), std::string(trimmed(content.substr(colon + 1))));
    }

    // The cookies this reply sets, a redirect's as well: the next hop may carry them already.
    void keepCookies() const
    {
        // Cookies are judged against the address of this hop, not the one the request began with.
        const std::optional<URL> url = URL::withString(splitCredentials(transfer->m_currentURL).url);
        if (!url) return;
        HTTPCookieStorage& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const HTTPCookie& cookie : cookiesWithResponseHeaderFields(headers, *url, Clock::wallSecondsSince1970()))
            storage.setCookie(cookie);
    }

    // Decides what a finished header block means: an interim reply, a redirect to follow, a body
    // too large to take, or the response to deliver. Cookies are kept first, while the fields are
    // still in place.
    void headersEnded()
    {
        CURL* easy = transfer->m_easy.get();
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) { // an interim response; the real one follows
            headers.clear();
            return;
        }
        if (transfer->m_request.httpShouldHandleCookies()) keepCookies();
        if (isRedirectStatus(status)) {
            auto location = std::find_if(headers.begin(), headers.end(),
                [](const auto& field) { return equalFieldNames(field.first, "Location"); });
            if (location != headers.end()) {
                // A redirect status with no Location, or with one that does not resolve, falls
                // through and is delivered as a plain response.
                if (std::optional<std::string> target = resolvedLocation(transfer->m_currentURL, location->second)) {
                    isRedirect = true;
                    redirectURL = std::move(*target);
                    return;
                }
            }
        }
        char* effectiveURL = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
        // Stays -1 when the server announces no length. A HEAD reply may announce the length of a
        // body that will not follow, so the cap is not applied to it.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Refused before a byte of it is taken: whoever waits for it learns at once.
        if (method != "HEAD" && transfer->m_bounds->exceedsCap(length)) {
            stop = Stop::BodyTooLarge;
            return;
        }
        responseDelivered = true;
        events->response(HTTPURLResponse(splitCredentials(effectiveURL ? effectiveURL : transfer->m_currentURL).url,
            static_cast<int>(status), std::move(headers), length));
        headers.clear();
    }
};

// Either handle may come out null; run() reports that, as a constructor has no Error to return.
CurlTransfer::CurlTransfer(URLRequest request)
    : m_request(std::move(request))
{
    initializeCurlOnce();
    m_multi.reset(curl_multi_init());
    m_easy.reset(curl_easy_init());
}

// Members go in reverse order of declaration, so the easy handle is cleaned up before the multi
// handle. Keep m_multi declared first.
CurlTransfer::~CurlTransfer() = default;

// May be called from another thread while run() works. The flag is set before the wake-up, so the
// loop that wakes finds it; it is never cleared, so a cancelled transfer stays cancelled.
void CurlTransfer::cancel()
{
    m_cancelled = true;
    if (m_multi) curl_multi_wakeup(m_multi.get());
}

Error CurlTransfer::makeError(long code, const std::string& description) const
{
    Value info = Value::dictionary();
    info.set(NSLocalizedDescriptionKey, description);
    info.set(NSURLErrorFailingURLStringErrorKey, splitCredentials(m_currentURL).url);
    return Error(NSURLErrorDomain, code, std::move(info));
}

// Returns nullopt only after a response was delivered and its exchange ended without error. An
// error can still follow a delivered response, when the body breaks off.
std::optional<Error> CurlTransfer::run(Events& events)
{
    if (!m_multi || !m_easy) return makeError(NSURLErrorUnknown, "the transfer could not be set up");
    const InFlight inFlight;
    if (endedByApplication(m_request)) return makeError(NSURLErrorCancelled, "cancelled: the application ends");
    m_currentURL = m_request.url();
    m_bounds.emplace(m_request);
    Hop hop;
    hop.method = m_request.httpMethod().empty() ? std::string("GET") : m_request.httpMethod();
    hop.sendsBody = hop.method != "GET" && hop.method != "HEAD";
    for (int redirects = 0;; ++redirects) {
        if (std::optional<Error> error = runHop(hop, events)) return error;
        if (!hop.isRedirect) {
            if (!hop.responseDelivered) return makeError(NSURLErrorBadServerResponse, "no response came");
            return std::nullopt;
        }
        // Tested after the exchange, so 16 redirects are followed and the reply to the 17th
        // request fails if it redirects again.
        if (redirects == MaximumRedirects) return makeError(NSURLErrorHTTPTooManyRedirects, "too many redirects");
        // Judged by the method just sent, so this comes before the change to GET below, and before
        // m_currentURL moves on.
        const RedirectVerdict verdict
            = redirectVerdict(m_request.url(), m_currentURL, hop.redirectURL, hop.status, hop.sendsBody);
        if (verdict == RedirectVerdict::RefuseInsecure)
            return makeError(
                NSURLErrorAppTransportSecurityRequiresSecureConnection, redirectRefusalDescription(verdict));
        if (verdict == RedirectVerdict::RefuseBodyElsewhere)
            return makeError(NSURLErrorBadServerResponse, redirectRefusalDescription(verdict));
        hop.withoutCredentials = verdict == RedirectVerdict::FollowWithoutCredentials;
        // The body goes with the method: sendsBody also makes runHop() leave out the request's
        // Content-Type and Content-Length.
        if (hop.method == "POST" && (hop.status == 301 || hop.status == 302 || hop.status == 303)) {
            hop.method = "GET";
            hop.sendsBody = false;
        }
        m_currentURL = hop.redirectURL;
    }
}

std::optional<Error> CurlTransfer::runHop(Hop& hop, Events& events)
{
    CURL* easy = m_easy.get();
    CURLM* multi = m_multi.get();
    hop.transfer = this;
    hop.events = &events;
    hop.headers.clear();
    hop.isRedirect = false;
    hop.status = 0;
    hop.redirectURL.clear();
    hop.bytesMoved = 0;
    hop.headerLength = 0;
    hop.errorBuffer[0] = 0;
    hop.touch();

    // Clears the options of the hop before, such as a POST body or a password, while the handle
    // keeps its open connections for reuse. All options must therefore be set again below.
    curl_easy_reset(easy);
    // Read from the environment once, at the first hop in the process; later changes to the
    // variables have no effect.
    static const std::string noProxy = noProxyList();
    const Credentials credentials = splitCredentials(m_currentURL);
    curl_easy_setopt(easy, CURLOPT_URL, credentials.url.c_str());
    if (credentials.user) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, credentials.user->c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials.password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up while its host name is being looked up leaves the lookup's thread to end by itself
    // (it frees what it holds) rather than wait for it: an unanswered lookup would hold the caller past the deadline.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, hop.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Hop::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Hop::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const Data& body = m_request.httpBody();
    // With a null pointer libcurl would fetch a POST body through its read callback, so an empty
    // body is passed as "".
    const char* bodyBytes = body.empty() ? "" : reinterpret_cast<const char*>(body.data());
    if (hop.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (hop.method == "POST")
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        // An empty POST still announces a length of 0; other methods send a body only if there is
        // one. The size is passed explicitly because the body may hold zero bytes, and libcurl
        // does not copy it: m_request must keep it until the exchange ends.
        if (hop.method == "POST" || !body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes);
        }
    }

    // A waiting "100 Continue" handshake only delays bodies; no server of ours needs it.
    Slist headerList(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : m_request.allHTTPHeaderFields()) {
        if (!hop.sendsBody && (equalFieldNames(name, "Content-Type") || equalFieldNames(name, "Content-Length")))
            continue;
        if (hop.withoutCredentials && isCredentialField(name)) continue;
        // A line break in a name or value would start a header line of its own, and a colon in the
        // name would shift where the value begins.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            logf(LogLevel::Error, "URL loading: header field %s dropped: it holds a line break", name.c_str());
            continue;
        }
        std::string line = name + ": " + value;
        // Appending returns the head of the list, usually the pointer already held, so it is
        // released first: a plain reset would free the list still in use. On failure null comes
        // back and the old list stays owned.
        if (curl_slist* grown = curl_slist_append(headerList.get(), line.c_str())) {
            headerList.release();
            headerList.reset(grown);
        }
    }
    // A Cookie field of the request's own takes the place of the stored cookies, except on a hop
    // without credentials, where the storage is asked for that hop's address.
    if (m_request.httpShouldHandleCookies()
        && (hop.withoutCredentials || !m_request.valueForHTTPHeaderField("Cookie"))) {
        const std::optional<URL> url = URL::withString(credentials.url);
        std::optional<std::string> cookies;
        if (url) cookies = cookieFieldValue(HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*url));
        if (cookies) {
            const std::string line = "Cookie: " + *cookies;
            if (curl_slist* grown = curl_slist_append(headerList.get(), line.c_str())) {
                headerList.release();
                headerList.reset(grown);
            }
        }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());

    // Limits the time without activity, not the whole transfer: each header line, body piece or
    // change in the byte count starts it again.
    double timeout = m_request.timeoutInterval() > 0 ? m_request.timeoutInterval() : URLRequest::DefaultTimeoutInterval;
    timeout *= idleTimeoutScale();
    auto idleLimit = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout));

    curl_multi_add_handle(multi, easy);
    std::optional<long> abortCode;
    bool pastDeadline = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            abortCode = NSURLErrorUnknown;
            break;
        }
        // Reasons left by callbacks and a finished transfer are looked at before the clocks, so an
        // exchange that just completed is not reported as timed out.
        if (hop.failure || hop.stop != Hop::Stop::No) break;
        if (!running) break;
        if (m_cancelled || endedByApplication(m_request)) {
            abortCode = NSURLErrorCancelled;
            break;
        }
        if (m_bounds->pastDeadline()) {
            pastDeadline = true;
            break;
        }
        auto idle = SteadyClock::now() - hop.lastActivity;
        if (idle >= idleLimit) {
            abortCode = NSURLErrorTimedOut;
            break;
        }
        const double idleLeft = std::chrono::duration<double>(idleLimit - idle).count();
        // Waits for the nearest limit in milliseconds, capped at one second so that the
        // application's end is noticed. The added 1 makes up for the cut to int: 0.25 s left waits
        // 251 ms, 60 s left waits 1000 ms.
        const double left = std::min({ idleLeft, m_bounds->secondsLeft(), secondsUntilEnd(m_request) }) * 1000 + 1;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp(left, 1.0, 1000.0)), nullptr);
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    // Messages must be read before the handle is removed, which invalidates them. If the loop
    // broke off early there may be none; the result then stays CURLE_OK and the reasons below
    // decide.
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
    curl_multi_remove_handle(multi, easy);
    // The list is freed when this function returns, while the easy handle lives on.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

    // From here the handle is detached, so throwing is possible. The order matters: our own
    // reasons come before libcurl's result, which would only show their consequence.
    if (hop.failure) std::rethrow_exception(hop.failure);
    if (m_cancelled || abortCode == NSURLErrorCancelled) return makeError(NSURLErrorCancelled, "cancelled");
    if (hop.stop == Hop::Stop::BodyTooLarge)
        return makeError(NSURLErrorDataLengthExceedsMaximum, m_bounds->tooLargeDescription());
    if (hop.stop == Hop::Stop::HeaderTooLong)
        return makeError(NSURLErrorBadServerResponse, "The response's header lines are too long.");
    if (pastDeadline) return makeError(NSURLErrorTimedOut, m_bounds->pastDeadlineDescription());
    if (abortCode == NSURLErrorTimedOut) return makeError(NSURLErrorTimedOut, "The request timed out.");
    if (abortCode) return makeError(*abortCode, "the transfer failed");
    if (result != CURLE_OK) {
        // The buffer holds the more exact text but may be left empty; runHop() clears its first
        // byte beforehand, so nothing stale from an earlier hop shows.
        std::string description = hop.errorBuffer[0] ? hop.errorBuffer : curl_easy_strerror(result);
        return makeError(errorCodeForCurl(result), description);
    }
    return std::nullopt;
}

} // namespace lumentra::fnd::detail
