/*
 * Runs the request class against a local HTTP peer and checks both ends of each exchange. The
 * fixture points the three endpoint variables at the peer, then builds a context and a request
 * whose delegate records callbacks in a shared Outcome. A test starts a call, waits until an
 * ending is counted, and compares the Outcome with what the peer logged about the signature and
 * arguments it received. Since the wait is satisfied by a nonzero count, endings must be zeroed
 * before another call is awaited. Upload tests also watch the temporary folder for body files left
 * behind.
 */
#include "share/services/flickr/QFFlickrAPIRequest.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "peers/HttpPeer.h"
#include "share/services/flickr/QFFlickrHelpers.h"
#include "share/stream/StreamTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr const char* kKey = "flickr-test-key";
constexpr const char* kSecret = "flickr-test-secret";

// What the delegate saw. Completions and failures are written to events and counted in endings;
// OAuth tokens are counted but not written to events, and upload progress is written but not
// counted.
struct Outcome {
    std::vector<std::string> events;
    std::optional<fnd::Value> response;
    std::optional<fnd::Error> error;
    std::vector<std::string> token;
    int endings = 0;
};

class FlickrRecorder : public QFFlickrAPIRequestDelegate {
public:
    explicit FlickrRecorder(std::shared_ptr<Outcome> outcome)
        : m_outcome(std::move(outcome))
    {
    }
    void didCompleteWithResponse(QFFlickrAPIRequest&, const fnd::Value& response) override
    {
        m_outcome->events.push_back("complete");
        m_outcome->response = response;
        ++m_outcome->endings;
    }
    void didFailWithError(QFFlickrAPIRequest&, const fnd::Error& error) override
    {
        // Reads as "fail", the domain and the code, so an unexpected failure shows its cause when
        // a comparison of events prints.
        m_outcome->events.push_back("fail " + error.domain() + " " + std::to_string(error.code()));
        m_outcome->error = error;
        ++m_outcome->endings;
    }
    void imageUploadSentBytes(QFFlickrAPIRequest&, uint32_t sent, uint32_t total) override
    {
        // Leaves endings alone, because progress must not release a test that waits for the
        // outcome.
        m_outcome->events.push_back("sent " + std::to_string(sent) + "/" + std::to_string(total));
    }
    void didObtainOAuthRequestToken(QFFlickrAPIRequest&, const std::string& token, const std::string& secret) override
    {
        // Two strings for a request token, five for an access token, so the length alone tells
        // which callback came.
        m_outcome->token = { token, secret };
        ++m_outcome->endings;
    }
    void didObtainOAuthAccessToken(QFFlickrAPIRequest&, const std::string& token, const std::string& secret,
        const std::string& fullName, const std::string& userName, const std::string& nsid) override
    {
        m_outcome->token = { token, secret, fullName, userName, nsid };
        ++m_outcome->endings;
    }

private:
    // Shared with the fixture. Tests reset it by assigning a new Outcome to the pointed-to object;
    // replacing the fixture's pointer would leave the recorder writing to the old one.
    std::shared_ptr<Outcome> m_outcome;
};

// The upload files left in the temporary folder.
std::vector<std::string> leftUploads()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(fnd::AppHome::temporaryPath().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The prefix keeps unrelated temporary files out of the count. Another process
            // uploading into the same folder would still be counted.
            if (name.starts_with(std::string(QFFlickrAPIRequestErrorDomain) + ".upload.")) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// One peer serves the whole suite, while context, request and outcome are new for each test. Its
// log therefore spans tests, and each test looks only at the part after m_logStart.
class FlickrClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("flickr_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        const std::string origin = "http://127.0.0.1:" + std::to_string(s_peer->port());
        // Must come before the context is made, which takes its endpoints from these variables.
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            setenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        m_context = std::make_shared<QFFlickrAPIContext>(kKey, kSecret);
        m_request = std::make_shared<QFFlickrAPIRequest>(m_context);
        // The delegate is passed as a plain pointer. m_recorder is declared before m_request, so
        // it is destroyed after it and outlives the request's use of it.
        m_request->setDelegate(&m_recorder);
        m_logStart = log().size();
    }
    void TearDown() override
    {
        // One test calls TearDown itself to lose the endpoints, so this can run twice; unsetting a
        // missing variable does nothing.
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            unsetenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str());
    }
    static std::string log() { return fetch(s_peer->url("/log")); }
    // The peer's lines since the test began.
    std::vector<std::string> logged() const
    {
        std::vector<std::string> lines;
        std::string text = log().substr(m_logStart);
        for (size_t at = 0; at < text.size();) {
            // Relies on each log line ending in a newline, since the next start is taken from its
            // position.
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    bool waitForEnd()
    {
        return waitFor([&] { return m_outcome->endings > 0; });
    }

    static HttpPeer* s_peer;
    ProxyEnvironment m_environment;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
    FlickrRecorder m_recorder { m_outcome };
    std::shared_ptr<QFFlickrAPIContext> m_context;
    std::shared_ptr<QFFlickrAPIRequest> m_request;
    size_t m_logStart = 0;
};

HttpPeer* FlickrClient::s_peer = nullptr;

TEST_F(FlickrClient, SignedGETAndFormPOSTCallsAreAnsweredWithTheirRsp)
{
    m_context->setAuthToken("token-ok");
    // The second round reuses the same request object, so a finished call must leave it ready for
    // another.
    for (const bool post : { false, true }) {
        SCOPED_TRACE(post ? "POST" : "GET");
        // Just the count is reset; events keeps the first round's entry, which is why back() is
        // read below.
        m_outcome->endings = 0;
        const QFFlickrArguments arguments { { "title", "Sails & sea = 1 + ü" } };
        ASSERT_TRUE(post ? m_request->callAPIMethodWithPOST("test.echo", arguments)
                         : m_request->callAPIMethodWithGET("test.echo", arguments));
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(m_outcome->events.back(), "complete");
        // The peer echoes the arguments as an array of name and value entries. A title holding &,
        // =, + and ü comes back unchanged only if the escaping was right.
        const fnd::Value& args = m_outcome->response->get("arg");
        ASSERT_TRUE(args.isArray());
        bool found = false;
        for (const fnd::Value& arg : args.asArray())
            found = found
                || (arg.get("name").asString() == "title" && arg.get("value").asString() == "Sails & sea = 1 + ü");
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(logged(),
        (std::vector<std::string> { "test.echo sig=ok auth_token=token-ok title=Sails & sea = 1 + ü",
            "test.echo sig=ok auth_token=token-ok title=Sails & sea = 1 + ü" }));
}

// Walks the OAuth sequence in its required order: request token, exchange for an access token,
// then signed calls. The HMAC key includes the token secret, so each secret has to be set on the
// context before the next step is signed.
TEST_F(FlickrClient, OAuthTokensAndOAuthSignedCallsPassOAuthlib)
{
    ASSERT_TRUE(m_request->fetchOAuthRequestTokenWithCallbackURL("app://flickr"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_outcome->token, (std::vector<std::string> { "RT", "RTS" }));
    m_outcome->endings = 0;
    m_context->setOAuthTokenSecret("RTS");
    ASSERT_TRUE(m_request->fetchOAuthAccessTokenWithRequestToken("RT", "V"));
    ASSERT_TRUE(waitForEnd());
    // The values arrive still escaped, as "Test%20User" and "1%40N0" show; a caller that displays
    // them has to decode them.
    EXPECT_EQ(m_outcome->token, (std::vector<std::string> { "AT", "ATS", "Test%20User", "tester", "1%40N0" }));
    m_context->setOAuthToken("AT");
    m_context->setOAuthTokenSecret("ATS");
    for (const bool post : { false, true }) {
        m_outcome->endings = 0;
        // Covers characters that the plain and OAuth escaping treat differently, such as ! and *.
        // A mismatch between the signed and sent forms would break sig=ok.
        const QFFlickrArguments arguments { { "title", "a~b c&d=é!*" } };
        ASSERT_TRUE(post ? m_request->callAPIMethodWithPOST("test.echo", arguments)
                         : m_request->callAPIMethodWithGET("test.echo", arguments));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(m_outcome->events.back(), "complete");
    }
    EXPECT_EQ(logged(),
        (std::vector<std::string> { "oauth.request_token sig=ok", "oauth.access_token sig=ok",
            "test.echo sig=ok title=a~b c&d=é!*", "test.echo sig=ok title=a~b c&d=é!*" }));
}

TEST_F(FlickrClient, AnOAuthReplyWithoutItsFieldsFailsWithTheReplysText)
{
    m_context->setOAuthTokenSecret("RTS");
    ASSERT_TRUE(m_request->fetchOAuthAccessTokenWithRequestToken("RT", "wrong"));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(m_outcome->error);
    EXPECT_EQ(m_outcome->error->code(), QFFlickrAPIRequestOAuthError);
    // The reply is a well-formed pair but lacks the token fields, so its whole text is handed on
    // under this key.
    EXPECT_EQ(m_outcome->error->userInfo().get(QFFlickrOAuthErrorKey).asString(), "oauth_problem=token_rejected");
}

TEST_F(FlickrClient, EveryFaultyReplyEndsTheCallInOneFailure)
{
    // Time-outs then depend on the advances below and not on real waiting.
    fnd::Clock::setVirtual(0);
    // Service failures carry the number from the reply as their code, such as 98, while unusable
    // replies and transport faults use the request's own domain. An empty reason also stands for
    // an error without one.
    struct Row {
        const char* method;
        QFFlickrArguments arguments;
        std::string domain;
        long code;
        std::string reason;
    } rows[] = {
        { "test.fail", { { "code", "98" }, { "msg", "Invalid auth token" } }, QFFlickrServiceErrorDomain, 98,
            "Invalid auth token" },
        { "test.fail", { { "code", "105" } }, QFFlickrServiceErrorDomain, 105, "" },
        { "test.nocode", {}, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestFaultyReplyError, "" },
        { "test.garbage", {}, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestFaultyReplyError, "" },
        { "test.clash", {}, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestFaultyReplyError, "" },
        { "test.huge", { { "bytes", "3000000" } }, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestFaultyReplyError,
            "" },
        { "test.huge", { { "bytes", "3000000" }, { "length", "0" } }, QFFlickrAPIRequestErrorDomain,
            QFFlickrAPIRequestFaultyReplyError, "" },
        { "test.drop", {}, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestConnectionError,
            "Network connection error" },
        { "test.stall", {}, QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestTimeoutError, "Request timeout" },
    };
    m_context->setAuthToken("token-ok");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + (row.arguments.empty() ? "" : row.arguments.begin()->second));
        *m_outcome = Outcome();
        ASSERT_TRUE(m_request->callAPIMethodWithGET(row.method, row.arguments));
        if (std::string(row.method) == "test.stall") {
            // The inactivity watch starts with the reply's first bytes, which come in real time: the clock moves
            // a second at a time until the time-out, which comes eleven seconds after them at the latest.
            for (int second = 0; second < 60 && m_outcome->endings == 0; ++second) {
                fnd::Clock::advance(1);
                // The short real wait lets the peer's bytes arrive between two steps of the
                // virtual clock.
                waitFor([&] { return m_outcome->endings > 0; }, 0.05);
            }
        }
        ASSERT_TRUE(waitForEnd());
        // Anything queued behind the end comes by a second call's end.
        auto fence = std::make_shared<QFFlickrAPIRequest>(m_context);
        // It reports to the same recorder, so a late second callback from the failed call would
        // show up as an extra event.
        fence->setDelegate(&m_recorder);
        m_outcome->endings = 0;
        ASSERT_TRUE(fence->callAPIMethodWithGET("test.echo"));
        ASSERT_TRUE(waitForEnd());
        // One failure and the fence's completion. The error read below is still the first call's,
        // because a completion does not clear it.
        ASSERT_EQ(m_outcome->events.size(), 2u);
        ASSERT_TRUE(m_outcome->error);
        EXPECT_EQ(m_outcome->error->domain(), row.domain);
        EXPECT_EQ(m_outcome->error->code(), row.code);
        // find gives a null pointer when the key is absent, and that is compared as an empty
        // reason.
        const fnd::Value* reason = m_outcome->error->userInfo().find(NSLocalizedFailureReasonErrorKey);
        EXPECT_EQ(reason ? reason->asString() : std::string(), row.reason);
        EXPECT_FALSE(m_request->isRunning());
    }
    fnd::Clock::setReal();
}

TEST_F(FlickrClient, AnUploadSendsTheSignedFieldsAndThePhotoUnderACleanFileNameAndLeavesNoFile)
{
    m_context->setAuthToken("token-ok");
    std::string photo(300000, '\0');
    // As 7 and 256 share no factor, each run of 256 bytes holds every byte value, including zero,
    // CR and LF. Treating the photo as text anywhere would change it.
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 7 % 256);
    // Quotes and line breaks are dropped because they could end the file name or start a new
    // header. When nothing is left, as with a quote and CR LF alone, a UUID takes its place.
    struct Row {
        std::string suggested;
        std::string sent; // as the peer read it; "uuid" for a fresh UUID
    } rows[] = {
        { "Harbour \"at\" dawn\r\nX-Forged: 1", "'Harbour at dawnX-Forged: 1'" },
        { "plain.jpg", "'plain.jpg'" },
        { "", "uuid" },
        { "\"\r\n", "uuid" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.suggested);
        *m_outcome = Outcome();
        // Counts the lines of earlier rows, so that this upload's line is the one at that index.
        const size_t before = logged().size();
        ASSERT_TRUE(m_request->uploadImageStream(fnd::InputStream::withData(fnd::Data(photo.begin(), photo.end())),
            row.suggested, "image/jpeg", { { "title", "Sea & sky" }, { "is_public", "1" } }));
        // Checked before waiting: the body file already exists when the call returns.
        EXPECT_EQ(leftUploads().size(), 1u);
        struct stat info { };
        ASSERT_EQ(stat(m_request->uploadTempFilename().c_str(), &info), 0);
        // Masking with 0777 drops the file type bits. The body holds the photo and the token, so
        // only the owner may read it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(m_outcome->events.back(), "complete");
        EXPECT_EQ(textContent(m_outcome->response->get("photoid")), "4321");
        EXPECT_TRUE(leftUploads().empty());
        EXPECT_TRUE(m_request->uploadTempFilename().empty());
        const std::string line = logged().at(before);
        EXPECT_TRUE(line.starts_with("upload sig=ok filename=")) << line;
        if (row.sent == "uuid") {
            // "upload sig=ok filename=" is 23 characters long, so the opening quote is at 23, the
            // 36 characters of the UUID at 24 to 59, and the closing quote at 60.
            EXPECT_EQ(line.substr(23, 38).size(), 38u);
            EXPECT_EQ(line[23], '\'');
            EXPECT_EQ(line[60], '\'');
        } else {
            EXPECT_EQ(line.substr(23, row.sent.size()), row.sent) << line;
        }
        EXPECT_NE(line.find(" photo=300000 type=image/jpeg "), std::string::npos) << line;
        EXPECT_NE(line.find("auth_token=token-ok is_public=1 title=Sea & sky"), std::string::npos) << line;
        // Compares the bytes the peer received, which the logged size alone would not prove.
        EXPECT_EQ(fetch(s_peer->url("/photo")), photo);
    }
}

TEST_F(FlickrClient, RefusedCallsSayNothing)
{
    auto stream = fnd::InputStream::withData({ 1, 2, 3 });
    // No token for a key-and-secret upload.
    EXPECT_FALSE(m_request->uploadImageStream(stream, "a", "image/jpeg"));
    m_context->setAuthToken("token-ok");
    // A picture that cannot be read.
    EXPECT_FALSE(
        m_request->uploadImageStream(fnd::InputStream::withFileAtPath("/nonexistent/picture.jpg"), "a", "image/jpeg"));
    EXPECT_TRUE(leftUploads().empty());
    // Still running.
    ASSERT_TRUE(m_request->callAPIMethodWithGET("test.echo"));
    // While one call runs, each way of starting another returns false and must not disturb the
    // running one.
    EXPECT_FALSE(m_request->callAPIMethodWithGET("test.echo"));
    EXPECT_FALSE(m_request->callAPIMethodWithPOST("test.echo"));
    EXPECT_FALSE(m_request->uploadImageStream(stream, "a", "image/jpeg"));
    EXPECT_FALSE(m_request->fetchOAuthRequestTokenWithCallbackURL("app://flickr"));
    ASSERT_TRUE(waitForEnd());
    // Endpoints that are not configured.
    TearDown();
    auto unconfigured = std::make_shared<QFFlickrAPIRequest>(std::make_shared<QFFlickrAPIContext>(kKey, kSecret));
    // With a token set, the missing endpoint is the reason left for refusing the upload.
    unconfigured->context()->setAuthToken("token-ok");
    EXPECT_FALSE(unconfigured->callAPIMethodWithGET("test.echo"));
    EXPECT_FALSE(unconfigured->callAPIMethodWithPOST("test.echo"));
    EXPECT_FALSE(unconfigured->uploadImageStream(stream, "a", "image/jpeg"));
    EXPECT_FALSE(unconfigured->fetchOAuthRequestTokenWithCallbackURL("app://flickr"));
    // The one accepted call is the single ending; the refusals on m_request before and during it
    // reached no delegate method.
    EXPECT_EQ(m_outcome->endings, 1);
    EXPECT_TRUE(leftUploads().empty());
}

TEST_F(FlickrClient, ACancelOrTheRequestsEndRemovesTheUploadFileSilently)
{
    m_context->setAuthToken("token-ok");
    const fnd::Data photo(100000, 'p');
    ASSERT_TRUE(m_request->uploadImageStream(fnd::InputStream::withData(photo), "p", "image/jpeg"));
    EXPECT_EQ(leftUploads().size(), 1u);
    m_request->cancel();
    // Checked without waiting, so cancel has to delete the file before it returns.
    EXPECT_TRUE(leftUploads().empty());
    ASSERT_TRUE(m_request->uploadImageStream(fnd::InputStream::withData(photo), "p", "image/jpeg"));
    EXPECT_EQ(leftUploads().size(), 1u);
    // Drops the test's reference during an upload; the file must be gone as soon as this returns.
    m_request.reset();
    EXPECT_TRUE(leftUploads().empty());
    auto fence = std::make_shared<QFFlickrAPIRequest>(m_context);
    fence->setDelegate(&m_recorder);
    ASSERT_TRUE(fence->callAPIMethodWithGET("test.echo"));
    ASSERT_TRUE(waitForEnd());
    // Nothing from the cancelled or the destroyed upload reached the recorder, neither a failure
    // nor progress, just the fence's completion.
    EXPECT_EQ(m_outcome->events, std::vector<std::string> { "complete" });
}

TEST_F(FlickrClient, ARequestLetGoInItsOwnFailureEndsThere)
{
    m_context->setAuthToken("token-ok");
    // Gives up the test's reference from inside the callback, so the request must not touch its
    // own members after the delegate returns unless it keeps itself alive.
    struct Releaser : QFFlickrAPIRequestDelegate {
        std::shared_ptr<QFFlickrAPIRequest>* owner = nullptr;
        int failures = 0;
        void didFailWithError(QFFlickrAPIRequest&, const fnd::Error&) override
        {
            ++failures;
            owner->reset();
        }
    } releaser;
    releaser.owner = &m_request;
    m_request->setDelegate(&releaser);
    ASSERT_TRUE(m_request->callAPIMethodWithGET("test.huge", { { "bytes", "3000000" }, { "length", "0" } }));
    // Waits on the pointer instead of endings, because the recorder is no longer the delegate and
    // counts nothing here.
    ASSERT_TRUE(waitFor([&] { return !m_request; }));
    EXPECT_EQ(releaser.failures, 1);
}

} // namespace
