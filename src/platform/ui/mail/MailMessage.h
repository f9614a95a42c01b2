#pragma once
// A mail as the composer holds it, and its form on disk: one RFC 5322 message with CRLF line ends, a
// multipart/mixed body whose parts (the text, then each attachment) are base64. Header texts outside printable
// ASCII go out as RFC 2047 encoded words, attachment names outside plain ASCII as RFC 2231 parameters; line
// breaks in a subject or a name become spaces, so that no value ever puts a raw CR or LF into the headers.
// Recipients that are not plain addresses ("name@domain", optionally "Name <name@domain>") are left out.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra::ui {

enum class MailBodyType { Plain, Html };

struct MailAttachment {
    std::vector<uint8_t> data;
    std::string mimeType;
    std::string fileName;
};

struct MailMessage {
    std::string from;
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    MailBodyType bodyType = MailBodyType::Plain;
    std::vector<MailAttachment> attachments;

    // Whether any recipient is a plain address.
    bool hasRecipients() const;
    // The bare addresses ("name@domain") of the recipients that are plain addresses, in order.
    static std::vector<std::string> plainAddresses(const std::vector<std::string>& recipients);

    // The message. `date` is the Date header's moment (local time with its offset); `token` (letters and
    // digits) makes the Message-ID and the part boundary unique.
    std::string serialize(std::time_t date, std::string_view token) const;
};

} // namespace lumentra::ui
