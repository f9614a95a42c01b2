// What the password-account services are sent, read back by a loopback stand-in of each (parse_qs, json.loads,
// the email package and djpeg on its side), and how their replies read.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRRequest.h"
#include "share/services/accounts/AccountForms.h"
#include "share/services/accounts/AccountReplies.h"
#include "support/TestSupport.h"
#include "util/json/trace/TRJSON.h"

using namespace lumentra;

namespace {

// The stand-in's one accepted password: a blank and every character that could end a user-info or a form value.
const std::string kPassword = "pa ss&w=rd/@:#+";

// What the tests check of a finished request, copied out so it can be read after the request is
// done. A status of 0 means no response came at all, as on a port where nobody listens; the
// Pinboard outcome test turns that 0 back into an empty optional.
struct Reply {
    bool success = false;
    int status = 0;
    std::optional<std::string> text;
    fnd::Dictionary headers;
};

Reply send(const std::string& address, std::optional<std::string> body, fnd::HTTPHeaderFields headers = {})
{
    Reply reply;
    bool done = false;
    auto url = fnd::URL::withString(address);
    // EXPECT with an explicit return, since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(url) << address;
    if (!url) return reply;
    // The callback writes to the locals reply and done by reference, so it has to run while this
    // function is still open; the wait below sees to that.
    auto request = SHRRequest::create(
        *url, std::move(body),
        [&](SHRRequest& finished) {
            done = true;
            reply.success = finished.success();
            // The response is null when the connection itself failed, hence the test before
            // reading its code.
            reply.status = finished.response() ? finished.response()->statusCode() : 0;
            reply.text = finished.getResult();
            reply.headers = finished.headers();
        },
        "POST", true, std::move(headers));
    EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return done; }, 60), fnd::RunLoopResult::Finished);
    return reply;
}

// Compares names in lower case because HTTP header names ignore case. The first match wins, and an
// absent header reads as "", the same as an empty one.
std::string header(const Reply& reply, const std::string& name)
{
    for (const auto& [key, value] : reply.headers)
        if (fnd::toLower(key) == fnd::toLower(name)) return value.asString();
    return "";
}

// The one value of a parse_qs list.
std::string only(const fnd::Value& list)
{
    // Insists on exactly one value, so a separator that was not escaped shows up: tags of
    // "x&private=0" sent raw beside private=1 would give private two values, and the comparison
    // would fail with "(2 values)" in its message.
    return list.isArray() && list.count() == 1 ? list.at(0).asString() : "(" + std::to_string(list.count()) + " values)";
}

// Reads the file byte for byte. A file that cannot be opened gives empty data rather than an
// error, so the caller has to check for that.
fnd::Data fixture(const std::string& name)
{
    std::ifstream in(std::string(LUMENTRA_TEST_SOURCE_DIR) + "/fixtures/" + name, std::ios::binary);
    return fnd::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

class AccountServices : public testing::Test {
protected:
    // The peer is static because gtest builds a new fixture object for each test, while this runs
    // once for the suite.
    static void SetUpTestSuite() { s_peer = new test::HttpPeer("accounts_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    // The port is known only once the peer runs, so the address is put together at each call and
    // not kept as a constant.
    static std::string origin() { return "http://127.0.0.1:" + std::to_string(s_peer->port()); }
    static fnd::Value seen(const std::string& path)
    {
        std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(
            fnd::URLRequest(s_peer->url("/seen?path=" + path)), nullptr, nullptr);
        TRJSON json;
        return body ? json.objectWithString(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()))
                          .value_or(fnd::Value())
                    : fnd::Value();
    }
    static test::HttpPeer* s_peer;
};

test::HttpPeer* AccountServices::s_peer = nullptr;

// Walks the service's whole chain: the login reply becomes a session, the session becomes signing
// headers, the headers earn a token, and the token goes into the share's body.
TEST_F(AccountServices, GoogleReaderLogsInThenSignsTheTokenAndTheShareWithItsCookiesAndAuth)
{
    // A null error marks the login that must pass; otherwise it is the code expected under "Error"
    // in the session.
    struct Row {
        const char* email;
        std::string password;
        const char* error;
    };
    const Row logins[] = {
        { "reader@example.org", kPassword, nullptr },
        { "reader@example.org", "wrong", "BadAuthentication" },
        { "captcha@example.org", kPassword, "CaptchaRequired" },
    };
    for (const Row& row : logins) {
        SCOPED_TRACE(row.email + std::string(" / ") + row.password);
        Reply login = send(origin() + "/accounts/ClientLogin", SHRGoogleReaderLoginBody("Lumentra", row.email, row.password));
        const SHRGoogleReaderSession session = SHRGoogleReaderSessionFromReply(login.text.value_or(""));
        const fnd::Value form = seen("/accounts/ClientLogin").get("form");
        EXPECT_EQ(only(form.get("Email")), row.email);
        EXPECT_EQ(only(form.get("Passwd")), row.password);
        EXPECT_EQ(only(form.get("source")), "ShareCore-Lumentra-0.2.1");
        EXPECT_EQ(only(form.get("accountType")), "GOOGLE");
        EXPECT_EQ(login.success, row.error == nullptr);
        // A refused login has nothing to sign with, so its row ends here and only the accepted one
        // goes on to the token and the share.
        if (row.error) {
            EXPECT_EQ(session.at("Error"), row.error);
            continue;
        }
        // ASSERT, because everything after this is signed with the Auth value.
        ASSERT_TRUE(session.count("Auth"));
        const fnd::HTTPHeaderFields signing = SHRGoogleReaderSignedHeaders(session);
        Reply token = send(origin() + "/reader/api/0/token?ck=1700000000", std::nullopt, signing);
        ASSERT_TRUE(token.success);
        // The signing headers are made from the session alone, so this value can only have come
        // through the login's reply.
        EXPECT_EQ(seen("/reader/api/0/token").get("headers").get("Authorization").asString(), "GoogleLogin auth=auth-3");
        // Each value holds characters a form would misread. Left raw, the address would end at
        // "b=1" with "c" as a field of its own, and the "+" in the note would be read as a blank.
        SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/a?b=1&c=2#d"), "Title & \"more\"");
        item.text = "A note + more";
        Reply share = send(origin() + "/reader/api/0/item/edit",
            SHRGoogleReaderShareBody(*token.text, item, "Lumentra", "https://lumentra.org/reader/#lumentra", true), signing);
        EXPECT_TRUE(share.success);
        const fnd::Value shared = seen("/reader/api/0/item/edit").get("form");
        EXPECT_EQ(only(shared.get("url")), "https://example.org/a?b=1&c=2#d");
        EXPECT_EQ(only(shared.get("title")), "Title & \"more\"");
        EXPECT_EQ(only(shared.get("snippet")), "A note + more");
        EXPECT_EQ(only(shared.get("share")), "true");
        // The same call without the signing headers must fail, which shows that they are what
        // earned the token above.
        Reply unsigned_ = send(origin() + "/reader/api/0/token?ck=1", std::nullopt);
        EXPECT_FALSE(unsigned_.success);
    }
}

TEST_F(AccountServices, PinboardSendsTheWholeLoginAsBasicAuthorizationAndItsReplyDecides)
{
    struct Row {
        const char* user;
        std::string password;
        int status;
    };
    const Row rows[] = {
        // A colon cannot stand in a Basic user name, so the name tries the other characters.
        { "us@er#1/x y", kPassword, 200 },
        { "plain", "a/b@c:d#e", 401 },
        { "plain", kPassword, 200 },
    };
    // The login is compared for the 401 row too, so that refusal is known to be for a password
    // that arrived whole. Unescaped, "a/b@c:d#e" would end the address's host part at its first
    // slash.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user + std::string(" / ") + row.password);
        Reply login = send(SHRPinboardAddress(origin(), row.user, row.password, "/v1/posts/get"), std::nullopt);
        EXPECT_EQ(login.status, row.status);
        const fnd::Value basic = seen("/v1/posts/get").get("basic");
        EXPECT_EQ(basic.at(0).asString(), row.user);
        EXPECT_EQ(basic.at(1).asString(), row.password);
    }
    SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/x?y=1&z=2"), "A & B");
    // If "&" slipped through, the query would hold shared=yes beside the expected shared=no, and
    // only() would report two values.
    item.tags = "one two&shared=yes";
    item.text = "note #1";
    Reply add = send(SHRPinboardAddress(origin(), "plain", kPassword, SHRPinboardAddPathAndQuery(item, false)), std::nullopt);
    EXPECT_TRUE(add.success);
    EXPECT_NE(add.text.value_or("").find("\"done\""), std::string::npos);
    const fnd::Value query = seen("/v1/posts/add").get("query");
    EXPECT_EQ(only(query.get("url")), "https://example.org/x?y=1&z=2");
    EXPECT_EQ(only(query.get("description")), "A & B");
    EXPECT_EQ(only(query.get("tags")), "one two&shared=yes");
    EXPECT_EQ(only(query.get("extended")), "note #1");
    EXPECT_EQ(only(query.get("shared")), "no");
}

// The item is JSON inside a form field, so each value has to survive two encodings, first the JSON
// one and then the form's.
TEST_F(AccountServices, ReadItLaterSendsItsItemAsJsonThatReadsBackWholeAndTagsOnlyWhenThereAreSome)
{
    struct Row {
        std::optional<std::string> title;
        std::optional<std::string> tags;
    };
    // The quotes and the backslash test the JSON layer, the "&" the form layer. Missing tags and
    // empty tags are separate rows because both must leave update_tags out.
    const Row rows[] = {
        { "He said \"hi\" \\ & left", "a, b&c" },
        { "Plain", std::nullopt },
        { std::nullopt, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.value_or("(no title)"));
        // The "%22" has to arrive as those three characters. If its percent sign were not escaped
        // again, form decoding would turn it into a quote and end the JSON string early.
        SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/p?q=1&r=%22"), row.title);
        item.tags = row.tags;
        Reply sent = send(origin() + "/v2/send", SHRReadItLaterSendBody("key", "reader", kPassword, item));
        EXPECT_TRUE(sent.success);
        const fnd::Value record = seen("/v2/send");
        EXPECT_EQ(only(record.get("form").get("password")), kPassword);
        const fnd::Value added = record.get("json").get("new").get("0");
        EXPECT_EQ(added.get("url").asString(), "https://example.org/p?q=1&r=%22");
        // A missing title is expected to read as "", so this check does not tell an absent title
        // from an empty one.
        EXPECT_EQ(added.get("title").asString(), row.title.value_or(""));
        const bool tagged = row.tags && !row.tags->empty();
        EXPECT_EQ(record.get("json").contains("update_tags"), tagged);
        if (tagged) {
            EXPECT_EQ(record.get("json").get("update_tags").get("0").get("tags").asString(), *row.tags);
        }
    }
    // Here the reason for the refusal is read from a reply header and not from the body.
    Reply refused = send(origin() + "/v2/auth", SHRReadItLaterAuthBody("key", "reader", "wrong"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(header(refused, "X-Error"), "Invalid username or password");
}

TEST_F(AccountServices, TumblrKeepsTagsAndSlugInsideTheirValuesAndSendsAPictureAsItsMultipartParts)
{
    SHRItem text = SHRItem::withText("Body & more");
    text.title = "T";
    // Tags and slug both try to smuggle in a second field; the custom value "1" for private must
    // stay the only one.
    text.tags = "x&private=0";
    text.setCustomValue(fnd::Value("my&slug=1"), "slug");
    text.setCustomValue(fnd::Value("1"), "private");
    Reply post = send(origin() + "/api/write", SHRTumblrFormBody("me@example.org", kPassword, "Lumentra", text));
    EXPECT_EQ(post.status, 201);
    const fnd::Value form = seen("/api/write").get("form");
    EXPECT_EQ(only(form.get("tags")), "x&private=0");
    EXPECT_EQ(only(form.get("slug")), "my&slug=1");
    EXPECT_EQ(only(form.get("private")), "1");
    EXPECT_EQ(only(form.get("type")), "regular");
    EXPECT_EQ(only(form.get("body")), "Body & more");
    EXPECT_EQ(only(form.get("send-to-twitter")), "no");
    EXPECT_EQ(only(form.get("generator")), "Lumentra");

    // With neither a title nor a generator given, the form must show no such fields.
    SHRItem link = SHRItem::withURL(*fnd::URL::withString("https://example.org/l"), std::nullopt);
    send(origin() + "/api/write", SHRTumblrFormBody("me@example.org", kPassword, std::nullopt, link));
    const fnd::Value linkForm = seen("/api/write").get("form");
    EXPECT_EQ(only(linkForm.get("url")), "https://example.org/l");
    EXPECT_FALSE(linkForm.contains("name"));
    EXPECT_FALSE(linkForm.contains("generator"));

    SHRItem picture = SHRItem::withText("unused");
    picture.tags = "cat";
    picture.setCustomValue(fnd::Value("A caption"), "caption");
    picture.setCustomValue(fnd::Value("1"), "twitter");
    const fnd::Data jpeg = fixture("picture-8x6.jpg");
    // An unreadable fixture gives empty data, and the size checks below would then mean nothing.
    ASSERT_FALSE(jpeg.empty());
    const fnd::Data body = SHRTumblrPhotoBody("me@example.org", kPassword, "Lumentra", picture, jpeg);
    // The body is copied by its range and not as a C string, since a JPEG may hold zero bytes. The
    // content type has to go with it, because a multipart body can be split only by the boundary
    // named there.
    Reply photo = send(origin() + "/api/write", std::string(body.begin(), body.end()),
        { { "Content-Type", SHRTumblrPhotoContentType() } });
    EXPECT_EQ(photo.status, 201);
    const fnd::Value parts = seen("/api/write").get("parts");
    std::vector<std::string> names;
    for (const fnd::Value& part : parts.asArray()) names.push_back(part.get("name").asString());
    // The order matters to the checks below, which pick parts by position: 1 is the password, 7
    // twitter and 8 the picture.
    EXPECT_EQ(names, (std::vector<std::string> { "email", "password", "type", "generator", "tags", "caption", "private",
                         "twitter", "data" }));
    EXPECT_EQ(parts.at(1).get("value").asString(), kPassword);
    EXPECT_EQ(parts.at(7).get("value").asString(), "auto");
    const fnd::Value& data = parts.at(8);
    EXPECT_EQ(data.get("filename").asString(), "upload.jpg");
    EXPECT_EQ(data.get("headers").at(1).asString(), "Content-Transfer-Encoding");
    EXPECT_EQ(data.get("length").asInt(), int64_t(jpeg.size()));
    EXPECT_EQ(data.get("size").at(0).asInt(), 8);
    EXPECT_EQ(data.get("size").at(1).asInt(), 6);
}

// Runs real replies through the two outcome functions, which judge differently: a login by its
// status alone, an add by its status and its text.
TEST_F(AccountServices, PinboardPassesALoginOnlyWithSomeReplyAndAnAddOnlyWithTextThatSaysDone)
{
    struct Row {
        std::string address;
        bool add;
        SHRAccountOutcome outcome;
    };
    SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/x"), "X");
    // Nothing listens on this port, so the request ends without any response.
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
    auto withURL = [&](const char* url) {
        SHRItem other = item;
        other.URL = fnd::URL::withString(url);
        return SHRPinboardAddPathAndQuery(other, true);
    };
    const Row rows[] = {
        { SHRPinboardAddress(origin(), "u", kPassword, "/v1/posts/get"), false, SHRAccountOutcome::Success },
        { SHRPinboardAddress(origin(), "u", "wrong", "/v1/posts/get"), false, SHRAccountOutcome::Relogin },
        { SHRPinboardAddress(refused, "u", kPassword, "/v1/posts/get"), false, SHRAccountOutcome::Failure },
        { SHRPinboardAddress(origin(), "u", kPassword, withURL("https://example.org/ok")), true, SHRAccountOutcome::Success },
        { SHRPinboardAddress(origin(), "u", kPassword, withURL("https://example.org/refuse")), true, SHRAccountOutcome::Failure },
        { SHRPinboardAddress(origin(), "u", kPassword, withURL("https://example.org/binary")), true, SHRAccountOutcome::Failure },
        { SHRPinboardAddress(origin(), "u", "wrong", withURL("https://example.org/ok")), true, SHRAccountOutcome::Relogin },
        { SHRPinboardAddress(refused, "u", kPassword, withURL("https://example.org/ok")), true, SHRAccountOutcome::Failure },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        Reply reply = send(row.address, std::nullopt);
        // Turns the 0 of a missing response into nullopt, the form in which the outcome functions
        // expect it.
        const std::optional<int> status = reply.status ? std::optional<int>(reply.status) : std::nullopt;
        EXPECT_EQ(row.add ? SHRPinboardSendOutcome(status, reply.text) : SHRPinboardLoginOutcome(status), row.outcome);
    }
}

TEST(GoogleReaderLoginError, ShowsIncorrectLoginForBadAuthenticationAndAnyOtherCodeAsItStands)
{
    struct Row {
        const char* reply;
        const char* message;
    };
    // The last two rows differ in kind, an Error line with no code and a reply with no Error line,
    // yet both must fall back to the general message.
    const Row rows[] = {
        { "Error=BadAuthentication\n", "Incorrect username and password" },
        { "Error=CaptchaRequired\nCaptchaToken=t\n", "CaptchaRequired" },
        { "Error=\n", "There was an error logging into Google Reader" },
        { "<html>Bad gateway</html>", "There was an error logging into Google Reader" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(SHRGoogleReaderLoginErrorMessage(SHRGoogleReaderSessionFromReply(row.reply)), row.message);
    }
}
