#include "ui/mail/MailMessage.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Text.h"

namespace lumentra::ui {

namespace {

constexpr const char* kCrlf = "\r\n";
// RFC 5322 asks for lines of at most 78 characters where they can be folded.
constexpr size_t kFoldWidth = 78;
// Bytes of text in one encoded word: 39 bytes are 52 base64 characters, 64 with the word's frame, so that a
// word fits a line after "Subject: ".
constexpr size_t kEncodedWordBytes = 39;
// Characters of a parameter value in one RFC 2231 section, so that a section fits a line.
constexpr size_t kParameterSection = 50;

std::string base64(const uint8_t* bytes, size_t size)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t chunk = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0)
            | (i + 2 < size ? uint32_t(bytes[i + 2]) : 0);
        out += kAlphabet[chunk >> 18 & 63];
        out += kAlphabet[chunk >> 12 & 63];
        out += i + 1 < size ? kAlphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

// Base64 in lines of 76 characters, each ended by CRLF.
std::string base64Lines(const std::vector<uint8_t>& data)
{
    const std::string encoded = base64(data.data(), data.size());
    std::string out;
    for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + kCrlf;
    return out;
}

// CR and LF (and CRLF pairs) become one space each; a header value never breaks a line by itself.
std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return out;
}

bool isPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The text as RFC 2047 encoded words (UTF-8, base64), split between characters, joined by folding white
// space, which readers drop between encoded words.
std::string encodedWords(std::string_view text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + kEncodedWordBytes);
        // Back to the start of a UTF-8 sequence, so that no character is split between two words.
        while (end < text.size() && end > start + 1 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
        if (!out.empty()) out += std::string(kCrlf) + " ";
        out += "=?UTF-8?B?" + base64(reinterpret_cast<const uint8_t*>(text.data() + start), end - start) + "?=";
        start = end;
    }
    return out;
}

// An unstructured header's value (the subject) after "Name: ": plain ASCII folded at spaces, anything else
// as encoded words.
std::string unstructuredValue(std::string_view name, std::string_view raw)
{
    const std::string text = withoutLineBreaks(raw);
    bool plain = isPrintableAscii(text) && text.find("=?") == std::string::npos;
    // A word too long to fold would make a line too long.
    size_t run = 0;
    for (char c : text) {
        run = c == ' ' ? 0 : run + 1;
        if (run > kFoldWidth - name.size() - 2) plain = false;
    }
    if (!plain) return encodedWords(text);
    std::string out;
    size_t lineLength = name.size() + 2;
    size_t start = 0;
    while (start <= text.size()) {
        size_t space = text.find(' ', start + 1);
        if (space == std::string::npos) space = text.size();
        const std::string_view piece = std::string_view(text).substr(start, space - start);
        if (lineLength + piece.size() > kFoldWidth && start > 0 && piece.front() == ' ') {
            out += kCrlf;
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
        if (space == text.size()) break;
        start = space;
    }
    return out;
}

bool isAtext(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
}

// "local@domain" of dot-atoms only: what every reader takes as an address.
bool isPlainAddress(std::string_view address)
{
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return false;
    if (address.find('@', at + 1) != std::string_view::npos) return false;
    if (!std::all_of(address.begin(), address.end(), [](char c) { return c == '@' || isAtext(c); })) return false;
    for (std::string_view part : { address.substr(0, at), address.substr(at + 1) })
        if (part.front() == '.' || part.back() == '.' || part.find("..") != std::string_view::npos) return false;
    return true;
}

struct Mailbox {
    std::string name;
    std::string address;
};

// "addr" or "Name <addr>" (the name optionally in double quotes); false when the address is not plain.
bool parseMailbox(std::string_view text, Mailbox& mailbox)
{
    std::string trimmed = fnd::trimWhitespace(withoutLineBreaks(text));
    std::string name;
    if (!trimmed.empty() && trimmed.back() == '>') {
        const size_t open = trimmed.rfind('<');
        if (open == std::string::npos) return false;
        name = fnd::trimWhitespace(trimmed.substr(0, open));
        trimmed = fnd::trimWhitespace(trimmed.substr(open + 1, trimmed.size() - open - 2));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    }
    if (!isPlainAddress(trimmed)) return false;
    mailbox = { name, trimmed };
    return true;
}

std::string mailboxText(const Mailbox& mailbox)
{
    if (mailbox.name.empty()) return mailbox.address;
    // Short plain names in quotes; others as encoded words, which fold, with the address on a line of its own.
    const bool quotable = isPrintableAscii(mailbox.name) && mailbox.name.find("=?") == std::string::npos
        && mailbox.name.size() <= kParameterSection;
    if (!quotable) return encodedWords(mailbox.name) + kCrlf + " <" + mailbox.address + ">";
    std::string name = "\"";
    for (char c : mailbox.name) {
        if (c == '"' || c == '\\') name += '\\';
        name += c;
    }
    return name + "\" <" + mailbox.address + ">";
}

std::vector<Mailbox> plainMailboxes(const std::vector<std::string>& recipients)
{
    std::vector<Mailbox> mailboxes;
    for (const std::string& recipient : recipients) {
        Mailbox mailbox;
        if (parseMailbox(recipient, mailbox)) mailboxes.push_back(std::move(mailbox));
    }
    return mailboxes;
}

void addAddressHeader(std::string& out, const char* name, const std::vector<std::string>& recipients)
{
    const std::vector<Mailbox> mailboxes = plainMailboxes(recipients);
    if (mailboxes.empty()) return;
    out += std::string(name) + ": ";
    for (size_t i = 0; i < mailboxes.size(); ++i) {
        if (i) out += std::string(",") + kCrlf + " ";
        out += mailboxText(mailboxes[i]);
    }
    out += kCrlf;
}

// A type/subtype of token characters, lower-cased; anything else is sent as plain bytes.
std::string mediaType(std::string_view type)
{
    auto isToken = [](char c) { return isAtext(c) && c != '/' && c != '=' && c != '?' && c != '{' && c != '}'; };
    const size_t slash = type.find('/');
    const bool valid = slash != std::string_view::npos && slash > 0 && slash + 1 < type.size()
        && std::all_of(type.begin(), type.begin() + long(slash), isToken)
        && std::all_of(type.begin() + long(slash) + 1, type.end(), isToken);
    return valid ? fnd::toLower(type) : std::string("application/octet-stream");
}

// Control characters and path separators become "_"; an empty name becomes "attachment".
std::string safeFileName(std::string_view name)
{
    std::string out;
    for (char c : name) out += (uint8_t(c) < 0x20 || c == 0x7f || c == '/' || c == '\\') ? '_' : c;
    return out.empty() ? std::string("attachment") : out;
}

// `; attribute="value"` for a short plain value, else RFC 2231 sections `; attribute*N*=utf-8''%XX…`, each on
// its own folded line.
std::string parameter(std::string_view attribute, std::string_view value)
{
    const bool plain = isPrintableAscii(value) && value.size() <= kParameterSection
        && value.find_first_of("\"\\") == std::string_view::npos;
    if (plain) return std::string(";") + kCrlf + " " + std::string(attribute) + "=\"" + std::string(value) + "\"";
    std::string encoded;
    for (char c : value) {
        const bool attrChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        if (attrChar) {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(uint8_t(c)));
            encoded += hex;
        }
    }
    std::string out;
    size_t section = 0;
    for (size_t start = 0; start < encoded.size(); ++section) {
        size_t end = std::min(encoded.size(), start + kParameterSection);
        // Never split a %XX escape.
        if (end < encoded.size() && encoded[end - 1] == '%')
            end -= 1;
        else if (end < encoded.size() && end >= 2 && encoded[end - 2] == '%')
            end -= 2;
        out += std::string(";") + kCrlf + " " + std::string(attribute) + "*" + std::to_string(section)
            + "*=" + (section == 0 ? "utf-8''" : "") + encoded.substr(start, end - start);
        start = end;
    }
    return out;
}

std::string dateHeader(std::time_t date)
{
    static constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::tm local {};
    localtime_r(&date, &local);
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
        local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
        offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

} // namespace

std::vector<std::string> MailMessage::plainAddresses(const std::vector<std::string>& recipients)
{
    std::vector<std::string> addresses;
    for (const Mailbox& mailbox : plainMailboxes(recipients)) addresses.push_back(mailbox.address);
    return addresses;
}

bool MailMessage::hasRecipients() const
{
    for (const auto* list : { &toRecipients, &ccRecipients, &bccRecipients })
        if (!plainMailboxes(*list).empty()) return true;
    return false;
}

std::string MailMessage::serialize(std::time_t date, std::string_view token) const
{
    const std::string boundary = "=_lumentra_" + std::string(token);
    std::string out;
    out += "Date: " + dateHeader(date) + kCrlf;
    Mailbox sender;
    if (parseMailbox(from, sender)) out += "From: " + mailboxText(sender) + kCrlf;
    addAddressHeader(out, "To", toRecipients);
    addAddressHeader(out, "Cc", ccRecipients);
    addAddressHeader(out, "Bcc", bccRecipients);
    out += "Subject: " + unstructuredValue("Subject", subject) + kCrlf;
    out += "Message-ID: <" + std::string(token) + "@lumentra.localhost>" + kCrlf;
    out += std::string("MIME-Version: 1.0") + kCrlf;
    // The boundary cannot occur in base64 text, which has no "_".
    out += "Content-Type: multipart/mixed;" + std::string(kCrlf) + " boundary=\"" + boundary + "\"" + kCrlf;
    out += kCrlf;

    out += "--" + boundary + kCrlf;
    out += std::string("Content-Type: text/") + (bodyType == MailBodyType::Html ? "html" : "plain")
        + "; charset=\"utf-8\"" + kCrlf;
    out += std::string("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
    out += base64Lines(std::vector<uint8_t>(body.begin(), body.end()));
    for (const MailAttachment& attachment : attachments) {
        const std::string name = safeFileName(attachment.fileName);
        out += "--" + boundary + kCrlf;
        out += "Content-Type: " + mediaType(attachment.mimeType) + parameter("name", name) + kCrlf;
        out += "Content-Disposition: attachment" + parameter("filename", name) + kCrlf;
        out += std::string("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
        out += base64Lines(attachment.data);
    }
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

} // namespace lumentra::ui
