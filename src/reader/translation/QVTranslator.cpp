/*
 * Sends a passage to the translation service as one blocking GET and turns the reply into plain
 * text. translateString gets the address from requestURL, where an empty string means that no host
 * is set, then limits the transfer in time and size, checks the bytes and strips the tags. Its
 * failures come back as localized messages in place of the translation, so a caller sees a
 * displayable string either way.
 */
#include "reader/translation/QVTranslator.h"

#include <optional>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLRequest.h"

namespace lumentra {

namespace {

// The digit's value from 0 to 15, or -1 for another character, since 0 is itself a valid digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "%XY" decoded; nothing when a "%" is not followed by two hex digits or the bytes are not UTF-8.
std::optional<std::string> decodedEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" at the very end, i + 2 equals the size
        // and the decoding is given up before anything past the end is read.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%D0" gives 13 * 16 + 0 = 208, one byte that may be just part of a character. That is
        // why UTF-8 is checked on the finished string and not here.
        out += char(high * 16 + low);
        i += 2;
    }
    if (!fnd::isValidUtf8(out)) return std::nullopt;
    return out;
}

} // namespace

QVTranslator& QVTranslator::translator()
{
    // Allocated and not deleted, so that it stays usable while other static objects are destroyed
    // at exit.
    static QVTranslator* instance = new QVTranslator();
    return *instance;
}

bool QVTranslator::isConfigured()
{
    return !fnd::Bundle::main().configurationString(kHostKey, kHostEnvironment).empty();
}

std::string QVTranslator::requestURL(std::string_view text, std::string_view fromLang, std::string_view toLang)
{
    const std::string host = fnd::Bundle::main().configurationString(kHostKey, kHostEnvironment);
    if (host.empty()) return {};
    const std::optional<std::string> decoded = decodedEscapes(text);
    // "a%20b" is decoded to "a b" and encoded below to "a%20b" again; encoding it undecoded would
    // give "a%2520b". The view points into `decoded` or into the caller's text, so both must last
    // until the URL is built.
    const std::string_view passage = decoded ? std::string_view(*decoded) : text;
    return "http://" + host + kPath + "?appId=" + fnd::percentEncode(kAppId) + "&text=" + fnd::percentEncode(passage)
        + "&from=" + fnd::percentEncode(fromLang) + "&to=" + fnd::percentEncode(toLang);
}

std::string QVTranslator::translateString(
    std::string_view text, std::string_view fromLang, std::string_view toLang) const
{
    const std::string url = requestURL(text, fromLang, toLang);
    if (url.empty()) {
        fnd::logf(fnd::LogLevel::Info, "no translation service host is configured (%s)", kHostKey);
        return fnd::localizedString("TRANSLATE_NOT_SET_UP");
    }
    fnd::URLRequest request(url, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, m_timeoutInterval);
    request.setTransferDeadline(m_timeoutInterval);
    request.setMaximumBodyLength(kMaximumReplyLength);
    fnd::Error error;
    const std::optional<fnd::Data> data = fnd::URLConnection::sendSynchronousRequest(request, nullptr, &error);
    if (!data) {
        fnd::logf(fnd::LogLevel::Error, "translation failed: %s", error.localizedDescription().c_str());
        return fnd::localizedString("TRANSLATE_ERROR");
    }
    const std::string reply(data->begin(), data->end());
    if (!fnd::isValidUtf8(reply)) return fnd::localizedString("TRANSLATE_ERROR");
    // The blanks go in before the tags are cut: "</nobr>" becomes "< obr>", which is still removed
    // as a tag.
    return stringByStrippingHTML(fnd::replaceAll(reply, "/n", " "));
}

std::string QVTranslator::stringByStrippingHTML(std::string_view string)
{
    // One pass finds what repeated removal of the first tag finds: no tag can start before the place where
    // the last one was cut out (a "<" there would have begun an earlier, longer tag).
    std::string out;
    out.reserve(string.size());
    size_t i = 0;
    while (i < string.size()) {
        // In "a<b>c" the tag ends at index 3 and copying resumes at 4, giving "ac". A "<>" is
        // kept, and so is a "<" that no ">" follows, as in "2 < 3".
        if (string[i] == '<' && i + 1 < string.size() && string[i + 1] != '>') {
            const size_t close = string.find('>', i + 1);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        out += string[i++];
    }
    return out;
}

} // namespace lumentra
