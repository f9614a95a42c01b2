/*
 * Looks up and fills localised texts, escapes values for forms and URLs, and writes an MD5 digest
 * as hex text.
 */
#include "share/core/ShareText.h"

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "system/Digest.h"

namespace lumentra {

fnd::Bundle& SHRShareCoreBundle()
{
    // The path is worked out once, on the first call.
    static fnd::Bundle bundle(fnd::appendingPathComponent(fnd::Bundle::main().resourcePath(), "ShareCore.bundle"));
    return bundle;
}

std::string SHRLocalizedFormat(const std::string& key)
{
    return SHRShareCoreBundle().localizedString(key);
}

std::string SHRLocalizedText(const std::string& formatKey, const std::vector<std::string>& arguments)
{
    return fnd::substituteFormat(SHRLocalizedFormat(formatKey), arguments);
}

std::string SHRPercentEncode(const std::optional<std::string>& text)
{
    if (!text) return "";
    // Unescaping comes first, so "a&amp;b" and "a&b" give the same value.
    return fnd::percentEscape(fnd::replaceAll(*text, "&amp;", "&"));
}

std::string SHRPercentEncodeURL(const std::optional<fnd::URL>& url)
{
    if (!url) return "";
    return fnd::percentEscape(url->absoluteString());
}

std::string SHRmd5(const fnd::Data& bytes)
{
    std::string out;
    // The padding keeps leading zeros: byte 10 becomes "0a", so 16 bytes make 32 digits.
    for (uint8_t byte : sys::md5(bytes.data(), bytes.size())) out += fnd::format("%02x", byte);
    return out;
}

} // namespace lumentra
