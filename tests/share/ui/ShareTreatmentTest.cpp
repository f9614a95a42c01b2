// The share sheet's treatments: each service gets the item as the type it shares and the text it carries,
// the tweet never over 140 UTF-16 units nor cut inside a surrogate pair.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "share/book/BookSharer.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/ShareTreatment.h"

using namespace lumentra;

namespace {

// Checks what the treatments make of an item before a service gets it: the share type, the text
// and the title. The tweet cases call the text function directly, while the table of services
// passes a fresh item per row through the treatment and compares the fields afterwards. The
// expected texts are built from the product page address and the configured appURL, so the shared
// configuration has to be replaced by the application's own before either is read.
void useApplicationConfiguration()
{
    SHRConfiguration::forgetSharedInstanceForTesting();
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
}

std::string repeated(size_t count, char c = 'a')
{
    return std::string(count, c);
}

// Fifteen UTF-16 units, which leaves 125 of a tweet's 140 for the passage. A longer passage also
// gives up three units to the dots: 122 + 3 + 15 = 140.
const std::string kSignature = " \n via lumentra";

} // namespace

TEST(ShareTweetText, CutsLongPassagesTo140UnitsNeverInsideAPair)
{
    // Four bytes in UTF-8, so a limit counted in bytes would give other results than the rows
    // below expect.
    const std::string emoji = "\xF0\x9F\x93\x96"; // one character, two UTF-16 units
    // With 121 letters in front, the pair fills units 122 and 123, so a cut after 122 would split
    // it; the whole pair goes and the tweet is 139 units long. With 120 letters in front it ends
    // exactly at 122 and stays.
    const struct {
        const char* name;
        std::string text;
        std::string tweet;
    } rows[] = {
        { "empty", "", kSignature },
        { "125 units stay whole", repeated(125), repeated(125) + kSignature },
        { "126 units are cut to 122", repeated(126), repeated(122) + "..." + kSignature },
        { "a pair across 122 goes whole, one unit early", repeated(121) + emoji + repeated(10),
            repeated(121) + "..." + kSignature },
        { "a pair ending at 122 stays", repeated(120) + emoji + repeated(10), repeated(120) + emoji + "..." + kSignature },
        { "Cyrillic counts one unit a letter", fnd::toUtf8(std::u16string(126, u'ж')),
            fnd::toUtf8(std::u16string(122, u'ж')) + "..." + kSignature },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tweet = QVSHRTweetText(row.text);
        EXPECT_EQ(tweet, row.tweet);
        EXPECT_LE(fnd::toUtf16(tweet).size(), 140u);
        EXPECT_EQ(fnd::toUtf8(fnd::toUtf16(tweet)), tweet) << "well formed";
    }
    EXPECT_EQ(fnd::toUtf16(QVSHRTweetText(repeated(126))).size(), 140u);
    EXPECT_EQ(fnd::toUtf16(QVSHRTweetText(repeated(125))).size(), 140u);
}

TEST(ShareTreatments, EachServiceGetsItsTypeAndText)
{
    useApplicationConfiguration();
    const std::string product = BookSharer::productPageAddress();
    const std::string appURL = SHRConfiguration::sharedInstance().configurationValue("appURL").asString();
    // The rows tell the two addresses apart only if they differ: mail, Facebook and Evernote
    // expect the product page, VKontakte the appURL.
    ASSERT_NE(product, appURL);
    ASSERT_TRUE(product.ends_with("#lumentra"));

    auto passage = [] {
        SHRItem item;
        item.text = "A passage";
        item.title = "War and Peace";
        item.URL = fnd::URL::withString(BookSharer::publisherSiteRoot());
        return item;
    };
    // Without text or URL, this shows what a treatment adds by itself: mail gets a space and the
    // address, while Twitter's text stays unset and its title is the signature alone.
    auto picture = [] {
        SHRItem item;
        item.title = "War and Peace";
        return item;
    };
    const struct {
        const char* name;
        SHRItem item;
        const char* sharer;
        int32_t type;
        std::optional<std::string> text;
        std::optional<std::string> title;
    } rows[] = {
        { "mail, passage", passage(), "SHRMail", SHRShareTypeImage, "A passage " + product, "War and Peace" },
        { "mail, picture", picture(), "SHRMail", SHRShareTypeImage, " " + product, "War and Peace" },
        { "twitter, passage", passage(), "SHRTwitter", SHRShareTypeImage, "A passage", "A passage" + kSignature },
        { "twitter, picture", picture(), "SHRTwitter", SHRShareTypeImage, std::nullopt, kSignature },
        { "facebook, passage", passage(), "QVSHRFacebook", SHRShareTypeText, "A passage " + product,
            "War and Peace" },
        { "facebook, picture", picture(), "QVSHRFacebook", SHRShareTypeText, " " + product, "War and Peace" },
        { "evernote, passage", passage(), "SHREvernote", SHRShareTypeURL, "A passage " + product, "War and Peace" },
        { "evernote, picture", picture(), "SHREvernote", SHRShareTypeURL, " " + product, "War and Peace" },
        { "vkontakte, passage", passage(), "SHRVkontakte", SHRShareTypeURL,
            "A passage. Отправлено с помощью приложения «Lumentra» " + appURL, "War and Peace" },
        { "vkontakte, picture", picture(), "SHRVkontakte", SHRShareTypeURL,
            ". Отправлено с помощью приложения «Lumentra» " + appURL, "War and Peace" },
        { "logout", passage(), "SHRLogout", SHRShareTypeUndefined, "A passage", "War and Peace" },
        { "a service without a treatment", passage(), "SHRCopy", SHRShareTypeUndefined, "A passage",
            "War and Peace" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, because the row's own item is compared with the treated one below.
        SHRItem item = row.item;
        QVSHRTreatItem(row.sharer, item);
        EXPECT_EQ(item.shareType, row.type);
        EXPECT_EQ(item.text, row.text);
        EXPECT_EQ(item.title, row.title);
        EXPECT_EQ(item.URL.has_value(), row.item.URL.has_value()) << "the URL stays as it was";
    }

    // A type already chosen stays.
    SHRItem typed = passage();
    // Only the type is kept from before; the text is still treated, as the last check shows.
    typed.shareType = SHRShareTypeText;
    QVSHRTreatItem("SHRMail", typed);
    EXPECT_EQ(typed.shareType, SHRShareTypeText);
    EXPECT_EQ(typed.text, "A passage " + product);
}
