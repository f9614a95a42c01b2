/*
 * Builds the mail's HTML from the parts of an item and keeps the outcome in the item, so that a
 * second call returns the same body. Each text is escaped on its own before it is joined to the
 * markup; escaping the whole afterwards would destroy the "<br/>" breaks.
 */
#include "share/services/local/SHRMailBody.h"

#include "foundation/Text.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"

namespace lumentra {

namespace {

constexpr const char* kBodyKey = "body";

void appendParagraph(std::string& body, const std::string& paragraph)
{
    body += body.empty() ? paragraph : "<br/><br/>" + paragraph;
}

} // namespace

std::string SHRHTMLEscape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        switch (const char c = text[i]) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\r':
            // Skips the LF of a CR LF pair, so "a\r\nb" gives one break, whereas "a\n\nb" gives
            // two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            escaped += "<br/>";
            break;
        case '\n': escaped += "<br/>"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string SHRMailBody(SHRItem& item)
{
    const fnd::Value given = item.customValueForKey(kBodyKey);
    // Taken as finished HTML and not escaped; an empty string counts as given too. A value of
    // another kind is ignored and later overwritten.
    if (given.isString()) return given.asString();

    std::string body;
    if (item.text) body = SHRHTMLEscape(*item.text);
    // Decoded first, escaped second: "%3Cb%3E" becomes "<b>" and then "&lt;b&gt;", which reads as
    // text. The other way round the decoded brackets would act as a tag.
    if (item.URL) appendParagraph(body, SHRHTMLEscape(fnd::percentDecode(item.URL->absoluteString())));
    if (item.data) {
        const std::string name = item.title ? *item.title : item.filename.value_or(std::string());
        appendParagraph(body, SHRLocalizedText("Attached: %@", { SHRHTMLEscape(name) }));
    }
    const SHRConfiguration& configuration = SHRConfiguration::sharedInstance();
    if (configuration.configurationValue("sharedWithSignature").asBool())
        body += "<br/><br/>"
            + SHRLocalizedText("Sent from %@", { SHRHTMLEscape(configuration.configurationValue("appName").asString()) });
    item.setCustomValue(fnd::Value(body), kBodyKey);
    return body;
}

} // namespace lumentra
