// The dictionary lookup against a loopback service: the word made a keyword (the selection's cases as a table),
// sent component-encoded with its language; a reply's entries, statuses above 400, exactly 400, replies that
// are not JSON or are cut short, replies of the wrong shape, too large or too slow; and the styled text of an
// entry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictionarySupport.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/net/URLError.h"
#include "reader/dictionary/epubWiktionaryPage.h"
#include "text/AttributedString.h"
#include "text/Attributes.h"
#include "text/Font.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using test::RecordingRequestDelegate;

namespace {

class DictionaryRequestTest : public test::DictionaryTest {
protected:
    // Looks `text` up and waits for the answer.
    std::shared_ptr<epubWiktionaryRequest> lookUp(const std::u16string& text, RecordingRequestDelegate& delegate)
    {
        auto request = epubWiktionaryRequest::initWithString(text, &delegate);
        EXPECT_TRUE(driver.runUntil([&] { return delegate.done(); }));
        return request;
    }
    ui::TestDriver driver;
};

std::string textOf(const epubWiktionaryPage& page)
{
    return fnd::toUtf8(page.formattedText()->string());
}

} // namespace

TEST_F(DictionaryRequestTest, TheSelectionBecomesAKeywordThatArrivesIntact)
{
    struct Row {
        const char16_t* selection;
        const char* keyword;
        const char* lang;
    };
    const Row rows[] = {
        // Only the ends lose their white space and punctuation; blanks become "_".
        { u" Hello, World! ", "hello,_world", "en" },
        { u"\n\t«Слово»…\n", "слово", "ru" },
        // One Cyrillic letter (the "е") among Latin ones.
        { u"Hеllo", "hеllo", "ru" },
        { u"ЁЖИК", "ёжик", "ru" },
        // Reserved characters are part of the word.
        { u"AT&T", "at&t", "en" },
        { u"a+b=c#d?e/f%20", "a+b=c#d?e/f%20", "en" },
        { u"...", "", "en" },
    };
    int requestId = -1;
    for (const Row& row : rows) {
        SCOPED_TRACE(fnd::toUtf8(row.selection));
        RecordingRequestDelegate delegate;
        auto request = lookUp(row.selection, delegate);
        EXPECT_EQ(fnd::toUtf8(request->word()), row.keyword);
        EXPECT_EQ(request->locale(), row.lang);
        if (requestId >= 0) {
            EXPECT_EQ(request->requestId(), requestId + 1);
        }
        requestId = request->requestId();
        const auto queries = dictionaryQueries();
        ASSERT_FALSE(queries.empty());
        const std::vector<std::pair<std::string, std::string>> expected { { "requestid", std::to_string(requestId) },
            { "keyword", row.keyword }, { "lang", row.lang }, { "source", "wiktionary" } };
        EXPECT_EQ(queries.back(), expected);
    }
}

TEST_F(DictionaryRequestTest, RepliesAndTheirOutcomes)
{
    struct Row {
        const char* keyword;
        int pages; // -1: failed
        const char* domain;
        long code;
    };
    const Row rows[] = {
        { "three", 3, "", 0 },
        { "empty", 0, "", 0 },
        { "missing", -1, "WikiRequest", 1 },
        { "server", -1, "WikiRequest", 1 },
        // Exactly 400 goes on.
        { "bad400", 1, "", 0 },
        { "notjson", -1, "WikiRequest", 2 },
        { "cut", -1, "WikiRequest", 2 },
        // Not an array: no entry. Elements that are not objects are skipped.
        { "object", 0, "", 0 },
        { "mistyped", 2, "", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyword);
        RecordingRequestDelegate delegate;
        auto request = lookUp(fnd::toUtf16(row.keyword), delegate);
        EXPECT_TRUE(request->requestComplete());
        EXPECT_EQ(delegate.completed + delegate.failed, 1);
        if (row.pages < 0) {
            ASSERT_TRUE(delegate.error);
            EXPECT_EQ(delegate.error->domain(), row.domain);
            EXPECT_EQ(delegate.error->code(), row.code);
            EXPECT_TRUE(request->pages().empty());
        } else {
            EXPECT_EQ(delegate.completed, 1);
            EXPECT_EQ(int(request->pages().size()), row.pages);
        }
    }
    RecordingRequestDelegate notFound;
    lookUp(u"missing", notFound);
    ASSERT_TRUE(notFound.error);
    EXPECT_EQ(notFound.error->localizedDescription(), "not found");
}

TEST_F(DictionaryRequestTest, NoServiceGivesTheConnectionsOwnError)
{
    setenv(epubWiktionaryRequest::kAddressEnvironment,
        ("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort())).c_str(), 1);
    RecordingRequestDelegate delegate;
    lookUp(u"three", delegate);
    ASSERT_TRUE(delegate.error);
    EXPECT_NE(delegate.error->domain(), "WikiRequest");
}

TEST_F(DictionaryRequestTest, AReplyTooLargeOrTooSlowInAllFailsWithTheConnectionsError)
{
    // 100 MB with no length announced: cut at the cap, not parsed.
    RecordingRequestDelegate huge;
    lookUp(u"huge", huge);
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->domain(), fnd::NSURLErrorDomain);
    EXPECT_EQ(huge.error->code(), fnd::NSURLErrorDataLengthExceedsMaximum);

    // A byte every 0.1 s never falls silent; the lookup ends once its deadline has passed on the clock.
    RecordingRequestDelegate slow;
    auto request = epubWiktionaryRequest::initWithString(u"trickle", &slow);
    auto asked = [&] {
        for (const auto& query : dictionaryQueries())
            if (query.size() > 1 && query[1].second == "trickle") return true;
        return false;
    };
    ASSERT_TRUE(driver.runUntil(asked));
    driver.advance(epubWiktionaryRequest::kTransferDeadline);
    ASSERT_TRUE(driver.runUntil([&] { return slow.done(); }));
    ASSERT_TRUE(slow.error);
    EXPECT_EQ(slow.error->domain(), fnd::NSURLErrorDomain);
    EXPECT_EQ(slow.error->code(), fnd::NSURLErrorTimedOut);
}

TEST_F(DictionaryRequestTest, AnEntrysTextNumbersItsSensesAndEndsEachOnItsOwnLine)
{
    RecordingRequestDelegate delegate;
    auto request = lookUp(u"three", delegate);
    ASSERT_EQ(request->pages().size(), 3u);
    const epubWiktionaryPage& first = *request->pages()[0];
    EXPECT_EQ(first.pageTitle(), "three");
    EXPECT_EQ(first.source(), "wiktionary");
    EXPECT_EQ(first.sourceLink(), "https://en.wiktionary.org/wiki/three");
    EXPECT_EQ(first.requestId(), 7);
    // Sense 2 has no description: skipped, and 3 keeps its number. An example with a title and no author shows
    // its text alone.
    EXPECT_EQ(textOf(first),
        "three, numeral\n"
        "θriː\n"
        "1. cardinal The number after two. ◆ three apples(A. Writer, Orchards, 1900) ◆ three pears\n"
        "3. A card with three pips. ◆ the three of hearts\n");
    // Without a category the heading ends its line; a sense without examples still ends its line.
    EXPECT_EQ(textOf(*request->pages()[1]), "three\n1. A group of three.\n");
    // No heading: the keyword stands for it. The transcription has its plural.
    EXPECT_EQ(textOf(*request->pages()[2]), "three, verb\nθriː, θriːz\n1. To split in three.\n");

    // The styles: bold heading, grey category, green tags, blue examples, at the screen's scale.
    const txt::AttributedString& text = *first.formattedText();
    auto fontAt = [&](long i) { return std::get<txt::FontRef>(text.attributeAtIndex(txt::AttributeKey::Font, i)); };
    auto colourAt
        = [&](long i) { return std::get<gfx::Color>(text.attributeAtIndex(txt::AttributeKey::ForegroundColor, i)); };
    const std::u16string& s = text.string();
    EXPECT_EQ(fontAt(0)->size(), 16);
    EXPECT_NE(fontAt(0)->name().find("Bold"), std::string::npos);
    EXPECT_EQ(colourAt(long(s.find(u"numeral"))), gfx::Color(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(colourAt(long(s.find(u"cardinal"))), gfx::Color(0, 0.5, 0, 1));
    EXPECT_EQ(colourAt(long(s.find(u"three apples"))), gfx::Color(0, 0, 1, 1));
    EXPECT_EQ(fontAt(long(s.find(u"The number")))->size(), 14);
}

TEST_F(DictionaryRequestTest, MistypedMembersCountAsAbsent)
{
    RecordingRequestDelegate delegate;
    auto request = lookUp(u"mistyped", delegate);
    ASSERT_EQ(request->pages().size(), 2u);
    const epubWiktionaryPage& wrong = *request->pages()[0];
    EXPECT_EQ(wrong.pageTitle(), "");
    EXPECT_EQ(wrong.sourceLink(), "");
    EXPECT_EQ(wrong.requestId(), 0);
    EXPECT_EQ(textOf(wrong), ", noun\n");
    // Sense 1 has a number for a description and sense 2 is no object: "3." is the first shown.
    EXPECT_EQ(textOf(*request->pages()[1]), "ok\n3. fine ◆ ex\n");
}

TEST(DictionaryEntryScale, SizesAreTimesTheScreenScale)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    epubWiktionaryPage page(fnd::Value::dictionary({ { "keyword", fnd::Value("word") } }));
    auto font = std::get<txt::FontRef>(page.formattedText()->attributeAtIndex(txt::AttributeKey::Font, 0));
    EXPECT_EQ(font->size(), 32);
    EXPECT_EQ(fnd::toUtf8(page.formattedText()->string()), "word\n");
    // Anything but an object gives no text.
    EXPECT_EQ(epubWiktionaryPage(fnd::Value("text")).formattedText()->length(), 0);
}
