/*
 * Runs HTTP exchanges side by side on one thread around a single curl multi handle. An exchange is
 * posted to the loop, adopted, and passes through one or more hops: startHop sets up its easy
 * handle, curl's callbacks take in header lines and body bytes, and hopDone ends it or starts the
 * next hop at a redirect's target. Once it is started, other threads reach it only through atomic
 * flags and a wake-up. finish() is the one way out and tells the client the end once. HTTPTransfer
 * lays a blocking call over this with a mutex and a condition.
 */
#define CURL_STRICTER
#include "foundation/net/TransferLoop.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "foundation/BackgroundWork.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/RedirectRule.h"
#include "foundation/net/URLError.h"

namespace lumentra::fnd::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Bytes curl takes from the connection at a time for a stream, and so at most what one write adds to those waiting.
constexpr long kStreamReceiveBufferSize = 256 * 1024;
// The longest the loop waits without looking at its exchanges' bounds while any runs, and while none does.
constexpr int kBusyWaitMilliseconds = 1000;
constexpr int kIdleWaitMilliseconds = 60 * 1000;

// Other 3xx statuses, 304 among them, go to the client as ordinary responses.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header lines come with their line end, so the tail loses CR and LF as well as blanks: " a b
// \r\n" becomes "a b", and the bare line that closes a head becomes empty, which headerLine looks
// for. The result points into the caller's bytes and must not outlive them.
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
    // The first variable that is not empty wins, lower case before upper case; the two are not
    // merged.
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

// `code` lets a caller tell a part that is absent from one that is present but empty, as both
// answer "".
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
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return { address, std::nullopt, "" };
    CURLUcode code = CURLUE_OK;
    std::string user = urlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE, &code);
    // An address without a user name ends here and keeps its exact spelling; one with a name is
    // put together again by curl below.
    if (code != CURLUE_OK) return { address, std::nullopt, "" };
    std::string password = urlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    // Name and password are already copied out and decoded ("a%40b" has become "a@b"), so both can
    // be cleared before the URL is read back.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    return { urlPart(url.get(), CURLUPART_URL, 0), std::move(user), std::move(password) };
}

// Meant for failures curl found by itself. A callback that stops a hop reaches curl as a write or
// abort error, which would read here as unknown or cancelled, so hopDone asks stoppedByCallback
// and pastBounds first.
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

// Set once by run(). HTTPTransfer::run reads it to refuse a wait on the very thread that would
// have to end that wait.
thread_local bool t_onLoopThread = false;

class ExchangeImpl;

// The loop: one multi handle and the thread that drives it, made on first use and never destroyed (its thread runs
// to the end of the process). Work from other threads comes through a run loop of its own, which the loop turns
// between rounds of curl's work; queuing work, as Clock::advance does to every run loop, wakes curl's wait.
class TransferLoop {
public:
    static TransferLoop& shared()
    {
        static TransferLoop* loop = [] {
            auto* made = new TransferLoop();
            // Stored only after the constructor is done, so ifStarted() answers null or a loop
            // ready for use. Cancels and wake-ups go through ifStarted(), as there is nothing to
            // wake before the first exchange starts.
            g_started.store(made);
            return made;
        }();
        return *loop;
    }
    static TransferLoop* ifStarted() { return g_started.load(); }

    void post(RunLoop::Work work) { m_runLoop->perform(std::move(work)); }
    // curl_multi_wakeup may be called from any thread, unlike the other multi calls. One that
    // comes between two polls makes the next poll return at once, so it is not lost.
    void wake() { curl_multi_wakeup(m_multi); }
    CURLM* multi() const { return m_multi; }

    // On the loop's thread.
    void adopt(std::shared_ptr<ExchangeImpl> exchange);

private:
    TransferLoop();
    void run();
    void round();
    int waitMilliseconds() const;

    static inline std::atomic<TransferLoop*> g_started { nullptr };

    CURLM* m_multi = nullptr;
    std::shared_ptr<RunLoop> m_runLoop;
    std::vector<std::shared_ptr<ExchangeImpl>> m_exchanges; // the loop's thread only
    Thread::Joinable m_thread;
};

class ExchangeImpl final : public Exchange, public std::enable_shared_from_this<ExchangeImpl> {
public:
    // m_bounds is built from m_spec, which works because m_spec is declared before it. The
    // deadline therefore counts from the exchange's creation, and the exchange counts as in flight
    // before start() is called.
    ExchangeImpl(ExchangeRequest request, std::shared_ptr<ExchangeClient> client)
        : m_spec(std::move(request))
        , m_client(std::move(client))
        , m_bounds(m_spec.request)
        , m_inFlight(std::in_place)
    {
        if (m_spec.countsAsBackgroundWork) {
            // When the stop was asked for already, the callback runs inside this constructor. It
            // only sets a flag on the exchange, which checkBounds finds in the first round.
            m_hold.emplace("http transfer");
            // On the thread that asks background work to stop.
            m_stopCallback.emplace(m_hold->stopToken(), std::function<void()>([this] {
                m_programStopping = true;
                if (TransferLoop* loop = TransferLoop::ifStarted()) loop->wake();
            }));
        }
        m_currentURL = m_spec.request.url();
        m_method = m_spec.request.httpMethod().empty() ? std::string("GET") : m_spec.request.httpMethod();
        m_sendsBody = m_method != "GET" && m_method != "HEAD";
        // An interval of 0 or less stands for the default.
        double timeout = m_spec.request.timeoutInterval() > 0 ? m_spec.request.timeoutInterval()
                                                               : URLRequest::DefaultTimeoutInterval;
        timeout *= idleTimeoutScale();
        m_idleLimit = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout));
    }

    ~ExchangeImpl() override
    {
        if (m_easy) curl_easy_cleanup(m_easy);
    }

    // The queued work holds the exchange, and adopt() then keeps it in the loop's list until it
    // has finished, so the caller may let go of its own reference without ending the transfer.
    void start() override
    {
        TransferLoop& loop = TransferLoop::shared();
        loop.post([self = shared_from_this(), &loop] { loop.adopt(self); });
    }

    // Only raises a flag; pastBounds turns it into an outcome on the loop's thread, so ended()
    // does not come from within this call. A cancel made before start() is kept and takes effect
    // in the first round.
    void cancel() override
    {
        m_cancelled = true;
        if (TransferLoop* loop = TransferLoop::ifStarted()) loop->wake();
    }

    void resume() override
    {
        m_resumeWanted = true;
        if (TransferLoop* loop = TransferLoop::ifStarted()) loop->wake();
    }

    // ---- On the loop's thread from here on. ----

    bool finished() const { return m_finished; }

    void begin()
    {
        if (endedByApplication(m_spec.request)) {
            finish(failure(NSURLErrorCancelled, "cancelled: the application ends"));
            return;
        }
        startHop();
    }

    void applyResume()
    {
        // The wish is used up even when the exchange is not paused. One raised while the client is
        // still answering Pause is not lost: it is looked at here at the start of the next round,
        // on the same thread, when m_paused is already set.
        if (m_finished || !m_resumeWanted.exchange(false) || !m_paused) return;
        // Cleared before curl goes on, because curl_easy_pause may call onData at once and that
        // may pause again; clearing it afterwards would wipe out the new pause.
        m_paused = false;
        // The idle limit does not count during a pause. Without a fresh start here, a pause longer
        // than the limit would time out as soon as it ended.
        touch();
        if (!call([&] { m_client->resumed(); })) return;
        // May call the write function at once with what it held back.
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
        if (std::optional<ExchangeOutcome> stopped = stoppedByCallback()) finish(std::move(*stopped));
    }

    void turn()
    {
        if (!m_finished) call([&] { m_client->turn(); });
    }

    // The hop's transfer ended in curl.
    void hopDone(CURLcode result)
    {
        if (m_finished) return;
        // A callback's own reason comes first, then a cancel or a bound, then curl's code: curl
        // knows only that a callback refused to go on, and its code would hide the cause. A hop
        // that curl completed still ends in an error when it was cancelled or its deadline passed
        // meanwhile.
        if (std::optional<ExchangeOutcome> stopped = stoppedByCallback()) {
            finish(std::move(*stopped));
            return;
        }
        if (std::optional<ExchangeOutcome> bounded = pastBounds()) {
            finish(std::move(*bounded));
            return;
        }
        if (result != CURLE_OK) {
            // The buffer holds curl's detail on this very hop, as startHop empties it; the general
            // text for the code stands in when curl wrote none.
            std::string description = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result);
            finish(failure(errorCodeForCurl(result), description));
            return;
        }
        if (!m_isRedirect) {
            // A successful end is told only to a client that has had its response.
            if (!m_responseDelivered) {
                finish(failure(NSURLErrorBadServerResponse, "no response came"));
                return;
            }
            finish({});
            return;
        }
        // Checked before counting, so exactly MaximumRedirects redirects are followed and the next
        // one ends the exchange.
        if (m_redirects == MaximumRedirects) {
            finish(failure(NSURLErrorHTTPTooManyRedirects, "too many redirects"));
            return;
        }
        ++m_redirects;
        const RedirectVerdict verdict
            = redirectVerdict(m_spec.request.url(), m_currentURL, m_redirectURL, m_status, m_sendsBody);
        if (verdict == RedirectVerdict::RefuseInsecure) {
            finish(failure(NSURLErrorAppTransportSecurityRequiresSecureConnection, redirectRefusalDescription(verdict)));
            return;
        }
        if (verdict == RedirectVerdict::RefuseBodyElsewhere) {
            finish(failure(NSURLErrorBadServerResponse, redirectRefusalDescription(verdict)));
            return;
        }
        // Set anew at each redirect rather than kept: one that leads back to the request's own
        // origin takes the credentials along again.
        m_withoutCredentials = verdict == RedirectVerdict::FollowWithoutCredentials;
        // The change lasts for the rest of the exchange: the method is GET from here on, so a
        // later 307 finds no body to send. configure() also leaves out Content-Type and
        // Content-Length, which described the dropped body.
        if (m_method == "POST" && (m_status == 301 || m_status == 302 || m_status == 303)) {
            m_method = "GET";
            m_sendsBody = false;
            m_bodyDropped = true;
        } else if (m_spec.bodyStream && m_bodyRead > 0 && !m_bodyDropped) {
            // A streamed body is read once: it cannot go again.
            finish(failure(NSURLErrorBadServerResponse,
                "A redirect that would send the request's streamed content again was not followed."));
            return;
        }
        // A body stream of which nothing was read yet also gets here and can go whole with the
        // next hop. A body in memory can be sent again as often as needed.
        m_currentURL = m_redirectURL;
        startHop();
    }

    // Ends the exchange when it was cancelled or is past one of its bounds.
    void checkBounds()
    {
        if (m_finished) return;
        // Covers exchanges curl has nothing to report on, such as one whose server is silent.
        if (std::optional<ExchangeOutcome> bounded = pastBounds()) finish(std::move(*bounded));
    }

    // Seconds until one of the exchange's bounds may end it; infinity when none may.
    double secondsToWait() const
    {
        // The counterpart of pastBounds in time: a time limit added there needs its share here, or
        // the loop may sleep past it. The cancel and stop flags need none, as raising them wakes
        // the loop. With an idle limit of 60 seconds and the last activity 45 seconds ago, 15 are
        // left.
        if (m_finished) return std::numeric_limits<double>::infinity();
        double left = secondsUntilEnd(m_spec.request);
        if (m_spec.deadline) left = std::min(left, m_bounds.secondsLeft());
        if (m_spec.idleTimeout && !m_paused) {
            const auto idle = SteadyClock::now() - m_lastActivity;
            left = std::min(left, std::chrono::duration<double>(m_idleLimit - idle).count());
        }
        return std::max(0.0, left);
    }

private:
    // What made a callback stop the hop.
    enum class Stop : uint8_t { No, BodyTooLarge, HeaderTooLong, ByClient };

    void touch() { m_lastActivity = SteadyClock::now(); }

    // Names the current hop's address, not the first one, with its user-info taken out.
    ExchangeOutcome failure(long code, const std::string& description) const
    {
        Value info = Value::dictionary();
        info.set(NSLocalizedDescriptionKey, description);
        info.set(NSURLErrorFailingURLStringErrorKey, splitCredentials(m_currentURL).url);
        ExchangeOutcome outcome;
        outcome.error = Error(NSURLErrorDomain, code, std::move(info));
        return outcome;
    }

    // Runs a call into the client; an exception it throws ends the exchange. False when it threw.
    template<typename Call> bool call(Call&& work)
    {
        // Exceptions are caught here because curl's C frames lie between its callbacks and the
        // loop, and an exception must not unwind through them. The first one is kept and later
        // ones do not replace it. A curl callback that gets false makes curl give up the hop.
        try {
            work();
            return true;
        } catch (...) {
            if (!m_exception) m_exception = std::current_exception();
            return false;
        }
    }

    std::optional<ExchangeOutcome> stoppedByCallback() const
    {
        // An exception outranks m_stop. The outcome carries it beside an ordinary error;
        // HTTPTransfer::run throws it again for its caller.
        if (m_exception) {
            ExchangeOutcome outcome = failure(NSURLErrorUnknown, "the transfer failed");
            outcome.exception = m_exception;
            return outcome;
        }
        switch (m_stop) {
        case Stop::No:
            return std::nullopt;
        case Stop::BodyTooLarge:
            return failure(NSURLErrorDataLengthExceedsMaximum, m_bounds.tooLargeDescription());
        case Stop::HeaderTooLong:
            return failure(NSURLErrorBadServerResponse, "The response's header lines are too long.");
        case Stop::ByClient:
            return failure(NSURLErrorCancelled, "cancelled");
        }
        return std::nullopt;
    }

    // A cancel is looked at first, so an exchange cancelled right at its deadline reports the
    // cancel. The idle limit is skipped while the client has paused the transfer, since the
    // silence is then the reader's doing; the deadline keeps running.
    std::optional<ExchangeOutcome> pastBounds() const
    {
        if (m_cancelled) return failure(NSURLErrorCancelled, "cancelled");
        if (m_programStopping) {
            ExchangeOutcome outcome = failure(NSURLErrorCancelled, "cancelled: the program is stopping");
            outcome.programStopping = true;
            return outcome;
        }
        if (endedByApplication(m_spec.request)) return failure(NSURLErrorCancelled, "cancelled");
        if (m_spec.deadline && m_bounds.pastDeadline())
            return failure(NSURLErrorTimedOut, m_bounds.pastDeadlineDescription());
        if (m_spec.idleTimeout && !m_paused && SteadyClock::now() - m_lastActivity >= m_idleLimit)
            return failure(NSURLErrorTimedOut, "The request timed out.");
        return std::nullopt;
    }

    // Must run on the loop's thread and outside curl's callbacks, since it frees the easy handle
    // they are called for. That is why the callbacks only record m_stop or m_exception and leave
    // the end to hopDone or applyResume.
    void finish(ExchangeOutcome outcome)
    {
        if (m_finished) return;
        // Set before the client is called, so that anything that comes back into the exchange from
        // there finds it finished.
        m_finished = true;
        if (m_easy) {
            // A handle must leave the multi handle before it is freed.
            if (m_added) curl_multi_remove_handle(TransferLoop::shared().multi(), m_easy);
            m_added = false;
            curl_easy_cleanup(m_easy);
            m_easy = nullptr;
        }
        // Freed after the handle, as curl uses the list in place and keeps no copy.
        m_headerList.reset();
        if (m_spec.bodyStream) {
            try {
                m_spec.bodyStream->close();
            } catch (...) {
                logf(LogLevel::Error, "HTTP transfer: closing a request's body stream failed");
            }
        }
        // Taken off the count before the client is told, so a thread woken by ended() no longer
        // finds this transfer in transfersInFlight().
        m_inFlight.reset();
        // Moved out, so the client is let go when this returns even if someone still holds the
        // exchange. m_client is null from here on, which is why the methods that call it check
        // m_finished first.
        std::shared_ptr<ExchangeClient> client = std::move(m_client);
        try {
            client->ended(std::move(outcome));
        } catch (const std::exception& e) {
            logf(LogLevel::Error, "HTTP transfer: the end of a transfer was not taken: %s", e.what());
        } catch (...) {
            logf(LogLevel::Error, "HTTP transfer: the end of a transfer was not taken");
        }
        // Destroying the callback waits for it when it is just running on another thread, so
        // nothing there touches this exchange afterwards. The hold goes last: the background work
        // is not over until the client has its outcome.
        m_stopCallback.reset();
        m_hold.reset();
    }

    void appendField(const std::string& line)
    {
        // curl_slist_append answers the list's head, the same one once the list is not empty. The
        // old pointer is released first because reset() would otherwise free the list that has
        // just grown. On failure the answer is null and the list stays as it was, without the new
        // field.
        if (curl_slist* grown = curl_slist_append(m_headerList.get(), line.c_str())) {
            (void)m_headerList.release();
            m_headerList.reset(grown);
        }
    }

    void startHop()
    {
        TransferLoop& loop = TransferLoop::shared();
        // One easy handle serves all hops. It has to leave the multi handle before the reset, and
        // the reset drops its options, so configure() must set each of them again for every hop.
        if (m_easy) {
            if (m_added) curl_multi_remove_handle(loop.multi(), m_easy);
            m_added = false;
            curl_easy_reset(m_easy);
        } else {
            m_easy = curl_easy_init();
        }
        if (!m_easy) {
            finish(failure(NSURLErrorUnknown, "the transfer could not be set up"));
            return;
        }
        // Only what belongs to one hop starts over. m_redirects and m_bodyRead go on across hops,
        // and m_responseDelivered and m_stop need no reset because a hop that sets either is not
        // followed by another.
        m_headerFields.clear();
        m_isRedirect = false;
        m_status = 0;
        m_redirectURL.clear();
        m_bytesMoved = 0;
        m_headerLength = 0;
        m_errorBuffer[0] = 0;
        touch();
        configure();
        if (curl_multi_add_handle(loop.multi(), m_easy) != CURLM_OK) {
            finish(failure(NSURLErrorUnknown, "the transfer could not be set up"));
            return;
        }
        m_added = true;
    }

    // curl copies most string options but not the error buffer, the header list or the bytes given
    // as POSTFIELDS. Those point into this object's members, which must stay in place and
    // unchanged until the hop is over.
    void configure()
    {
        // The environment is read once, at the first hop of the process; later changes to it have
        // no effect here.
        static const std::string noProxy = noProxyList();
        CURL* easy = m_easy;
        const bool stream = m_spec.framing == ExchangeRequest::Framing::Stream;
        m_credentials = splitCredentials(m_currentURL);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_URL, m_credentials.url.c_str());
        if (m_credentials.user) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, m_credentials.user->c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, m_credentials.password.c_str());
        }
        // A redirect to some other scheme that redirectVerdict lets by fails in curl because of
        // this list, and is reported as an unsupported URL.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
        // Every exchange has connections of its own, closed when each of its requests is answered: curl sends a
        // request again, unasked, when a connection it kept from an earlier one turns out closed, and a POST that
        // a server took before it hung up must not arrive twice.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        // curl may otherwise use signals for its time-outs, which does not suit a process with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A transfer given up while its host name is being looked up leaves the lookup's thread to end by itself
        // (it frees what it holds) rather than wait for it: an unanswered lookup would hold the loop.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ExchangeImpl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ExchangeImpl::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ExchangeImpl::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Progress calls are off by default. Without them sent() would not be reported, and an
        // exception kept by turn() would not stop the hop.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (stream) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kStreamReceiveBufferSize);

        const Data& body = m_spec.request.httpBody();
        // Not null even for an empty body: with null POSTFIELDS curl would ask its read function
        // for the body, and the default one reads standard input.
        const char* bodyBytes = body.empty() ? "" : reinterpret_cast<const char*>(body.data());
        // A waiting "100 Continue" handshake only delays bodies; no server of ours needs it.
        m_headerList.reset(curl_slist_append(nullptr, "Expect:"));
        // Whether this hop's request describes a body. With Stream framing that holds for a DELETE
        // without one as well, and for a GET only when it has one; a HEAD never does. With the
        // other framing the method alone decides.
        bool framesBody = false;
        std::optional<curl_off_t> announcedLength;
        bool hasContentType = false;
        if (stream) {
            const bool hasBody = !m_bodyDropped && (m_spec.bodyStream || !body.empty());
            framesBody = m_method != "HEAD" && (m_method != "GET" || hasBody);
        } else {
            framesBody = m_sendsBody;
        }
        for (const auto& [name, value] : m_spec.headerFields) {
            if (!framesBody && (equalFieldNames(name, "Content-Type") || equalFieldNames(name, "Content-Length")))
                continue;
            // Left out for this hop only; m_spec keeps the field for a later hop back to the
            // request's own origin.
            if (m_withoutCredentials && isCredentialField(name)) continue;
            if (stream) {
                // The body's framing is the transfer's own: a length that disagreed with the body would
                // desynchronise the connection.
                if (equalFieldNames(name, "Content-Length")) {
                    // The whole value has to be a number that is not negative: "12" is taken,
                    // while "12x" and "-1" leave the length unknown. Only a body stream uses it,
                    // as a body in memory is measured. The field itself is not passed on in either
                    // case.
                    curl_off_t length = 0;
                    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
                    if (error == std::errc() && end == value.data() + value.size() && length >= 0)
                        announcedLength = length;
                    continue;
                }
                if (equalFieldNames(name, "Transfer-Encoding")) continue;
            }
            // A line break would end the field early and make a header line of the rest, and a
            // colon in the name would move the point where the value starts. Such a field is left
            // out and the request goes on without it.
            if (name.empty() || name.find_first_of("\r\n:") != std::string::npos
                || value.find_first_of("\r\n") != std::string::npos) {
                logf(LogLevel::Error, "HTTP transfer: header field %s dropped: it holds a line break", name.c_str());
                continue;
            }
            if (equalFieldNames(name, "Content-Type")) hasContentType = true;
            appendField(name + ": " + value);
        }

        if (stream) {
            if (m_method == "HEAD") {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            } else if (!framesBody) {
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            } else {
                // CURLOPT_POST makes curl send a body; CUSTOMREQUEST then only changes the word in
                // the request line. This is how a PUT, or a GET that has a body, gets through with
                // its own name.
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                if (m_method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_method.c_str());
                // curl would name a form type the caller did not ask for.
                if (!hasContentType) appendField("Content-Type:");
                if (m_spec.bodyStream && !m_bodyDropped) {
                    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ExchangeImpl::onReadBody);
                    curl_easy_setopt(easy, CURLOPT_READDATA, this);
                    // With -1 the length is unknown to curl, and the body lasts until onReadBody
                    // answers 0.
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, announcedLength.value_or(-1));
                } else {
                    const size_t size = m_bodyDropped ? 0 : body.size();
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes);
                    // No body, no length: a request without either has none.
                    if (size == 0) appendField("Content-Length:");
                }
            }
        } else if (m_method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (m_method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            if (m_method == "POST")
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
            else
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_method.c_str());
            // A POST without content still announces a length of 0, while an empty PUT or DELETE
            // is sent with no body options at all.
            if (m_method == "POST" || !body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes);
            }
        }

        const bool ownCookieField = std::any_of(m_spec.headerFields.begin(), m_spec.headerFields.end(),
            [](const auto& field) { return equalFieldNames(field.first, "Cookie"); });
        // A Cookie field set by the request itself takes the place of the storage's cookies. On a
        // hop without credentials that field was left out above, so the storage's cookies for the
        // new address may go instead.
        if (m_spec.request.httpShouldHandleCookies() && (m_withoutCredentials || !ownCookieField)) {
            const std::optional<URL> url = URL::withString(m_credentials.url);
            std::optional<std::string> cookies;
            if (url) cookies = cookieFieldValue(HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*url));
            if (cookies) appendField("Cookie: " + *cookies);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList.get());
    }

    // curl calls this with one header line at a time, not ended by a null byte, and takes an
    // answer other than the line's length as a failure. The lines' lengths add up until
    // headersEnded sets the sum back, so the limit holds for one head and not for all hops
    // together.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& self = *static_cast<ExchangeImpl*>(userData);
        const size_t length = size * count;
        self.touch();
        self.m_headerLength += length;
        if (self.m_headerLength > MaximumHeaderLength) {
            self.m_stop = Stop::HeaderTooLong;
            return 0;
        }
        if (!self.call([&] { self.headerLine(std::string_view(buffer, length)); })) return 0;
        // headersEnded may have refused the announced body by setting m_stop, without an
        // exception.
        return self.m_stop == Stop::No ? length : 0;
    }

    static size_t onData(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& self = *static_cast<ExchangeImpl*>(userData);
        const size_t length = size * count;
        self.touch();
        // A redirect's body is read and dropped so that its hop can end in the normal way. It does
        // not count toward the cap.
        if (self.m_isRedirect || !self.m_responseDelivered) return length;
        if (!self.m_bounds.takeBody(length)) {
            self.m_stop = Stop::BodyTooLarge;
            return 0;
        }
        ExchangeClient::Take take = ExchangeClient::Take::Stop;
        if (!self.call([&] { take = self.m_client->data(buffer, length); })) return 0;
        switch (take) {
        case ExchangeClient::Take::Taken:
            return length;
        case ExchangeClient::Take::Pause:
            // curl keeps these bytes and delivers them again after the pause. Without giving them
            // back, 100 bytes paused once would count as 200 against the cap.
            self.m_bounds.returnBody(length);
            self.m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        case ExchangeClient::Take::Stop:
            break;
        }
        self.m_stop = Stop::ByClient;
        return 0;
    }

    static int onProgress(void* userData, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto& self = *static_cast<ExchangeImpl*>(userData);
        // curl also calls this while nothing moves, so only a changed total counts as activity;
        // touching each time would keep the idle limit from ever being reached.
        if (downloaded + uploaded != self.m_bytesMoved) {
            self.m_bytesMoved = downloaded + uploaded;
            self.touch();
        }
        // A streamed body's bytes taken from its stream: curl's own count of a chunked body includes the framing.
        const int64_t sent = self.m_spec.bodyStream ? std::min<int64_t>(self.m_bodyRead, uploaded) : uploaded;
        // m_lastSent starts at -1, so the first call reports even a count of 0. With 100 bytes
        // read from a body stream, 110 uploaded with their framing report as 100, and 40 uploaded
        // report as 40.
        if (sent != self.m_lastSent) {
            self.m_lastSent = sent;
            self.call([&] { self.m_client->sent(sent); });
        }
        // An answer other than 0 makes curl abort the hop. This is also how an exception thrown by
        // the client's turn() comes to end it, since turn() itself only keeps the exception.
        return self.m_exception ? 1 : 0;
    }

    // An answer of 0 tells curl that the body is complete; an exception or a negative count aborts
    // the hop. The read happens on the loop's thread, so a stream that blocks holds up every other
    // exchange.
    static size_t onReadBody(char* buffer, size_t size, size_t count, void* userData)
    {
        auto& self = *static_cast<ExchangeImpl*>(userData);
        ptrdiff_t read = -1;
        if (!self.call([&] { read = self.m_spec.bodyStream->read(reinterpret_cast<uint8_t*>(buffer), size * count); }))
            return CURL_READFUNC_ABORT;
        if (read < 0) return CURL_READFUNC_ABORT;
        self.m_bodyRead += read;
        self.touch();
        return static_cast<size_t>(read);
    }

    void headerLine(std::string_view line)
    {
        if (m_responseDelivered) return; // trailers of a chunked body
        // A status line opens a new head. Fields gathered from an interim response before it must
        // not mix with those of the final one.
        if (line.substr(0, 5) == "HTTP/") {
            m_headerFields.clear();
            m_isRedirect = false;
            return;
        }
        std::string_view content = trimmed(line);
        if (content.empty()) {
            headersEnded();
            return;
        }
        // A line that starts with a blank continues the field before it: "X: a" followed by "  b"
        // gives the value "a b".
        if ((line.front() == ' ' || line.front() == '\t') && !m_headerFields.empty()) {
            m_headerFields.back().second += ' ';
            m_headerFields.back().second += content;
            return;
        }
        size_t colon = content.find(':');
        // A line without a colon is skipped and does not fail the response.
        if (colon == std::string_view::npos) return;
        m_headerFields.emplace_back(
            std::string(trimmed(content.substr(0, colon))), std::string(trimmed(content.substr(colon + 1))));
    }

    // The cookies this reply sets, a redirect's as well: the next hop may carry them already.
    void keepCookies() const
    {
        // The address of this hop, not of the request, decides which cookies the reply may set.
        const std::optional<URL> url = URL::withString(m_credentials.url);
        if (!url) return;
        HTTPCookieStorage& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const HTTPCookie& cookie :
            cookiesWithResponseHeaderFields(m_headerFields, *url, Clock::wallSecondsSince1970()))
            storage.setCookie(cookie);
    }

    // Runs at the blank line that closes a head and sorts the reply into one of three: interim and
    // forgotten, a redirect whose target waits for hopDone, or the final response, which goes to
    // the client now.
    void headersEnded()
    {
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
        m_headerLength = 0;
        if (m_status < 200) { // an interim response; the real one follows
            m_headerFields.clear();
            return;
        }
        if (m_spec.request.httpShouldHandleCookies()) keepCookies();
        if (isRedirectStatus(m_status)) {
            auto location = std::find_if(m_headerFields.begin(), m_headerFields.end(),
                [](const auto& field) { return equalFieldNames(field.first, "Location"); });
            // A redirect status whose Location is missing or cannot be resolved is not followed;
            // the client gets it as the final response.
            if (location != m_headerFields.end()) {
                if (std::optional<std::string> target = resolvedLocation(m_currentURL, location->second)) {
                    m_isRedirect = true;
                    m_redirectURL = std::move(*target);
                    return;
                }
            }
        }
        // This pointer stays curl's property and is not freed here.
        char* effectiveURL = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
        curl_off_t length = -1;
        curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Refused before a byte of it is taken: whoever waits for it learns at once.
        if (m_method != "HEAD" && m_bounds.exceedsCap(length)) {
            m_stop = Stop::BodyTooLarge;
            return;
        }
        // Set before the client is told: from here on headerLine ignores trailers and onData
        // passes bytes to the client.
        m_responseDelivered = true;
        HTTPURLResponse response(splitCredentials(effectiveURL ? effectiveURL : m_currentURL).url,
            static_cast<int>(m_status), std::move(m_headerFields), length);
        m_headerFields.clear();
        m_client->response(std::move(response));
    }

    ExchangeRequest m_spec;
    std::shared_ptr<ExchangeClient> m_client; // until the end is told
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_programStopping { false };
    // Declared before m_stopCallback, so it is destroyed after the callback registered on its
    // token. The flag that callback sets comes earlier still for the same reason.
    std::optional<BackgroundWork::Hold> m_hold; // while it runs
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
    std::atomic<bool> m_resumeWanted { false };

    // The loop's thread only.
    TransferBounds m_bounds;
    std::optional<InFlight> m_inFlight;
    SteadyClock::duration m_idleLimit {};
    std::string m_currentURL;
    Credentials m_credentials;
    std::string m_method;
    bool m_sendsBody = false;
    bool m_bodyDropped = false; // a POST turned into a GET by a redirect
    // Bound for another origin than the request's own: the request's credentials stay behind.
    bool m_withoutCredentials = false;
    int m_redirects = 0;
    CURL* m_easy = nullptr;
    bool m_added = false;
    bool m_finished = false;
    bool m_paused = false;
    Slist m_headerList;
    // The hop's state; a redirect starts a new hop.
    HTTPHeaderFields m_headerFields;
    bool m_isRedirect = false;
    long m_status = 0;
    std::string m_redirectURL;
    bool m_responseDelivered = false;
    curl_off_t m_bytesMoved = 0;
    size_t m_headerLength = 0;
    // Counted over the whole exchange: hopDone uses it to tell whether a body stream was touched
    // and can still be sent.
    int64_t m_bodyRead = 0;
    int64_t m_lastSent = -1;
    Stop m_stop = Stop::No;
    std::exception_ptr m_exception;
    SteadyClock::time_point m_lastActivity = SteadyClock::now();
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// The thread comes last because run() uses the multi handle and the run loop at once. The wake
// handler is in place before it as well, so work posted at any time after that ends curl's wait.
TransferLoop::TransferLoop()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    if (!m_multi) throw std::runtime_error("no curl multi handle");
    m_runLoop = std::make_shared<RunLoop>();
    m_runLoop->setWakeHandler([multi = m_multi] { curl_multi_wakeup(multi); });
    m_thread = Thread::startJoinable("http transfers", [this] { run(); });
}

void TransferLoop::adopt(std::shared_ptr<ExchangeImpl> exchange)
{
    // Listed before begin(), which may finish the exchange right away; the sweep at the end of the
    // round then takes it out again.
    m_exchanges.push_back(exchange);
    exchange->begin();
}

void TransferLoop::run()
{
    t_onLoopThread = true;
    for (;;) {
        try {
            // A standard exception costs this round only: the exchanges stay listed and the next
            // round goes on with them.
            round();
        } catch (const std::exception& e) {
            logf(LogLevel::Error, "HTTP transfers: a round of the loop failed: %s", e.what());
        }
        // Sleeps until a connection is ready, a wake-up comes or the time is up.
        curl_multi_poll(m_multi, nullptr, 0, waitMilliseconds(), nullptr);
    }
}

// New and resumed exchanges are set going before curl works, so they move in this same round.
// Bounds are checked after it, when bytes that have just arrived already count as activity.
void TransferLoop::round()
{
    // New exchanges (and whatever else was queued).
    m_runLoop->runPending();
    for (const auto& exchange : std::vector(m_exchanges)) exchange->applyResume();
    int running = 0;
    curl_multi_perform(m_multi, &running);
    // Results are copied out before any is acted on: hopDone takes the handle off the multi
    // handle, and curl's message is not valid after that. The raw pointers stay good because the
    // copied list below holds their exchanges.
    std::vector<std::pair<ExchangeImpl*, CURLcode>> done;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner) done.emplace_back(reinterpret_cast<ExchangeImpl*>(owner), message->data.result);
    }
    // Held while the round runs: an exchange's end may let go of the last other hold on it.
    const std::vector<std::shared_ptr<ExchangeImpl>> exchanges = m_exchanges;
    for (auto [exchange, result] : done) exchange->hopDone(result);
    for (const auto& exchange : exchanges) {
        exchange->turn();
        exchange->checkBounds();
    }
    // Finished exchanges leave only here, so the list does not change while the round goes through
    // it.
    std::erase_if(m_exchanges, [](const auto& exchange) { return exchange->finished(); });
}

int TransferLoop::waitMilliseconds() const
{
    if (m_exchanges.empty()) return kIdleWaitMilliseconds;
    // The wait is the shortest of the busy limit, the nearest bound of an exchange and the time
    // curl asks for. A hop just started by a redirect makes curl ask for a short time, so it does
    // not sit out the full second.
    double seconds = kBusyWaitMilliseconds / 1000.0;
    for (const auto& exchange : m_exchanges) seconds = std::min(seconds, exchange->secondsToWait());
    long curlTimeout = -1;
    curl_multi_timeout(m_multi, &curlTimeout);
    // The extra millisecond lands the wake-up just after a bound instead of just before it: 0.25
    // seconds left give 251. The clamp comes before the cast because an infinite wait does not fit
    // an int; it becomes 1000.
    int wait = static_cast<int>(std::clamp(seconds * 1000 + 1, 0.0, static_cast<double>(kBusyWaitMilliseconds)));
    // curl answers -1 when it has no time-out set, and that must not shorten the wait.
    if (curlTimeout >= 0) wait = std::min(wait, static_cast<int>(curlTimeout));
    return wait;
}

} // namespace

std::shared_ptr<Exchange> Exchange::create(ExchangeRequest request, std::shared_ptr<ExchangeClient> client)
{
    return std::make_shared<ExchangeImpl>(std::move(request), std::move(client));
}

void wakeTransferLoop()
{
    if (TransferLoop* loop = TransferLoop::ifStarted()) loop->wake();
}

// ---- A synchronous transfer ----

struct HTTPTransfer::State {
    // Guards the fields below, which the waiting thread, the loop's thread and a cancelling thread
    // share.
    std::mutex mutex;
    std::condition_variable changed;
    // Kept apart from the exchange because a cancel may come before run() has made one.
    bool cancelled = false;
    std::shared_ptr<Exchange> exchange;
    std::optional<ExchangeOutcome> outcome;
};

namespace {

// Carries an exchange's calls back to the thread waiting in HTTPTransfer::run. The events are held
// by reference, which works because run() does not return before ended() and no event follows
// that. An exception they throw is caught by the exchange and comes back in its outcome.
class WaitingClient final : public ExchangeClient {
public:
    WaitingClient(std::shared_ptr<HTTPTransfer::State> state, Transfer::Events& events)
        : m_state(std::move(state))
        , m_events(events)
    {
    }
    // The caller's events run here, on the loop's thread, while the caller waits for the end.
    void response(HTTPURLResponse response) override
    {
        if (m_events.response) m_events.response(std::move(response));
    }
    Take data(const char* bytes, size_t size) override
    {
        if (m_events.data) m_events.data(bytes, size);
        // There is no pausing here, so an event that takes long holds up the whole loop.
        return Take::Taken;
    }
    void ended(ExchangeOutcome outcome) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->outcome = std::move(outcome);
        m_state->changed.notify_all();
    }

private:
    std::shared_ptr<HTTPTransfer::State> m_state;
    Transfer::Events& m_events;
};

} // namespace

HTTPTransfer::HTTPTransfer(URLRequest request)
    : m_request(std::move(request))
    , m_state(std::make_shared<State>())
{
}

HTTPTransfer::~HTTPTransfer() = default;

std::optional<Error> HTTPTransfer::run(Events& events)
{
    // Waiting here would block the thread that has to bring the outcome, and the wait would never
    // end.
    if (t_onLoopThread) {
        Value info = Value::dictionary();
        info.set(NSLocalizedDescriptionKey, "a transfer waited for on the transfer thread itself");
        return Error(NSURLErrorDomain, NSURLErrorUnknown, std::move(info));
    }
    // Its caller waits for it: the transfer is the caller's work, not background work of its own.
    ExchangeRequest request(m_request);
    request.countsAsBackgroundWork = false;
    std::shared_ptr<Exchange> exchange
        = Exchange::create(std::move(request), std::make_shared<WaitingClient>(m_state, events));
    {
        // Made known under the lock before the start: a cancel from another thread either came
        // earlier and is seen in the flag here, or comes later and finds the exchange.
        std::lock_guard lock(m_state->mutex);
        m_state->exchange = exchange;
        if (m_state->cancelled) exchange->cancel();
    }
    exchange->start();
    // The loop ends the exchange at its deadline, or at once when it is cancelled: the wait is as bounded.
    ExchangeOutcome outcome;
    {
        std::unique_lock lock(m_state->mutex);
        // The condition is tested before sleeping, so an exchange that ended before the wait began
        // is noticed too.
        m_state->changed.wait(lock, [&] { return m_state->outcome.has_value(); });
        outcome = std::move(*m_state->outcome);
        // The state, the exchange and its client refer to one another; letting go here undoes
        // that, and a later cancel() finds nothing to stop.
        m_state->exchange.reset();
    }
    // Thrown on the caller's thread, although the event that failed ran on the loop's.
    if (outcome.exception) std::rethrow_exception(outcome.exception);
    return std::move(outcome.error);
}

// Returns without waiting for the end; run() answers once the loop has seen the flag.
void HTTPTransfer::cancel()
{
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    if (m_state->exchange) m_state->exchange->cancel();
}

} // namespace lumentra::fnd::detail
