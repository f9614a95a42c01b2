// What the VKontakte sharer reads from the service and sends to it: a call counts only with the JSON it should
// answer, the login's redirect gives the token and the user id each up to the next "&", every query value is
// escaped, and the upload's body ends with the boundary line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "share/services/vkontakte/SHRVkontakteReply.h"

using namespace lumentra;
using Kind = SHRVkontakteReply::Kind;

namespace {

// A null pointer stands for a call that brought no data, and "" for an answer of no bytes. The
// length runs to the first zero byte, so binary data cannot be made this way.
std::optional<fnd::Data> bytes(const char* text)
{
    if (!text) return std::nullopt;
    return fnd::Data(text, text + std::char_traits<char>::length(text));
}

} // namespace

// The reply must parse whole and hold either a response or an error object with a message. An
// error with a message and a captcha_sid is a captcha; without the sid it is a plain service
// error.
TEST(SHRVkontakteReply, AMethodCallCountsOnlyWithItsResponse)
{
    // An error that is only a string does not count, so the response beside it still answers. An
    // error object with a code but no message, and no response beside it, is broken.
    const struct {
        const char* reply;
        Kind kind;
        const char* message;
    } rows[] = {
        { nullptr, Kind::Broken, "" },
        { "", Kind::Broken, "" },
        { "<html>502 Bad Gateway</html>", Kind::Broken, "" },
        { "[1, 2]", Kind::Broken, "" },
        { "{}", Kind::Broken, "" },
        { "{\"resp\": 1}", Kind::Broken, "" },
        { "{\"response\": {\"post_id\": 7}}", Kind::Answered, "" },
        { "{\"response\": 1", Kind::Broken, "" },
        { "{\"error\": {\"error_code\": 5, \"error_msg\": \"User authorization failed\"}}", Kind::ServiceError,
            "User authorization failed" },
        { "{\"error\": {\"error_code\": 5}}", Kind::Broken, "" },
        { "{\"error\": \"text\", \"response\": 1}", Kind::Answered, "" },
        { "{\"error\": {\"error_msg\": \"Captcha needed\", \"captcha_sid\": \"123\", \"captcha_img\": "
          "\"https://vk.example/captcha.php?sid=123\"}}",
            Kind::CaptchaNeeded, "Captcha needed" },
        { "{\"error\": {\"error_msg\": \"Captcha needed\", \"captcha_sid\": 123, \"captcha_img\": \"x\"}}",
            Kind::CaptchaNeeded, "Captcha needed" },
        { "{\"error\": {\"error_msg\": \"Captcha needed\"}}", Kind::ServiceError, "Captcha needed" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply ? row.reply : "(no data)");
        SHRVkontakteReply reply = SHRVkontakteMethodReply(bytes(row.reply));
        EXPECT_EQ(reply.kind, row.kind);
        // A broken reply keeps its message empty, which leaves the wording to the caller.
        EXPECT_EQ(reply.errorMessage, row.message);
    }
    // Row 12 is the one whose captcha_sid is the number 123, which must come out as the text
    // "123". A row added above it would shift this index.
    SHRVkontakteReply captcha = SHRVkontakteMethodReply(bytes(rows[12].reply));
    EXPECT_EQ(captcha.captchaSid, "123");
    EXPECT_EQ(captcha.captchaImage, "x");
}

// Each reader takes the parsed reply of one step and gives nullopt unless the value the next step
// needs is there in a usable form, which is what lets the chain stop.
TEST(SHRVkontakteReply, ThePictureChainReadsOnlyWhatEachStepShouldAnswer)
{
    // An address that is empty, null or of the javascript scheme is refused like a missing one,
    // since the picture would be sent to it next.
    const struct {
        const char* reply;
        std::optional<std::string> uploadURL;
    } servers[] = {
        { "{\"response\": {\"upload_url\": \"https://up.example/upload?x=1\"}}", "https://up.example/upload?x=1" },
        { "{\"response\": {\"upload_url\": \"\"}}", std::nullopt },
        { "{\"response\": {\"upload_url\": null}}", std::nullopt },
        { "{\"response\": {\"upload_url\": \"javascript:alert(1)\"}}", std::nullopt },
        { "{\"response\": []}", std::nullopt },
        { "{\"response\": {}}", std::nullopt },
    };
    for (const auto& row : servers) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(SHRVkontakteUploadURL(SHRVkontakteMethodReply(bytes(row.reply))), row.uploadURL);
    }

    // The upload's answer has no "response" around it. The server may be a number or a string but
    // not a boolean, and a photo of "[]" is refused because it lists no picture.
    const struct {
        const char* reply;
        bool answered;
    } uploads[] = {
        { "{\"server\": 621, \"photo\": \"[{\\\"photo\\\":\\\"a\\\"}]\", \"hash\": \"h1\"}", true },
        { "{\"server\": \"621\", \"photo\": \"p\", \"hash\": \"h1\"}", true },
        { "{\"server\": 621, \"photo\": \"[]\", \"hash\": \"h1\"}", false },
        { "{\"server\": 621, \"photo\": \"p\"}", false },
        { "{\"server\": 621, \"photo\": \"\", \"hash\": \"h1\"}", false },
        { "{\"server\": true, \"photo\": \"p\", \"hash\": \"h1\"}", false },
        { "not json", false },
        { nullptr, false },
    };
    for (const auto& row : uploads) {
        SCOPED_TRACE(row.reply ? row.reply : "(no data)");
        SHRVkontakteReply reply = SHRVkontakteUploadReply(bytes(row.reply));
        // Both readings must agree in each row: a reply marked as answered always yields a photo,
        // and a broken one never does.
        EXPECT_EQ(reply.kind == Kind::Answered, row.answered);
        EXPECT_EQ(SHRVkontakteUploadedPhotoFrom(reply).has_value(), row.answered);
    }
    // Once the C++ and JSON escapes are undone the photo is the text [{"photo":"a"}]. It stays a
    // string, because the save call sends it back as it came, and the number 621 becomes text for
    // the same query.
    auto photo = SHRVkontakteUploadedPhotoFrom(SHRVkontakteUploadReply(bytes(uploads[0].reply)));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->server, "621");
    EXPECT_EQ(photo->photo, "[{\"photo\":\"a\"}]");
    EXPECT_EQ(photo->hash, "h1");

    // With several saved photos the last one's id is taken, here "photo1_2". A numeric id is
    // turned into its digits; an entry that is not an object, or has no "id", gives nothing.
    const struct {
        const char* reply;
        std::optional<std::string> id;
    } saves[] = {
        { "{\"response\": [{\"id\": \"photo1_1\"}, {\"id\": \"photo1_2\"}]}", "photo1_2" },
        { "{\"response\": [{\"id\": 457239017}]}", "457239017" },
        { "{\"response\": []}", std::nullopt },
        { "{\"response\": [{\"pid\": 1}]}", std::nullopt },
        { "{\"response\": [7]}", std::nullopt },
        { "{\"response\": {\"id\": \"x\"}}", std::nullopt },
    };
    for (const auto& row : saves) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(SHRVkontakteSavedPhotoId(SHRVkontakteMethodReply(bytes(row.reply))), row.id);
    }
}

// The parameters may come in either order, and each is read by itself, so a missing or empty token
// does not hide the user id.
TEST(SHRVkontakteReply, TheRedirectGivesTokenAndUserIdEachUpToTheNextAmpersand)
{
    // With the same names in the query and the fragment, the fragment wins: F and 8, not Q and 9.
    // A name must match whole, so my_access_token gives no token.
    const struct {
        const char* url;
        std::optional<std::string> token;
        std::optional<std::string> userId;
    } rows[] = {
        { "https://login.example/blank.html#access_token=T1&expires_in=86400&user_id=42", "T1", "42" },
        { "https://login.example/blank.html#user_id=42&access_token=T2&expires_in=0", "T2", "42" },
        { "https://login.example/blank.html#expires_in=86400&user_id=42&access_token=T3", "T3", "42" },
        { "https://login.example/blank.html#access_token=T4&expires_in=86400", "T4", std::nullopt },
        { "https://login.example/blank.html#access_token=&user_id=42", std::nullopt, "42" },
        { "https://login.example/blank.html#error=access_denied", std::nullopt, std::nullopt },
        { "https://login.example/blank.html?access_token=Q&user_id=9#access_token=F&user_id=8", "F", "8" },
        { "https://login.example/blank.html#my_access_token=X&user_id=1", std::nullopt, "1" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        SHRVkontakteLogin login = SHRVkontakteLoginFromRedirect(row.url);
        EXPECT_EQ(login.accessToken, row.token);
        EXPECT_EQ(login.userId, row.userId);
    }
    // The value runs from just after the first mark to the second, or to the end of the text if
    // the second does not follow.
    EXPECT_EQ(SHRVkontakteStringBetween("a=", "&", "x=1&a=2&b=3"), "2");
    EXPECT_EQ(SHRVkontakteStringBetween("a=", "&", "x=1&a=2"), "2");
    // An empty value reads the same as a missing one, which is how "access_token=&" comes to give
    // no token.
    EXPECT_EQ(SHRVkontakteStringBetween("a=", "&", "x=1&a=&b"), std::nullopt);
    EXPECT_EQ(SHRVkontakteStringBetween("z=", "&", "x=1"), std::nullopt);
}

TEST(SHRVkontakteReply, EveryQueryValueIsEscapedAndTheAddressesHoldThem)
{
    // A space becomes %20 and not "+", while a real "+" becomes %2B, so the two cannot be confused
    // on arrival.
    EXPECT_EQ(SHRVkontakteURLEncodedString("a&b #c+d=e/f?g%h"), "a%26b%20%23c%2Bd%3De%2Ff%3Fg%25h");
    EXPECT_EQ(SHRVkontakteURLEncodedString("!*'();:@$,[]"), "%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D");
    // Escaping works on the UTF-8 bytes, two for each of these Cyrillic letters: the first is D0
    // 9C. The marks "-_.~" stay as they are.
    EXPECT_EQ(SHRVkontakteURLEncodedString("Мир-_.~"), "%D0%9C%D0%B8%D1%80-_.~");
    EXPECT_EQ(SHRVkontakteWallPostURL("https://api.example", "42", "T", "a & b", std::string("https://x.org/?a=1&b#c")),
        "https://api.example/method/wall.post?owner_id=42&access_token=T&message=a%20%26%20b"
        "&attachment=https%3A%2F%2Fx.org%2F%3Fa%3D1%26b%23c");
    // Without a link the parameter is left out altogether; it is not sent empty.
    EXPECT_EQ(SHRVkontakteWallPostURL("https://api.example", "42", "T", "m", std::nullopt),
        "https://api.example/method/wall.post?owner_id=42&access_token=T&message=m");
    EXPECT_EQ(SHRVkontakteUploadServerURL("https://api.example", "42", "T"),
        "https://api.example/method/photos.getWallUploadServer?owner_id=42&access_token=T");
    // Server, photo and hash, in that order. The "&" ending the hash must become %26 or it would
    // start a new parameter.
    EXPECT_EQ(SHRVkontakteSaveWallPhotoURL("https://api.example", "42", "T", { "621", "[{\"p\":1}]", "h&" }),
        "https://api.example/method/photos.saveWallPhoto?owner_id=42&access_token=T&server=621"
        "&photo=%5B%7B%22p%22%3A1%7D%5D&hash=h%26");
    // The pair is appended with "&", so the address must already have a query. Only the two new
    // values are escaped; the rest stays as it was, already escaped once.
    EXPECT_EQ(SHRVkontakteWithCaptcha("https://api.example/method/wall.post?x=1", "77", "a b"),
        "https://api.example/method/wall.post?x=1&captcha_sid=77&captcha_key=a%20b");
    // The comma in the scope and the redirect address stand unescaped here, unlike the values of
    // the method calls.
    EXPECT_EQ(SHRVkontakteAuthorizeURL("https://login.example", "4827163"),
        "https://login.example/oauth/authorize?client_id=4827163&scope=wall,photos"
        "&redirect_uri=https://login.example/blank.html&display=touch&response_type=token");
}

TEST(SHRVkontakteReply, TheUploadBodyEndsWithTheBoundaryLineAndNoClosingDashes)
{
    EXPECT_EQ(SHRVkontakteUploadContentType("0xKhTmLbOuNdArY-U"), "multipart/form-data;  boundary=0xKhTmLbOuNdArY-U");
    // The zero byte in the middle shows that the picture is copied by its length and not as a C
    // string.
    const fnd::Data body = SHRVkontakteUploadBody("B", fnd::Data { 0xFF, 0xD8, 0x00, 0xFF, 0xD9 });
    // The explicit length of 5 keeps the bytes after the zero; built from the pointer alone, the
    // string would stop after FF D8.
    const std::string expected = std::string("--B\r\nContent-Disposition: form-data; name=\"photo\"; "
                                             "filename=\"photo.jpg\"\r\nContent-Type: image/jpg\r\n\r\n")
        + std::string("\xFF\xD8\x00\xFF\xD9", 5) + "\r\n--B\r\n";
    EXPECT_EQ(std::string(body.begin(), body.end()), expected);
}
