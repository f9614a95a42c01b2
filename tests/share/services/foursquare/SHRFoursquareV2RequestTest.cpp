// The check-in service's requests against a loopback stand-in (parse_qs reads what arrived), its replies read into
// venues and errors, and its venues read from dictionaries.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"
#include "share/core/ShareText.h"
#include "share/services/foursquare/SHRFoursquareV2Authorization.h"
#include "share/services/foursquare/SHRFoursquareV2Error.h"
#include "share/services/foursquare/SHRFoursquareV2Request.h"
#include "util/json/trace/TRJSON.h"

using namespace lumentra;

namespace {

// The API's origin for the life of the object (none with an empty text).
class ApiOrigin {
public:
    // The last argument of setenv makes it replace a value already there, so the object's origin
    // holds whatever the environment had before.
    explicit ApiOrigin(const std::string& origin) { setenv(kName, origin.c_str(), 1); }
    // The variable is removed, not put back to an earlier value, so two of these objects must not
    // overlap: the first to go would take the other's origin with it.
    ~ApiOrigin() { unsetenv(kName); }

private:
    static constexpr const char* kName = "LUMENTRA_FOURSQUARE_API_ADDRESS";
};

// Text that does not parse gives a default value instead of a failure, so a slip in a test's
// dictionary shows up as empty fields in the comparison, not as a parse error here.
fnd::Value json(const std::string& text)
{
    TRJSON parser;
    return parser.objectWithString(std::string_view(text)).value_or(fnd::Value());
}

// What one request's callback reported. The counter tells a callback that reported failure from
// one that has not run yet, since both leave success false.
struct Outcome {
    int callbacks = 0;
    bool success = false;
    fnd::Value response;
    std::optional<fnd::Error> error;
};

// Runs the request to its end and reads what the service saw from its reply.
Outcome finish(const std::shared_ptr<SHRFoursquareV2Request>& started, Outcome& outcome)
{
    // An EXPECT and a plain return, because gtest's ASSERT macros need a function returning void.
    // Leaving early spares the wait below, which could end by nothing but its limit when there is
    // no request.
    EXPECT_TRUE(started);
    if (!started) return outcome;
    EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return outcome.callbacks > 0; }, 60),
        fnd::RunLoopResult::Finished);
    // Whatever the loop still holds runs now, while the caller's outcome exists. The callback
    // writes to it by reference, and the callers keep it in a loop body that ends soon after.
    fnd::RunLoop::current().runPending();
    return outcome;
}

// The outcome is captured by reference and must outlive the request. The response and error are
// copied out within the callback, so the tests can read them after the request object is gone.
SHRFoursquareV2Request::Callback recordInto(Outcome& outcome)
{
    return [&outcome](SHRFoursquareV2Request& request) {
        ++outcome.callbacks;
        outcome.success = request.success();
        outcome.response = request.foursquareResponse();
        outcome.error = request.foursquareError();
    };
}

// parse_qs gives a list for each name, as a parameter may be repeated. One value comes back as its
// text; any other number of them comes back as the count in brackets, so a parameter sent twice
// reads "(2)" and fails a comparison with the wanted text.
std::string seenValue(const fnd::Value& response, const std::string& name)
{
    const fnd::Value values = response.get("seen").get("query").get(name);
    return values.isArray() && values.count() == 1 ? values.at(0).asString() : "(" + std::to_string(values.count()) + ")";
}

// Tells a missing parameter from one whose value is merely unexpected, which seenValue reports as
// a text in either case.
bool seenHas(const fnd::Value& response, const std::string& name)
{
    return response.get("seen").get("query").contains(name);
}

// In the request the five fields become latitude, longitude, llAcc 65.00, alt 0.00 and altAcc
// -1.00. The negative last one is sent as it is, not left out.
const sys::Location kKremlin { 55.7558, 37.6173, 65, 0, -1 };

} // namespace

// One peer serves the whole suite, while the origin is a member and so is set and cleared anew
// around each test.
class FoursquareRequests : public testing::Test {
protected:
    // gtest runs this before it constructs the first fixture object, which the initializer of
    // m_origin relies on: it reads the peer's port.
    static void SetUpTestSuite() { s_peer = new test::HttpPeer("foursquare_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    ApiOrigin m_origin { "http://127.0.0.1:" + std::to_string(s_peer->port()) };
    static test::HttpPeer* s_peer;
};

test::HttpPeer* FoursquareRequests::s_peer = nullptr;

TEST_F(FoursquareRequests, AVenueSearchSendsTheFixAndTheQueryAndReadsTheVenues)
{
    struct Row {
        std::optional<sys::Location> location;
        std::optional<std::string> query;
        const char* locationPart;
        std::vector<std::string> names;
    };
    // Coordinates carry five decimals and the other numbers two, so 55.7558 goes out as 55.75580
    // and 65 as 65.00. A missing location still sends all the fields, as zeros. The third row's
    // query has a two-byte letter, an ampersand and a plus, and matches no venue.
    const Row rows[] = {
        { kKremlin, std::nullopt, "&ll=55.75580,37.61730&llAcc=65.00&alt=0.00&altAcc=-1.00",
            { "Cafe Pushkin", "Red Square" } },
        { kKremlin, "cafe", "&ll=55.75580,37.61730&llAcc=65.00&alt=0.00&altAcc=-1.00", { "Cafe Pushkin" } },
        { sys::Location { -33.8568, 151.2153, 5, 12.5, 3 }, "caf\xC3\xA9 & bar+",
            "&ll=-33.85680,151.21530&llAcc=5.00&alt=12.50&altAcc=3.00", {} },
        { std::nullopt, std::nullopt, "&ll=0.00000,0.00000&llAcc=0.00&alt=0.00&altAcc=0.00",
            { "Cafe Pushkin", "Red Square" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locationPart + std::string(" ") + row.query.value_or("(no query)"));
        Outcome outcome;
        // The token holds a slash and a plus on purpose: a plus sent unescaped would be read by
        // parse_qs as a space, and the comparison of oauth_token below would fail.
        finish(SHRFoursquareV2Request::requestVenuesSearchLocation(
                   row.location, row.query, recordInto(outcome), "tok/en+1", true),
            outcome);
        ASSERT_TRUE(outcome.success);
        EXPECT_FALSE(outcome.error);
        const fnd::Value& seen = outcome.response.get("seen");
        EXPECT_EQ(seen.get("method").asString(), "GET");
        EXPECT_EQ(seen.get("path").asString(), "/v2/venues/search");
        EXPECT_EQ(seenValue(outcome.response, "oauth_token"), "tok/en+1");
        EXPECT_EQ(seenValue(outcome.response, "v"), "20110927");
        // Compared in the raw query, since parsing would lose the order of the fields and the
        // unescaped comma between the coordinates.
        EXPECT_NE(seen.get("raw").asString().find(row.locationPart), std::string::npos) << seen.get("raw").asString();
        // Without a query the parameter must be missing altogether, not present with an empty
        // value.
        EXPECT_EQ(seenHas(outcome.response, "query"), row.query.has_value());
        if (row.query) {
            EXPECT_EQ(seenValue(outcome.response, "query"), *row.query);
        }
        std::vector<std::string> names;
        for (const SHRFoursquareV2Venue& venue : SHRFoursquareV2Venue::venuesFromResponse(outcome.response))
            names.push_back(venue.name);
        EXPECT_EQ(names, row.names);
    }
}

TEST_F(FoursquareRequests, ACheckInPostsAnEmptyBodyWithTheVenueAndTheShoutOnlyWhenThereIsOne)
{
    struct Row {
        std::string message;
        bool shout;
    };
    const Row rows[] = {
        { "Tea at last & a \"bun\" +1 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true },
        { "", false },
    };
    // The id would fall apart if it were not escaped: the service would see venueId "v cafe" and a
    // second parameter x with the value 1. The check that x is absent below catches that.
    SHRFoursquareV2Venue venue { "v cafe&x=1", "Cafe Pushkin", "", std::nullopt };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        Outcome outcome;
        finish(SHRFoursquareV2Request::requestCheckinLocation(
                   kKremlin, venue, row.message, recordInto(outcome), "token", true),
            outcome);
        ASSERT_TRUE(outcome.success);
        const fnd::Value& seen = outcome.response.get("seen");
        EXPECT_EQ(seen.get("method").asString(), "POST");
        EXPECT_EQ(seen.get("path").asString(), "/v2/checkins/add");
        // The request is a POST, yet all its parameters travel in the URL, where seenValue finds
        // them.
        EXPECT_EQ(seen.get("bodyLength").asInt(), 0);
        EXPECT_EQ(seenValue(outcome.response, "venueId"), "v cafe&x=1");
        EXPECT_FALSE(seenHas(outcome.response, "x"));
        EXPECT_EQ(seenValue(outcome.response, "altAcc"), "-1.00");
        EXPECT_EQ(seenHas(outcome.response, "shout"), row.shout);
        if (row.shout) {
            EXPECT_EQ(seenValue(outcome.response, "shout"), row.message);
        }
    }
}

TEST_F(FoursquareRequests, AFailedReplyGivesTheMetasErrorOrCodeZeroWhenItIsNoJsonDictionary)
{
    struct Row {
        const char* token;
        long code;
        const char* descriptionKey;
        bool relogin;
        const char* errorType;
    };
    // The token is all that differs between the two requests, and the peer answers by it. The
    // first reply carries a code and an error type; the second gives code 0 and the general
    // description, and a null errorType here means that the error must hold no meta entry.
    const Row rows[] = {
        { "expired", 401, "Could not authenticate you. Please relogin.", true, "invalid_auth" },
        { "broken", 0, "There was an error while sharing", false, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        Outcome outcome;
        finish(SHRFoursquareV2Request::requestVenuesSearchLocation(
                   kKremlin, std::nullopt, recordInto(outcome), row.token, true),
            outcome);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), SHRFoursquareV2ErrorDomain);
        EXPECT_EQ(outcome.error->code(), row.code);
        EXPECT_EQ(outcome.error->localizedDescription(), SHRLocalizedText(row.descriptionKey));
        EXPECT_EQ(foursquareRelogin(*outcome.error), row.relogin);
        EXPECT_EQ(outcome.error->userInfo().contains(SHRFoursquareV2MetaKey), row.errorType != nullptr);
        if (row.errorType) {
            EXPECT_EQ(outcome.error->userInfo().get(SHRFoursquareV2ErrorTypeKey).asString(), row.errorType);
        }
    }
}

// Outside the fixture, since each round sets its own origin: an empty one, plain http to a host
// that is not the loopback, and a scheme that is not http. Each must leave apiBase empty and both
// requests unmade.
TEST(FoursquareWithoutAnOrigin, MakesNoRequest)
{
    for (const char* origin : { "", "http://foursquare.invalid", "ftp://127.0.0.1" }) {
        SCOPED_TRACE(origin);
        ApiOrigin configured(origin);
        EXPECT_FALSE(SHRFoursquareV2Request::apiBase());
        EXPECT_FALSE(SHRFoursquareV2Request::requestVenuesSearchLocation(kKremlin, std::nullopt, nullptr, "t", false));
        EXPECT_FALSE(SHRFoursquareV2Request::requestCheckinLocation(kKremlin, {}, "hi", nullptr, "t", false));
    }
}

TEST(FoursquareReplies, OnlyAJsonDictionaryIsKeptAndVenuesTakeThePrimaryCategorysIcon)
{
    struct Row {
        const char* reply;
        bool kept;
    };
    // Being valid JSON is not enough: the array and the bare string parse, but their top level is
    // no dictionary.
    const Row replies[] = {
        { R"({"meta":{"code":200}})", true },
        { "[1,2]", false },
        { "\"meta\"", false },
        { "<html>", false },
        { "", false },
    };
    for (const Row& row : replies) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(SHRFoursquareV2Request::parseReply(std::string(row.reply)).isDictionary(), row.kept);
    }
    // No reply at all differs from an empty one in the argument's type and must come out as null.
    EXPECT_TRUE(SHRFoursquareV2Request::parseReply(std::nullopt).isNull());

    struct VenueRow {
        const char* dictionary;
        SHRFoursquareV2Venue expected;
    };
    // Two categories of the first venue are marked primary and the earlier, "i2", wins. Without a
    // primary one there is no icon, even if a category has one. Fields of the wrong type read as
    // missing: the number 7 does not become the id "7".
    const VenueRow venues[] = {
        { R"({"id":"a","name":"A","location":{"address":"1 Road"},"categories":[{"icon":"i1"},{"icon":"i2","primary":true},{"icon":"i3","primary":true}]})",
            { "a", "A", "1 Road", "i2" } },
        { R"({"id":"b","name":"B","categories":[{"icon":"i1","primary":false}]})", { "b", "B", "", std::nullopt } },
        { R"({"id":7,"name":null,"location":"here","categories":{"icon":"x"}})", { "", "", "", std::nullopt } },
    };
    for (const VenueRow& row : venues) {
        SCOPED_TRACE(row.dictionary);
        const SHRFoursquareV2Venue venue = SHRFoursquareV2Venue::venueFromDictionary(json(row.dictionary));
        EXPECT_EQ(venue.venueId, row.expected.venueId);
        EXPECT_EQ(venue.name, row.expected.name);
        EXPECT_EQ(venue.address, row.expected.address);
        EXPECT_EQ(venue.icon, row.expected.icon);
    }
    // The two entries that are no dictionaries are dropped without ending the list, so four
    // entries give two venues and "b" moves up to index 1.
    const auto list = SHRFoursquareV2Venue::venuesFromResponse(json(R"({"venues":[{"id":"a"},3,"x",{"id":"b"}]})"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].venueId, "b");
}

TEST(FoursquareAuthorization, TheTokenComesFromTheCallbacksFragmentAndAnEmptyCallbackMatchesNothing)
{
    using Parameters = std::map<std::string, std::string>;
    struct Row {
        const char* load;
        const char* callback;
        std::optional<Parameters> expected;
    };
    // An empty map means that the callback was reached without parameters, and nullopt that the
    // address is not the callback. A token in the query does not count. In the third row
    // "access_token=a=b" is dropped for its second equals sign and "lone" for having none, while
    // "=e" is kept under an empty name. The empty callback needs its own rule, as each text begins
    // with an empty one.
    const Row rows[] = {
        { "https://app.invalid/done#access_token=T0k&x=1", "https://app.invalid/done", Parameters { { "access_token", "T0k" }, { "x", "1" } } },
        { "https://app.invalid/done?access_token=inquery", "https://app.invalid/done", Parameters {} },
        { "https://app.invalid/done#access_token=a=b&lone&=e", "https://app.invalid/done", Parameters { { "", "e" } } },
        { "https://foursquare.invalid/login", "https://app.invalid/done", std::nullopt },
        { "https://foursquare.invalid/login#access_token=T", "", std::nullopt },
        { "", "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.load) + " with " + row.callback);
        EXPECT_EQ(SHRFoursquareV2CallbackParameters(row.load, row.callback), row.expected);
    }
    {
        ApiOrigin none("");
        EXPECT_FALSE(SHRFoursquareV2AuthorizeURL("id", "https://app.invalid/done"));
    }
    // The block above has cleared the API's origin, so the web address alone is enough to build
    // the URL.
    setenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS", "https://foursquare.invalid", 1);
    // The redirect address is escaped as a whole, with its colon, slashes and question mark, so
    // its own "a=1" stays part of redirect_uri and does not become a parameter of the login page.
    EXPECT_EQ(SHRFoursquareV2AuthorizeURL("my id", "https://app.invalid/done?a=1"),
        "https://foursquare.invalid/oauth2/authenticate?client_id=my%20id&response_type=token"
        "&redirect_uri=https%3A%2F%2Fapp.invalid%2Fdone%3Fa%3D1");
    unsetenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS");
}
