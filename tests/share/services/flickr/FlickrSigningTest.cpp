/*
 * Checks the signing, address building and string helpers without a network. A context is built
 * from a key and a secret, sometimes given a token or endpoint through its setters, and the
 * strings it returns are compared with literals whose signature part is recomputed with
 * md5HexString. The endpoint addresses come from environment variables, so these must be set
 * before the context is built. The helper tests call free functions with fixed inputs and share no
 * state.
 */
#include "share/services/flickr/QFFlickrAPIContext.h"
#include "share/services/flickr/QFFlickrHelpers.h"

#include <gtest/gtest.h>

using namespace lumentra;

namespace {

TEST(FlickrSigning, TheKeyAndSecretSignatureIsTheMD5OfTheSecretAndTheSortedPairs)
{
    QFFlickrAPIContext context("KEY", "SECRET");
    context.setAuthToken("TOKEN");
    QFFlickrComponents components
        = context.signedArgumentComponentsFromArguments({ { "method", "flickr.auth.checkToken" } }, true);
    // Asserted before the indexing below, which would read past the end of a shorter list.
    ASSERT_EQ(components.size(), 4u);
    EXPECT_EQ(components[0], (std::pair<std::string, std::string>("api_key", "KEY")));
    EXPECT_EQ(components[1], (std::pair<std::string, std::string>("auth_token", "TOKEN")));
    EXPECT_EQ(components[2], (std::pair<std::string, std::string>("method", "flickr.auth.checkToken")));
    EXPECT_EQ(components[3].first, "api_sig");
    // Secret first, then each name and value joined without separators, in name order. api_sig is
    // not part of the signed text and is appended last, although it would sort before auth_token.
    EXPECT_EQ(components[3].second, md5HexString("SECRETapi_keyKEYauth_tokenTOKENmethodflickr.auth.checkToken"));
}

TEST(FlickrSigning, ValuesAreEscapedInTheQueryButSignedAsTheyAre)
{
    QFFlickrAPIContext context("KEY", "SECRET");
    const std::string query = context.signedQueryFromArguments({ { "title", "Sails & sea=1 ü" } });
    // The space, the ampersand and the two UTF-8 bytes of ü are escaped, while the equals sign
    // inside the value stays. The MD5 runs over the raw text, so escaping before signing would
    // give another signature.
    EXPECT_EQ(query,
        "api_key=KEY&title=Sails%20%26%20sea=1%20%C3%BC&api_sig="
            + md5HexString("SECRETapi_keyKEYtitleSails & sea=1 ü"));
}

TEST(FlickrSigning, TheLoginURLCarriesTheFrobOnlyWhenTheDictionaryHasOne)
{
    QFFlickrAPIContext context("KEY", "SECRET");
    context.setAuthEndpoint("https://flickr.test/services/auth/");
    fnd::Value frob = fnd::Value::dictionary({ { "frob", fnd::Value::dictionary({ { "_text", "F1" } }) } });
    // Here the frob entry exists but has no _text, which must give the same URL as passing no
    // dictionary at all.
    fnd::Value empty = fnd::Value::dictionary({ { "frob", fnd::Value::dictionary() } });
    EXPECT_EQ(context.loginURLFromFrobDictionary(&frob, "write"),
        "https://flickr.test/services/auth/?api_key=KEY&frob=F1&perms=write&api_sig="
            + md5HexString("SECRETapi_keyKEYfrobF1permswrite"));
    EXPECT_EQ(context.loginURLFromFrobDictionary(&empty, "write"),
        "https://flickr.test/services/auth/?api_key=KEY&perms=write&api_sig="
            + md5HexString("SECRETapi_keyKEYpermswrite"));
    EXPECT_EQ(context.loginURLFromFrobDictionary(nullptr, "read"),
        "https://flickr.test/services/auth/?api_key=KEY&perms=read&api_sig="
            + md5HexString("SECRETapi_keyKEYpermsread"));
}

TEST(FlickrSigning, EndpointsStandOnConfiguredOriginsOnly)
{
    // An empty rest means the address was refused: https passes, plain http passes for the
    // loopback host, and plain http to a named host does not.
    struct Row {
        const char* address;
        std::string rest;
    } rows[] = {
        { "https://api.flickr.test", "https://api.flickr.test/services/rest/" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/services/rest/" },
        { "http://api.flickr.test", "" },
        { "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        setenv("LUMENTRA_FLICKR_REST_ADDRESS", row.address, 1);
        QFFlickrAPIContext context("KEY", "SECRET");
        EXPECT_EQ(context.RESTAPIEndpoint(), row.rest);
    }
    // Restores the environment for later tests. The loop set just the REST address, so the upload
    // and login checks below need their own variables to be absent from the start.
    unsetenv("LUMENTRA_FLICKR_REST_ADDRESS");
    QFFlickrAPIContext context("KEY", "SECRET");
    EXPECT_EQ(context.uploadEndpoint(), "");
    EXPECT_EQ(context.authEndpoint(), "");
    EXPECT_EQ(context.loginURLFromFrobDictionary(nullptr, "write"), "");
}

TEST(FlickrSigning, PhotoAddressesAreBuiltFromTheirDictionary)
{
    QFFlickrAPIContext context("KEY", "SECRET");
    fnd::Value photo = fnd::Value::dictionary(
        { { "farm", "3" }, { "id", "42" }, { "secret", "abc" }, { "server", "7" }, { "owner", "1@N0" } });
    EXPECT_EQ(context.photoSourceURLFromDictionary(photo, "m"), "http://farm3.static.flickr.com/7/42_abc_m.jpg");
    // With no size the underscore before it goes too: 42_abc.jpg, not 42_abc_.jpg.
    EXPECT_EQ(context.photoSourceURLFromDictionary(photo, ""), "http://farm3.static.flickr.com/7/42_abc.jpg");
    EXPECT_EQ(context.photoWebPageURLFromDictionary(photo), "http://www.flickr.com/photos/1@N0/42");
    context.setPhotoSource("https://elsewhere/");
    // The address given to the setter has no effect on what the getter returns.
    EXPECT_EQ(context.photoSource(), "http://static.flickr.com/");
}

TEST(FlickrHelpers, EscapingLeavesWhatAURLMayHoldAndOAuthsSetLeavesOnlyTheUnreserved)
{
    // Three strengths of escaping for one text. Plain keeps & + # and =, argument escapes the
    // first three but still keeps =, and oauth leaves just letters, digits and - . _ ~.
    struct Row {
        std::string text;
        std::string plain;
        std::string argument;
        std::string oauth;
    } rows[] = {
        { "", "", "", "" },
        { "aZ09-_.~", "aZ09-_.~", "aZ09-_.~", "aZ09-_.~" },
        { "a b&c=d", "a%20b&c=d", "a%20b%26c=d", "a%20b%26c%3Dd" },
        { "100%", "100%25", "100%25", "100%25" },
        { "é", "%C3%A9", "%C3%A9", "%C3%A9" },
        { "C++ #1", "C++%20#1", "C%2B%2B%20%231", "C%2B%2B%20%231" },
        { "!*'();:@+$,/?#[]", "!*'();:@+$,/?#%5B%5D", "!*'();:@%2B$,/?%23%5B%5D",
            "%21%2A%27%28%29%3B%3A%40%2B%24%2C%2F%3F%23%5B%5D" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(urlEscapedString(row.text, ""), row.plain);
        EXPECT_EQ(escapedArgumentString(row.text), row.argument);
        EXPECT_EQ(urlEscapedString(row.text, kOAuthEscapedCharacters), row.oauth);
    }
}

TEST(FlickrHelpers, HmacSha1FollowsRFC2202)
{
    EXPECT_EQ(hmacSha1Base64("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // An 80-byte key is longer than SHA-1's 64-byte block, so HMAC must hash it down before
    // padding.
    EXPECT_EQ(hmacSha1Base64(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
        "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
    EXPECT_EQ(hmacSha1Base64("", ""), "+9sdGxiqbAgyS31ktx+3Y3BpDh0=");
}

TEST(FlickrHelpers, AQueryBecomesPairsOnlyWhenEveryPartIsOne)
{
    using Pairs = std::map<std::string, std::string>;
    struct Row {
        std::string text;
        // nullopt rejects the whole text, not one part. "a=" is a pair with an empty value, but
        // "a=1&" has an empty last part and "token=abc==" has more than one equals sign, so both
        // fail.
        std::optional<Pairs> pairs;
    } rows[] = {
        { "", std::nullopt },
        { "a=1&b=2", Pairs { { "a", "1" }, { "b", "2" } } },
        { "a=", Pairs { { "a", "" } } },
        { "a=1&", std::nullopt },
        { "a", std::nullopt },
        { "token=abc==", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(queryParameterDictionary(row.text), row.pairs);
    }
}

TEST(FlickrHelpers, UUIDsAreFreshAndUpperCase)
{
    const std::string a = uuidString();
    // 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(a, uuidString());
}

} // namespace
