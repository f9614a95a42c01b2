// The mail file: what Python's `email` package reads back from it, header texts that try to break a line,
// recipients and attachment names of every kind, and the raw form (CRLF lines, none too long).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MailOracle.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "system/Digest.h"
#include "ui/mail/MailMessage.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Strings = std::vector<std::string>;

namespace {

// Each test fills a MailMessage, passes it to read() and compares the pairs Python found in the
// written file. What holds for every message is checked inside read(), so a test needs only its
// own expectations.
class MailMessageTest : public ::testing::Test {
protected:
    // Serializes the message, writes it to a file and has Python parse that file. The checks are
    // EXPECTs, so a failed one still returns the pairs and the test goes on to its own
    // comparisons.
    std::vector<std::pair<std::string, std::string>> read(const MailMessage& message)
    {
        // The counter gives each call its own file, message-0.eml, then message-1.eml, so a test
        // that reads several messages keeps them apart.
        const std::string path = m_dir.file("message-" + std::to_string(m_count++) + ".eml");
        // Time and identifier are fixed to make the output repeatable. The identifier comes back
        // as the part of Message-ID before the @, which the whole-message test compares.
        test::writeFile(path, message.serialize(1700000000, "0123456789abcdef0123456789abcdef"));
        auto pairs = readMailWithPython(path);
        // What every message must be.
        EXPECT_EQ(valuesOf(pairs, "lines-crlf"), Strings { "1" });
        EXPECT_EQ(valuesOf(pairs, "defects"), Strings { "0" });
        EXPECT_EQ(valuesOf(pairs, "date-parsed"), Strings { "1" });
        EXPECT_EQ(valuesOf(pairs, "content-type"), Strings { "multipart/mixed" });
        const Strings longest = valuesOf(pairs, "longest-line");
        // 78 is the line length RFC 5322 recommends, CRLF left out. The oracle counts raw bytes
        // over the whole file, so body and attachment lines are held to it as well as headers.
        EXPECT_TRUE(!longest.empty() && std::stoi(longest[0]) <= 78) << "longest line " << longest[0];
        return pairs;
    }
    // A valid message with one recipient and no attachment. Tests change a field or two of it, so
    // a failure points at that change.
    static MailMessage plain()
    {
        MailMessage message;
        message.from = "reader@localhost";
        message.toRecipients = { "support@example.com" };
        message.subject = "Hello";
        message.body = "Body";
        return message;
    }
    // Joins the names of the top-level headers in file order, each followed by a comma. A text
    // that managed to start a new header line would show up here as an extra name. The 7 is the
    // length of "header:".
    static std::string headerNames(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        std::string names;
        for (const auto& [key, value] : pairs)
            if (key.starts_with("header:")) names += key.substr(7) + ",";
        return names;
    }
    // Lower-case hex with two digits a byte, so 0x0a gives "0a", the same form as Python's
    // hexdigest().
    static std::string md5(const std::string& bytes)
    {
        std::string hex;
        for (uint8_t byte : sys::md5(bytes.data(), bytes.size())) hex += fnd::format("%02x", byte);
        return hex;
    }

    test::TempDir m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(MailMessageTest, AWholeMessageReadsBackAsItWasGiven)
{
    MailMessage message;
    message.from = "reader@localhost";
    message.toRecipients
        = { "support@example.com", "Иван Петров <ivan@example.ru>", "\"Doe, John\" <john@example.com>" };
    message.ccRecipients = { "copy@example.org" };
    message.bccRecipients = { "Hidden <hidden@example.org>" };
    // The two spaces between the words must survive both the encoding and any folding of the
    // header.
    message.subject = "Разработчикам  Lumentra!";
    // The text has non-ASCII letters, a space before a line end and no final newline. It must
    // decode to exactly this, with LF line ends, although the file itself uses CRLF.
    message.body = "Не могу прочитать эту книжку, помогите!\n App Version 1.0 \niOS Version 12";
    // 300 rounds of the 256 byte values make 76,800 bytes, with NUL, CR and LF among them, so any
    // change to line ends or control bytes alters the MD5.
    std::string binary;
    for (int round = 0; round < 300; ++round)
        for (int byte = 0; byte < 256; ++byte) binary += char(byte);
    message.attachments.push_back(
        { std::vector<uint8_t>(binary.begin(), binary.end()), "application/epub+zip", "Война и мир.epub" });
    message.attachments.push_back({ { 'n', 'o', 't', 'e' }, "text/plain", "notes.txt" });
    const auto pairs = read(message);

    EXPECT_EQ(valuesOf(pairs, "header:Subject"), Strings { "Разработчикам  Lumentra!" });
    EXPECT_EQ(valuesOf(pairs, "address:From"), Strings { "|reader@localhost" });
    EXPECT_EQ(valuesOf(pairs, "address:To"),
        (Strings { "|support@example.com", "Иван Петров|ivan@example.ru", "Doe, John|john@example.com" }));
    EXPECT_EQ(valuesOf(pairs, "address:Cc"), Strings { "|copy@example.org" });
    EXPECT_EQ(valuesOf(pairs, "address:Bcc"), Strings { "Hidden|hidden@example.org" });
    EXPECT_EQ(valuesOf(pairs, "header:MIME-Version"), Strings { "1.0" });
    EXPECT_EQ(
        valuesOf(pairs, "header:Message-ID"), Strings { "<0123456789abcdef0123456789abcdef@lumentra.localhost>" });
    // One value only: the oracle reports text for parts without a file name, so notes.txt is not
    // listed here.
    EXPECT_EQ(valuesOf(pairs, "text"), Strings { message.body });
    // The body comes first, then the attachments in the order they were added. Only the body
    // carries a charset, even though notes.txt is text/plain too.
    EXPECT_EQ(valuesOf(pairs, "part"),
        (Strings { "text/plain|None|" + md5(message.body) + "|utf-8",
            "application/epub+zip|Война и мир.epub|" + md5(binary) + "|None",
            "text/plain|notes.txt|" + md5("note") + "|None" }));
}

TEST_F(MailMessageTest, HeaderTextsNeverBreakALine)
{
    // 273 bytes with spaces to fold at. Unfolding must give back the single spaces.
    const std::string longAscii = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "word" + std::to_string(i) + " ";
        return s + "end";
    }();
    // 200 letters with no space to fold at, so the word has to be split in a way that leaves no
    // gap when it is read back.
    const std::string longWord(200, 'x');
    // 120 letters of two bytes each, 240 bytes in UTF-8. A split must neither cut a letter in half
    // nor add a space at the joint.
    const std::string longCyrillic = [] {
        std::string s;
        for (int i = 0; i < 120; ++i) s += "ж";
        return s;
    }();
    struct Row {
        const char* name;
        std::string subject;
        std::string expected;
    };
    // A line break in a subject becomes one space, whether it is CRLF, CR or LF. Tabs and double
    // spaces stay, and a subject that already looks like an encoded word must come back literally,
    // not decoded.
    const Row rows[] = {
        { "CRLF and a header", "Hi\r\nBcc: evil@example.com", "Hi Bcc: evil@example.com" },
        { "LF alone", "Hi\nX-Injected: 1", "Hi X-Injected: 1" },
        { "CR alone", "Hi\rX-Injected: 1", "Hi X-Injected: 1" },
        { "looks encoded", "=?UTF-8?B?SGk=?=", "=?UTF-8?B?SGk=?=" },
        { "long plain text", longAscii, longAscii },
        { "one long word", longWord, longWord },
        { "long non-ASCII", longCyrillic, longCyrillic },
        { "mixed with tabs", "a\tb  Ёлка", "a\tb  Ёлка" },
        { "empty", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MailMessage message = plain();
        message.subject = row.subject;
        const auto pairs = read(message);
        EXPECT_EQ(valuesOf(pairs, "header:Subject"), Strings { row.expected });
        // The exact list in order: an injected Bcc or X-Injected would lengthen it, and the empty
        // subject must still produce its Subject header.
        EXPECT_EQ(headerNames(pairs), "Date,From,To,Subject,Message-ID,MIME-Version,Content-Type,");
    }
}

TEST_F(MailMessageTest, OnlyPlainAddressesBecomeRecipients)
{
    struct Row {
        const char* name;
        std::string recipient;
        std::string expected; // "display|address", or "" when left out
    };
    // A line break in the display name turns into a space and the recipient is kept, but one in
    // the address drops the recipient altogether. In the quoted name the outer quotes go and the
    // backslashes before the inner ones stay.
    const Row rows[] = {
        { "plain", "a@example.com", "|a@example.com" },
        { "named", "Ann <a@example.com>", "Ann|a@example.com" },
        { "a name that tries a header", "Evil\r\nBcc: x@y.z <a@example.com>", "Evil Bcc: x@y.z|a@example.com" },
        { "a name with quotes", "\"Say \\\"hi\\\"\" <a@example.com>", "Say \\\"hi\\\"|a@example.com" },
        { "an address that tries a header", "a@example.com\r\nBcc: x@y.z", "" },
        { "no address", "not an address", "" },
        { "no local part", "@example.com", "" },
        { "two at signs", "a@b@example.com", "" },
        { "a non-ASCII domain", "ivan@пример.рф", "" },
        { "empty", "", "" },
        { "dots at the ends", ".a@example.com", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MailMessage message = plain();
        message.toRecipients = { row.recipient };
        // This recipient is the only one, so hasRecipients() must turn false when it is refused.
        // The message is still serialized and must still meet the checks in read().
        EXPECT_EQ(message.hasRecipients(), !row.expected.empty());
        const auto pairs = read(message);
        EXPECT_EQ(valuesOf(pairs, "address:To"), row.expected.empty() ? Strings {} : Strings { row.expected });
        EXPECT_TRUE(valuesOf(pairs, "header:Bcc").empty());
    }
}

TEST_F(MailMessageTest, AttachmentNamesAndTypes)
{
    // 300 letters and ".epub", 605 bytes in UTF-8, far beyond one line, so the name has to be
    // split and joined again without loss.
    const std::string longName = [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "книга";
        return s + ".epub";
    }();
    struct Row {
        const char* name;
        std::string fileName;
        std::string mimeType;
        std::string expectedName;
        std::string expectedType;
    };
    // Slashes and backslashes become "_", while dots and quotes stay. CR and LF are replaced one
    // by one, hence two underscores in "a__b.txt". An empty name becomes "attachment", and a type
    // with no slash or with parameters falls back to application/octet-stream.
    const Row rows[] = {
        { "non-ASCII", "Война и мир.epub", "application/epub+zip", "Война и мир.epub", "application/epub+zip" },
        { "long non-ASCII", longName, "application/x-fictionbook+xml", longName, "application/x-fictionbook+xml" },
        { "quotes and backslashes", "say \"hi\" \\ now.txt", "text/plain", "say \"hi\" _ now.txt", "text/plain" },
        { "a path", "../../etc/passwd", "text/plain", ".._.._etc_passwd", "text/plain" },
        { "line breaks", "a\r\nb.txt", "text/plain", "a__b.txt", "text/plain" },
        { "empty", "", "image/jpeg", "attachment", "image/jpeg" },
        { "a type that is no type", "book.epub", "epub", "book.epub", "application/octet-stream" },
        { "parameters in the type", "book.epub", "text/plain; charset=x", "book.epub", "application/octet-stream" },
        { "upper case type", "book.epub", "Application/EPUB+zip", "book.epub", "application/epub+zip" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MailMessage message = plain();
        message.attachments.push_back({ { 1, 2, 3 }, row.mimeType, row.fileName });
        const auto pairs = read(message);
        const Strings parts = valuesOf(pairs, "part");
        // Part 0 is the text body and part 1 the attachment. The check is fatal because parts[1]
        // is read next.
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1], row.expectedType + "|" + row.expectedName + "|" + md5("\x01\x02\x03") + "|None");
    }
}

TEST_F(MailMessageTest, HtmlAndEmptyBodies)
{
    MailMessage message = plain();
    message.body = "<p>Shared <b>passage</b></p><br/>https://example.com";
    message.bodyType = MailBodyType::Html;
    EXPECT_EQ(valuesOf(read(message), "part"), Strings { "text/html|None|" + md5(message.body) + "|utf-8" });
    // An empty body must still give a text part, here with the MD5 of zero bytes, rather than a
    // message with no parts.
    message.body.clear();
    message.bodyType = MailBodyType::Plain;
    EXPECT_EQ(valuesOf(read(message), "part"), Strings { "text/plain|None|" + md5("") + "|utf-8" });
}
