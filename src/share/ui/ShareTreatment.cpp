/*
 * Rewrites an item in place for the chosen service: a branch on the class name fills in a missing
 * type, then builds the outgoing text. A missing text counts as empty. The additions go onto
 * whatever text is already there, so treating the same item twice would append them twice.
 */
#include "share/ui/ShareTreatment.h"

#include "foundation/Text.h"
#include "share/book/BookSharer.h"
#include "share/core/SHRConfiguration.h"

namespace lumentra {

namespace {

constexpr std::u16string_view kTweetSignature = u"\n via lumentra";
// The signature has 14 units, so the limit is 125 and the cut 122. Both paths end at 140 at most:
// 125 + 1 blank + 14, or 122 + 3 dots + 1 + 14.
constexpr size_t kTweetLimit = 139 - kTweetSignature.size();
constexpr size_t kTweetCut = 136 - kTweetSignature.size();

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

std::string textOf(const SHRItem& item)
{
    return item.text.value_or(std::string());
}

std::string withProductPage(const SHRItem& item)
{
    return textOf(item) + " " + BookSharer::productPageAddress();
}

std::string configurationText(const char* key)
{
    return SHRConfiguration::sharedInstance().configurationValue(key).asString();
}

void setTypeIfUndefined(SHRItem& item, SHRShareType type)
{
    if (item.shareType == SHRShareTypeUndefined) item.shareType = type;
}

} // namespace

std::string QVSHRTweetText(const std::string& text)
{
    std::u16string tweet = fnd::toUtf16(text);
    if (tweet.size() > kTweetLimit) {
        size_t cut = kTweetCut;
        // When unit 121 is a high surrogate, its partner at 122 is about to be cut off; keeping
        // 121 units drops the whole character.
        if (isHighSurrogate(tweet[cut - 1])) --cut;
        tweet.resize(cut);
        tweet += u"...";
    }
    return fnd::toUtf8(tweet) + " " + fnd::toUtf8(kTweetSignature);
}

void QVSHRTreatItem(const std::string& sharerClassName, SHRItem& item)
{
    if (sharerClassName == "SHRMail") {
        setTypeIfUndefined(item, SHRShareTypeImage);
        item.text = withProductPage(item);
    } else if (sharerClassName == "SHRTwitter") {
        setTypeIfUndefined(item, SHRShareTypeImage);
        // The tweet goes into the title; the item's text keeps its full length.
        item.title = QVSHRTweetText(textOf(item));
    } else if (sharerClassName == "QVSHRFacebook") {
        setTypeIfUndefined(item, SHRShareTypeText);
        item.text = withProductPage(item);
    } else if (sharerClassName == "SHREvernote") {
        setTypeIfUndefined(item, SHRShareTypeURL);
        item.text = withProductPage(item);
    } else if (sharerClassName == "SHRVkontakte") {
        setTypeIfUndefined(item, SHRShareTypeURL);
        item.text = textOf(item) + ". Отправлено с помощью приложения «" + configurationText("appName") + "» "
            + configurationText("appURL");
    }
}

} // namespace lumentra
