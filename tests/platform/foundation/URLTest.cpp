// What is a URL and what is not, the parts of one, and the one standard escaping.
#include <gtest/gtest.h>

#include "foundation/URL.h"

using namespace lumentra::fnd;

// Each row gives a text and what its parts should read as. Refused rows give only the first two
// fields, so the rest are zero or null.
TEST(URLParsing, RefusesTextThatIsNoURLAndSplitsTheRest)
{
    struct Case {
        const char* text;
        bool parses;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* query; // null: none
        const char* fragment;
    };
    const Case cases[] = {
        { "", false },
        { "http://host/a b", false },
        { "http://host/caf\xc3\xa9", false },
        { "http://host/100%", false },
        { "http://host/%2", false },
        { "http://host/%zz", false },
        { "http://host/a#b#c", false },
        { "http://host:80x/", false },
        { "http://host/<b>", false },
        { "https://example.org:8443/edam/user?q=a%26b#top", true, "https", "example.org", 8443, "/edam/user",
            "q=a%26b", "top" },
        { "http://127.0.0.1", true, "http", "127.0.0.1", -1, "", nullptr, nullptr },
        { "http://[::1]:99/x?", true, "http", "[::1]", 99, "/x", "", nullptr },
        { "app://flickr", true, "app", "flickr", -1, "", nullptr, nullptr },
        { "mailto:a@b.org", true, "mailto", "", -1, "a@b.org", nullptr, nullptr },
        { "/relative/path", true, "", "", -1, "/relative/path", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::withString(c.text);
        ASSERT_EQ(url.has_value(), c.parses);
        // This skip is needed, because a refused row has no URL to ask and its expected scheme and
        // host are null pointers.
        if (!url) continue;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        // Presence is compared before content, because a query can be there and be empty: "/x?"
        // has the query "", while "/x" would have none.
        EXPECT_EQ(url->query().has_value(), c.query != nullptr);
        if (c.query) {
            EXPECT_EQ(*url->query(), c.query);
        }
        EXPECT_EQ(url->fragment().has_value(), c.fragment != nullptr);
        if (c.fragment) {
            EXPECT_EQ(*url->fragment(), c.fragment);
        }
    }
}

TEST(URLEscaping, LeavesOnlyUnreservedCharactersAndMendsWhatIsNoURL)
{
    // Reserved characters such as & + # = / are escaped too, so the result can stand as one query
    // value. Only ~ . _ - pass beside the letters.
    EXPECT_EQ(percentEscape("a & b+c#d=e/f~g.h_i-j"), "a%20%26%20b%2Bc%23d%3De%2Ff~g.h_i-j");
    // Escaping works on UTF-8 bytes, so the one Cyrillic letter gives two escapes, D1 and 91, and
    // a lone percent sign becomes %25.
    EXPECT_EQ(percentEscape("ё%"), "%D1%91%25");
    // Only what keeps the text from being a URL is escaped; escapes and reserved characters stay.
    EXPECT_EQ(escapingNonURLCharacters("http://h/a b%20c?x=1&y=%#f#g"), "http://h/a%20b%20c?x=1&y=%25#f%23g");
    EXPECT_TRUE(URL::withString(escapingNonURLCharacters("http://h/100% ё")).has_value());
}
