// The translation client against a loopback service: the four query keys in their order, each value arriving
// intact through Python's urllib.parse ("&", "#", "+" and "%" included), escapes decoded once, the reply's
// tags stripped, and the error text when the service is silent past the time-out, slower in all than the time-out,
// too large, or not configured.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "reader/translation/QVTranslator.h"
#include "util/json/yajl/YAJL.h"

using namespace lumentra;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Recorded {
    std::string path;
    std::string raw;
    Pairs pairs;
};

std::string get(const test::HttpPeer& peer, const std::string& pathAndQuery)
{
    fnd::Error error;
    auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(pathAndQuery)), nullptr, &error);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::vector<Recorded> recorded(const test::HttpPeer& peer)
{
    std::vector<Recorded> out;
    const std::optional<fnd::Value> list = yajl_JSON(fnd::Value(get(peer, "/requests")));
    if (!list || !list->isArray()) return out;
    for (const fnd::Value& item : list->asArray()) {
        Recorded r { item.get("path").asString(), item.get("raw").asString(), {} };
        for (const fnd::Value& pair : item.get("pairs").asArray())
            r.pairs.emplace_back(pair.at(0).asString(), pair.at(1).asString());
        out.push_back(std::move(r));
    }
    return out;
}

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::Bundle::main().setLanguage("en");
        setenv(QVTranslator::kHostEnvironment, ("127.0.0.1:" + std::to_string(peer.port())).c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv(QVTranslator::kHostEnvironment);
        QVTranslator::translator().setTimeoutInterval(QVTranslator::kDefaultTimeout);
        fnd::Bundle::main().setLanguage("");
    }
    test::HttpPeer peer { "reading_tools_peer.py" };
};

} // namespace

TEST_F(TranslatorTest, EachValueArrivesIntactUnderItsKeyInTheFixedOrder)
{
    struct Row {
        const char* text;
        const char* from;
        const char* to;
        const char* arrives;
    };
    const Row rows[] = {
        // A stray "%" does not decode: the text goes as it is.
        { "AT&T #1 + 100% да", "ru", "en", "AT&T #1 + 100% да" },
        // Escapes are decoded once, not sent escaped twice.
        { "a%20b", "en", "ru", "a b" },
        { "x=1&to=de?#frag/", "en", "ru", "x=1&to=de?#frag/" },
        { "Наташа сказала: «да»\n", "ru", "en", "Наташа сказала: «да»\n" },
        // Escapes that decode to bytes that are not UTF-8 leave the text as it is.
        { "%FF%FE", "en", "ru", "%FF%FE" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string answer = QVTranslator::translator().translateString(row.text, row.from, row.to);
        EXPECT_EQ(answer, std::string("[") + row.from + ">" + row.to + "] " + row.arrives);
        const std::vector<Recorded> all = recorded(peer);
        ASSERT_FALSE(all.empty());
        const Recorded& last = all.back();
        EXPECT_EQ(last.path, "/v2/Http.svc/Translate");
        const Pairs expected { { "appId", QVTranslator::kAppId }, { "text", row.arrives }, { "from", row.from },
            { "to", row.to } };
        EXPECT_EQ(last.pairs, expected);
        // Reserved characters travel escaped, so the query has exactly four parts.
        EXPECT_EQ(std::count(last.raw.begin(), last.raw.end(), '&'), 3);
        EXPECT_EQ(last.raw.find('#'), std::string::npos);
        EXPECT_EQ(last.raw.find('+'), std::string::npos);
    }
}

TEST_F(TranslatorTest, TheAnswerLosesItsTagsAndSlashN)
{
    get(peer, "/mode?translate=tagged");
    EXPECT_EQ(QVTranslator::translator().translateString("hello", "en", "ru"), "Привет, мир &amp; всё");
}

TEST_F(TranslatorTest, SilenceBeyondTheTimeOutGivesTheErrorText)
{
    get(peer, "/mode?translate=stall");
    // The service waits 6 s; the client gives up after its time-out (shortened here).
    QVTranslator::translator().setTimeoutInterval(0.3);
    const std::string error = fnd::localizedString("TRANSLATE_ERROR");
    ASSERT_NE(error, "TRANSLATE_ERROR");
    EXPECT_EQ(QVTranslator::translator().translateString("hello", "en", "ru"), error);
}

TEST_F(TranslatorTest, AServiceTooSlowInAllOrTooLargeGivesTheErrorText)
{
    const std::string error = fnd::localizedString("TRANSLATE_ERROR");
    struct Row {
        const char* mode;
        double timeout;
    } rows[] = {
        // A byte every 0.1 s never falls silent for the time-out (shortened here), yet takes 10 s in all.
        { "trickle", 0.3 },
        // 100 MB with no length announced: cut at the cap, not taken whole.
        { "huge", QVTranslator::kDefaultTimeout },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        get(peer, std::string("/mode?translate=") + row.mode);
        QVTranslator::translator().setTimeoutInterval(row.timeout);
        const std::string answer = QVTranslator::translator().translateString("hello", "en", "ru");
        EXPECT_TRUE(answer == error) << "an answer of " << answer.size() << " bytes";
    }
}

TEST_F(TranslatorTest, NoServiceGivesTheErrorTextAndNoHostSaysItIsNotSetUp)
{
    setenv(QVTranslator::kHostEnvironment, ("127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort())).c_str(), 1);
    EXPECT_TRUE(QVTranslator::isConfigured());
    EXPECT_EQ(QVTranslator::translator().translateString("hello", "en", "ru"), fnd::localizedString("TRANSLATE_ERROR"));
    // The shipped build names no service: an empty variable leaves it so, and nothing is asked of anyone.
    setenv(QVTranslator::kHostEnvironment, "", 1);
    EXPECT_FALSE(QVTranslator::isConfigured());
    EXPECT_EQ(QVTranslator::requestURL("a b", "en", "ru"), "");
    EXPECT_EQ(
        QVTranslator::translator().translateString("hello", "en", "ru"), fnd::localizedString("TRANSLATE_NOT_SET_UP"));
    EXPECT_NE(fnd::localizedString("TRANSLATE_NOT_SET_UP"), "TRANSLATE_NOT_SET_UP");
}

TEST(TranslatorStripping, EveryTagGoesAndEntitiesStay)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        { "", "" },
        { "plain", "plain" },
        { "<b>bold</b> text", "bold text" },
        { "<a href=\"x>\" title='t'>link</a>", "\" title='t'>link" },
        { "<p\nclass=\"multi\nline\">x</p>", "x" },
        { "a &lt;b&gt; &amp; c", "a &lt;b&gt; &amp; c" },
        // "<>" is no tag; a "<" without ">" stays.
        { "1 <> 2 < 3", "1 <> 2 < 3" },
        // A tag runs from the first "<" to the first ">" after it.
        { "<<a>b>c", "b>c" },
        { "a<>b>c", "a<>b>c" },
        { "x<y<z>w", "xw" },
        { "<string xmlns=\"u\">привет</string>", "привет" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(QVTranslator::stringByStrippingHTML(row.in), row.out);
    }
}
