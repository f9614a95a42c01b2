// Signed requests against an independent signer: each row goes over the wire to a loopback peer, which rebuilds
// the base string from what arrived and signs it with oauthlib's signature functions; and the signer's own rules
// that no peer can judge (the header's order, the once-only prepare, the pieces of a reply).
#include <gtest/gtest.h>

#include <map>

#include "foundation/Exception.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "peers/HttpPeer.h"
#include "share/oauth/OAAsynchronousDataFetcher.h"
#include "share/oauth/OABase64.h"
#include "share/oauth/OAHMAC_SHA1SignatureProvider.h"
#include "share/oauth/OAMutableURLRequest.h"
#include "share/oauth/OAPlaintextSignatureProvider.h"
#include "share/oauth/OARequestParameter.h"
#include "share/oauth/OAURLEncoding.h"

using namespace lumentra;

namespace {

// Checks OAuth 1.0 signing from the request down to its parts. The first test prepares a request,
// sends a copy through fetchVerdict and compares the peer's findings with the request's own base
// string and signature. The later tests need no peer: they look at the Authorization header, the
// single prepare, parameter reading and writing, token parsing, Base64 and HMAC-SHA1 directly.
// Throughout, the method and parameters have to be set before prepare, because the signature is
// fixed there.
constexpr const char* kNonce = "7A1C2E4F-0B3D-4E5F-8A9B-C0D1E2F3A4B5";
// Given in place of the generated values, so that nonce and time do not vary from run to run.
constexpr const char* kTimestamp = "1300000000";

fnd::URL urlOf(const std::string& text)
{
    auto url = fnd::URL::withString(text);
    // Throwing ends the test at a mistyped address instead of dereferencing an empty optional.
    if (!url) throw std::runtime_error("no URL: " + text);
    return *url;
}

// The peer's "name=value" lines.
std::map<std::string, std::string> fetchVerdict(OAMutableURLRequest request)
{
    std::map<std::string, std::string> verdict;
    bool done = false;
    // The request is a copy of the caller's prepared one, so the caller can still read its own
    // signature afterwards and compare it with what the peer reports.
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        std::move(request),
        [&](const OAServiceTicket& ticket, const fnd::Data&) {
            done = true;
            EXPECT_TRUE(ticket.didSucceed);
            for (const std::string& line : fnd::split(ticket.body().value_or(""), "\n")) {
                // The split is at the first equals sign, so a value may hold more of them:
                // "sent=abc=" gives "sent" and "abc=", which keeps Base64 padding intact. Lines
                // without one are skipped.
                const size_t equals = line.find('=');
                if (equals != std::string::npos) verdict[line.substr(0, equals)] = line.substr(equals + 1);
            }
        },
        [&](const OAServiceTicket&, const fnd::Error* error) {
            done = true;
            ADD_FAILURE() << "the peer did not answer: " << (error ? error->description() : "no error");
        });
    fetcher->start();
    EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return done; }, 60), fnd::RunLoopResult::Finished);
    return verdict;
}

// One request to sign and the switches for building it. rawBody is read only when contentType is
// set, and up to its terminating zero, so it can't carry zero bytes. The pointers are borrowed and
// have to outlive the row.
struct SignatureRow {
    const char* name;
    const char* method;
    const char* pathAndQuery;
    bool withToken;
    bool plaintext;
    std::vector<OARequestParameter> parameters; // written with OASetRequestParameters
    const char* contentType; // a body of its own (multipart)
    const char* rawBody;
    // Besides being added to the request, these decide the expected "client" verdict: "none" when
    // there are some, "same" when there are none.
    std::vector<std::pair<std::string, std::string>> extraOAuth;
    // Whole "name=value" texts sorted, where a name is the start of another (oauthlib sorts by name first).
    bool wholeTextOrder;
};

} // namespace

TEST(OAuthSignaturesAgainstOauthlib, BaseStringSignatureAndHeaderAgree)
{
    test::HttpPeer peer("oauth_provider.py");
    // The part's content, "a=b&c=d", looks like form pairs on purpose: if the body were signed by
    // mistake, they would turn up in the base string. The string has to outlive the rows, which
    // point into it.
    const std::string multipart = "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\n"
                                  "a=b&c=d\r\n--0xKhTmLbOuNdArY--\r\n";
    const std::vector<SignatureRow> rows = {
        { "no token", "POST", "/check/oauth/request_token", false, false, {}, nullptr, nullptr, {}, false },
        { "a token", "POST", "/check/oauth/access_token", true, false, {}, nullptr, nullptr, {}, false },
        { "GET with a query", "GET", "/check/1/account/verify_credentials.json?count=5&q=war%20and%20peace", true,
            false, {}, nullptr, nullptr, {}, false },
        { "form POST", "POST", "/check/1/statuses/update.json", true, false,
            { { "status", "A passage, read & shared: 100% true!" } }, nullptr, nullptr, {}, false },
        { "multipart POST, body not signed", "POST", "/check/api/2/upload.xml", true, false, {},
            "multipart/form-data; boundary=0xKhTmLbOuNdArY", multipart.c_str(), {}, false },
        { "extra OAuth parameters", "POST", "/check/oauth/access_token", true, false, {}, nullptr, nullptr,
            { { "oauth_verifier", "v 1/2" }, { "oauth_callback", "http://127.0.0.1/cb?x=1" } }, false },
        { "Cyrillic and plus values", "POST", "/check/1/statuses/update.json", true, false,
            { { "status", "Война и мир: 1+1 = 2" }, { "lang", "ru+en" } }, nullptr, nullptr, {}, false },
        { "PLAINTEXT", "POST", "/check/oauth/request_token", true, true, {}, nullptr, nullptr, {}, false },
        { "names a and a-b, whole-text order", "POST", "/check/order", true, false, { { "a", "1" }, { "a-b", "2" } },
            nullptr, nullptr, {}, true },
    };
    for (const SignatureRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<OAToken> token;
        // The secret mixes an ampersand, a space, a plus, a percent sign, a slash and Cyrillic
        // letters, all of which need escaping before they go into the signing key.
        if (row.withToken) token = OAToken("370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb", "t&s +%/секрет");
        // Left null for the other rows, which makes the request use its default, HMAC-SHA1.
        std::shared_ptr<const OASignatureProviding> provider;
        if (row.plaintext) provider = std::make_shared<OAPlaintextSignatureProvider>();
        OAMutableURLRequest request(urlOf(peer.url(row.pathAndQuery)),
            OAConsumer { "xvz1evFS4wEEPTGEFPHBog", "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw=" }, token,
            std::nullopt, provider, kNonce, kTimestamp);
        // The method comes before the parameters, because OASetRequestParameters looks at it to
        // choose between the query and a form body.
        request.setHTTPMethod(row.method);
        if (!row.parameters.empty()) OASetRequestParameters(request, row.parameters);
        if (row.contentType) {
            request.setValue(row.contentType, "Content-Type");
            request.setHTTPBody(fnd::Data(row.rawBody, row.rawBody + strlen(row.rawBody)));
        }
        for (const auto& [name, value] : row.extraOAuth) request.setOAuthParameterName(name, value);
        // The peer needs both secrets to sign for itself, so they travel as a JSON array, the
        // consumer's first and the token's second, or an empty text without a token. They repeat
        // the values given to the request above; change one and the other has to follow.
        request.setValue(std::string(R"(["kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw=", ")")
                + (row.withToken ? "t&s +%/секрет" : "") + "\"]",
            "X-Check-Secrets");
        if (row.wholeTextOrder) request.setValue("whole", "X-Check-Order");
        // Prepared here and not left to the fetcher, because the fetcher works on a copy and the
        // comparisons below read the signature from this object.
        request.prepare();

        auto verdict = fetchVerdict(request);
        // A line missing from the reply reads as an empty text here, so it shows up as a mismatch
        // and not as a crash.
        EXPECT_EQ(verdict["base"], request.signatureBaseString());
        EXPECT_EQ(verdict["signature"], request.signature());
        EXPECT_EQ(verdict["sent"], request.signature());
        // oauthlib's own client writes the same header for the same inputs, unless it has no way to write a row's
        // extra parameters; sorting by name first, it signs the whole-text row differently.
        if (row.wholeTextOrder) {
            EXPECT_TRUE(verdict["client"].starts_with("differs")) << verdict["client"];
            // As whole texts "a-b=2" comes before "a=1", since '-' (0x2D) is below '=' (0x3D); by
            // name alone "a" would come first. The base string escapes the pairs, so their equals
            // signs appear as %3D.
            EXPECT_LT(request.signatureBaseString().find("a-b%3D2"), request.signatureBaseString().find("a%3D1"));
        } else {
            EXPECT_EQ(verdict["client"], row.extraOAuth.empty() ? "same" : "none");
        }
    }
}

TEST(OAuthSignedRequest, WithoutATokenSignsWithTheConsumerSecretAndALoneAmpersand)
{
    OAMutableURLRequest request(urlOf("https://api.example.org/oauth/request_token"), OAConsumer { "key", "s&cret" },
        std::nullopt, std::nullopt, std::make_shared<OAPlaintextSignatureProvider>(), "N", "1");
    request.setHTTPMethod("POST");
    request.prepare();
    // A PLAINTEXT signature is the escaped consumer secret, an ampersand and the escaped token
    // secret. With no token nothing follows the ampersand, but it still has to be there.
    EXPECT_EQ(request.signature(), "s%26cret&");
    EXPECT_EQ(request.signatureBaseString().find("oauth_token"), std::string::npos);
    // The header escapes the finished signature a second time: "s%26cret&" becomes
    // "s%2526cret%26", the percent sign turning into %25 and the closing ampersand into %26.
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"),
        R"(OAuth realm="", oauth_consumer_key="key", oauth_signature_method="PLAINTEXT", )"
        R"(oauth_signature="s%2526cret%26", oauth_timestamp="1", oauth_nonce="N", oauth_version="1.0")");
}

TEST(OAuthSignedRequest, HeaderListsItsItemsInTheSignersOrderWithExtrasSortedByName)
{
    OAMutableURLRequest request(urlOf("https://api.example.org/x"), OAConsumer { "c k", "s" }, OAToken("t/k", "ts"),
        "Photos & more", nullptr, "N", "2");
    // Added in reverse alphabetical order, so that the header below shows sorting and not the
    // order of the calls.
    request.setOAuthParameterName("oauth_verifier", "v");
    request.setOAuthParameterName("oauth_callback", "http://h/?a=1");
    request.prepare();
    const std::string header = request.valueForHTTPHeaderField("Authorization").value_or("");
    // Base64 can contain '+', '/' and '=', so the expected header needs the signature in its
    // escaped form.
    const std::string signature = OAURLEncodedString(request.signature());
    EXPECT_EQ(header,
        R"(OAuth realm="Photos%20%26%20more", oauth_consumer_key="c%20k", oauth_token="t%2Fk", )"
        R"(oauth_signature_method="HMAC-SHA1", oauth_signature=")"
            + signature
            + R"(", oauth_timestamp="2", oauth_nonce="N", oauth_version="1.0", )"
              R"(oauth_callback="http%3A%2F%2Fh%2F%3Fa%3D1", oauth_verifier="v")");
    // HMAC-SHA1 gives 20 bytes; Base64 writes them as seven groups of four characters, 28 with the
    // padding.
    EXPECT_EQ(request.signature().size(), 28u);
}

TEST(OAuthSignedRequest, IsPreparedOnceAndLaterChangesAreNotSigned)
{
    OAMutableURLRequest request(
        urlOf("https://api.example.org/x"), OAConsumer { "k", "s" }, OAToken("t", "ts"), std::nullopt, nullptr);
    request.setHTTPMethod("POST");
    OASetRequestParameters(request, { { "status", "first" } });
    request.prepare();
    const std::string signature = request.signature();
    const auto header = request.valueForHTTPHeaderField("Authorization");
    // This changes the form body after signing. The second prepare leaves signature and header
    // alone, so a request with other parameters has to be built anew.
    OASetRequestParameters(request, { { "status", "second" } });
    request.prepare();
    EXPECT_TRUE(request.didPrepare());
    EXPECT_EQ(request.signature(), signature);
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), header);
}

TEST(OAuthSignedRequest, NewRequestsTakeAFreshNonceTheTimeAndTheSignersDefaults)
{
    OAMutableURLRequest a(
        urlOf("https://api.example.org/x"), OAConsumer { "k", "s" }, std::nullopt, std::nullopt, nullptr);
    OAMutableURLRequest b(
        urlOf("https://api.example.org/x"), OAConsumer { "k", "s" }, std::nullopt, std::nullopt, nullptr);
    EXPECT_NE(a.nonce(), b.nonce());
    // The length of a UUID in text: 32 hex digits and 4 hyphens, as in kNonce.
    EXPECT_EQ(a.nonce().size(), 36u);
    EXPECT_FALSE(a.timestamp().empty());
    // Finds no character other than a digit. An empty text would pass this too, hence the check
    // before it.
    EXPECT_EQ(a.timestamp().find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(a.signatureProvider()->name(), "HMAC-SHA1");
    // The token is read without an optional: a request made without one answers with an empty key.
    EXPECT_EQ(a.token().key, "");
    EXPECT_EQ(a.realm(), "");
    EXPECT_EQ(a.timeoutInterval(), 10);
    EXPECT_EQ(a.cachePolicy(), fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // An empty value is refused just like an empty name, so callers have to leave out a parameter
    // they have no value for.
    EXPECT_THROW(a.setOAuthParameterName("oauth_verifier", ""), fnd::Exception);
    EXPECT_THROW(a.setOAuthParameterName("", "v"), fnd::Exception);
}

TEST(OAuthRequestParameters, ComeFromTheQueryOrTheFormBodyAndSkipPiecesWithoutEquals)
{
    struct Row {
        const char* method;
        const char* url;
        const char* body;
        // No value at all, for a request without a query or body to read, is distinct from an
        // empty list.
        std::optional<std::vector<OARequestParameter>> expected;
    };
    // GET and DELETE read the query and ignore the body, while POST reads the body and ignores the
    // query. A piece is split at its first equals sign, so "d=e=f" gives "d" and "e=f", and "c="
    // stays with an empty value. A plus is kept as a plus and not read as a space.
    const Row rows[] = {
        { "GET", "https://h/p?a=1&b=x%20y&c=&junk&d=e=f", "",
            { { { "a", "1" }, { "b", "x y" }, { "c", "" }, { "d", "e=f" } } } },
        { "DELETE", "https://h/p?a=1", "b=2", { { { "a", "1" } } } },
        { "GET", "https://h/p", "a=1", std::nullopt },
        { "POST", "https://h/p?a=1", "b=%D0%B6&+=1", { { { "b", "ж" }, { "+", "1" } } } },
        { "POST", "https://h/p", "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.url);
        fnd::URLRequest request(row.url);
        request.setHTTPMethod(row.method);
        request.setHTTPBody(fnd::Data(row.body, row.body + strlen(row.body)));
        EXPECT_EQ(OARequestParameters(request), row.expected);
    }
}

TEST(OAuthRequestParameters, AreWrittenIntoTheQueryOrAsAFormBody)
{
    fnd::URLRequest get("https://h/p?old=1");
    // The new parameters replace the whole query, so "old=1" is gone afterwards. A space is
    // written as %20, not as a plus.
    OASetRequestParameters(get, { { "q", "war & peace" }, { "n", "1" } });
    EXPECT_EQ(get.url(), "https://h/p?q=war%20%26%20peace&n=1");

    fnd::URLRequest post("https://h/p");
    post.setHTTPMethod("POST");
    OASetRequestParameters(post, { { "status", "Мир" } });
    EXPECT_EQ(std::string(post.httpBody().begin(), post.httpBody().end()), "status=%D0%9C%D0%B8%D1%80");
    // The length counts the escaped body: "status=" is 7 bytes, and the three Cyrillic letters are
    // 6 bytes in UTF-8, each written as 3 characters, so 7 + 18 = 25.
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Length"), "25");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(OAuthToken, IsReadFromAReplyBodyWithItsEscapesReplaced)
{
    struct Row {
        const char* body;
        const char* key;
        const char* secret;
        const char* sessionHandle;
    };
    // Unknown names and pieces without an equals sign are passed over. A body without the expected
    // names gives a token with empty fields and raises no error, so the caller has to look at the
    // key to tell whether a token came.
    const Row rows[] = {
        { "oauth_token=a%20b&oauth_token_secret=s&x=1", "a b", "s", "" },
        { "oauth_token=k&junk&oauth_token_secret=s&oauth_session_handle=h%2B", "k", "s", "h+" },
        { "garbage without pairs", "", "", "" },
        { "", "", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        OAToken token = OAToken::fromHTTPResponseBody(row.body);
        EXPECT_EQ(token.key, row.key);
        EXPECT_EQ(token.secret, row.secret);
        EXPECT_EQ(token.sessionHandle, row.sessionHandle);
    }
}

TEST(OAuthBase64, EncodesWithALineBreakAfterEvery72Characters)
{
    struct Row {
        std::string bytes;
        std::string expected;
    };
    // 54 bytes are 18 groups of three, or exactly 72 characters: one full line. With all bits set,
    // each character is '/'. The break follows the full line even when no more data comes, and a
    // 55th byte starts the next line as "/w==".
    const std::string fiftyFour(54, '\xff');
    const Row rows[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foobar", "Zm9vYmFy" },
        { fiftyFour, std::string(72, '/') + "\r\n" },
        { fiftyFour + "\xff", std::string(72, '/') + "\r\n" + "/w==" },
    };
    for (const Row& row : rows) {
        // The trace shows the size, since the longer rows are not printable text.
        SCOPED_TRACE(row.bytes.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(row.bytes.data());
        EXPECT_EQ(OABase64EncodedString(bytes, row.bytes.size()), row.expected);
        // The computed length has to include the line breaks, as callers can size a buffer by it:
        // 54 bytes need 74 characters and 55 need 78.
        EXPECT_EQ(OABase64EncodedLength(row.bytes.size()), row.expected.size());
    }
    // Too little room: nothing written, and the call says so.
    char buffer[8] = "-------";
    // "foobar" encodes to 8 characters, so this room is one short. On failure both the buffer and
    // the room keep their values.
    size_t room = 7;
    EXPECT_FALSE(OABase64Encode(reinterpret_cast<const uint8_t*>("foobar"), 6, buffer, &room));
    EXPECT_EQ(std::string(buffer), "-------");
    EXPECT_EQ(room, 7u);
}

TEST(OAuthHmacSha1, MatchesThePublishedVectors)
{
    // RFC 2202, cases 1, 2 and 6 (a key longer than the block).
    struct Row {
        std::string key;
        std::string message;
        const char* base64;
    };
    const Row rows[] = {
        { std::string(20, '\x0b'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA=" },
        { "Jefe", "what do ya want for nothing?", "7/zfauXrL6LSdBbV8YTfnCWafHk=" },
        { std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // The text comes first and the key second. Both are strings, so swapping them would
        // compile and merely give another signature.
        EXPECT_EQ(OAHMAC_SHA1SignatureProvider().signClearText(row.message, row.key), row.base64);
    }
}
