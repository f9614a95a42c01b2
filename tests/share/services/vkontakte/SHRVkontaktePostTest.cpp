// VKontakte's chain of calls against the loopback service: the post and the picture's four calls carry exactly
// what the steps before gave; a step that fails stops the chain there with one failure and no later call; a
// captcha holds the chain and its answer repeats the call that met it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/services/vkontakte/SHRVkontaktePost.h"
#include "support/TestSupport.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;
using lumentra::test::HttpPeer;
using Status = SHRVkontaktePost::Status;

namespace {

// One peer process serves the whole suite, while each test gets its own fixture object and so its
// own temporary directory. The tests drive SHRVkontaktePost directly, then ask the peer over HTTP
// what it received.
class VkontakteChain : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("vk_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    // The peer outlives a test, so its record of calls and its scripted replies are put back
    // first; the exact call counts below depend on that.
    void SetUp() override { control("reset=1&dir=" + m_dir.path()); }

    static void control(const std::string& query) { fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)); }
    static fnd::Value json(const std::string& path)
    {
        auto body = fnd::dataWithContentsOfURL(s_peer->url(path));
        // No body and a body that does not parse both give an empty Value, so a caller cannot tell
        // the two apart.
        return body ? JSONDecoder().parseJSONData(*body).value_or(fnd::Value()) : fnd::Value();
    }
    // "path?query" of each call so far.
    static std::vector<std::string> calls()
    {
        std::vector<std::string> lines;
        const fnd::Value list = json("/calls");
        for (size_t i = 0; i < list.count(); ++i)
            lines.push_back(list.at(i).get("path").asString() + "?" + list.at(i).get("query").asString());
        return lines;
    }
    static SHRVkontaktePost::Account account()
    {
        // These three come back in the recorded calls as the origin, owner_id=42 and
        // access_token=T0k3n.
        return { "http://127.0.0.1:" + std::to_string(s_peer->port()), "42", "T0k3n" };
    }
    // A real JPEG of that size (cjpeg over a grey PPM).
    fnd::Data jpeg(int width, int height)
    {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        // P6 takes three one-byte samples a pixel, so 600 by 900 needs 1,620,000 bytes. The cast
        // comes first to keep the product out of int.
        ppm.append(size_t(width) * height * 3, '\x80');
        test::writeFile(m_dir.file("picture.ppm"), ppm);
        std::string out;
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this method
        // must return its Data.
        EXPECT_EQ(test::run("cjpeg -quality 100 " + test::shellQuote(m_dir.file("picture.ppm")) + " > "
                      + test::shellQuote(m_dir.file("picture.jpg"))),
            0);
        const std::string bytes = test::readFile(m_dir.file("picture.jpg"));
        return fnd::Data(bytes.begin(), bytes.end());
    }

    static HttpPeer* s_peer;
    test::TempDir m_dir;
};

HttpPeer* VkontakteChain::s_peer = nullptr;

} // namespace

// "&" would end the value, "#" would start a fragment and "+" would be read back as a space, so
// each must arrive escaped for the message to stay in one piece.
TEST_F(VkontakteChain, ATextWithAmpersandHashAndPlusReachesTheWallWholeWithItsLink)
{
    auto post = SHRVkontaktePost::wallPost(
        account(), "Tom & Jerry #1 + 2 = 3", "https://lumentra.example.org/reader/#lumentra");
    ASSERT_EQ(post.start(), Status::Finished);
    const fnd::Value list = json("/calls");
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0).get("path").asString(), "/method/wall.post");
    const std::string query = list.at(0).get("query").asString();
    // Python's own parser reads the query, so the escaping is not judged by the code that wrote
    // it. Blank values are kept so that a stray parameter, such as one cut off by a raw "&", still
    // appears among the keys.
    const std::string parsed
        = test::plistPython("from urllib.parse import parse_qs\n"
                            "q = parse_qs(path, keep_blank_values=True)\n"
                            "print(sorted(q.keys())); print(q['message']); print(q['attachment'])\n",
            query);
    EXPECT_EQ(parsed,
        "['access_token', 'attachment', 'message', 'owner_id']\n['Tom & Jerry #1 + 2 = 3']\n"
        "['https://lumentra.example.org/reader/#lumentra']\n");
}

TEST_F(VkontakteChain, ThePictureTakesFourCallsEachCarryingWhatTheOneBeforeGave)
{
    // The sides differ, so a picture that arrived turned or scaled would not read back as "600
    // 900".
    const fnd::Data picture = jpeg(600, 900);
    auto post = SHRVkontaktePost::picturePost(account(), picture, "War and Peace");
    ASSERT_EQ(post.start(), Status::Finished) << post.errorMessage();
    const std::vector<std::string> made = calls();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0], "/method/photos.getWallUploadServer?owner_id=42&access_token=T0k3n");
    EXPECT_EQ(made[1], "/upload?act=do_add&aid=1");
    // The server, photo and hash come from the upload's answer. The photo is itself JSON text,
    // [{"photo":"ab12","sizes":[]}], sent back whole and escaped.
    EXPECT_EQ(made[2],
        "/method/photos.saveWallPhoto?owner_id=42&access_token=T0k3n&server=621"
        "&photo=%5B%7B%22photo%22%3A%22ab12%22%2C%22sizes%22%3A%5B%5D%7D%5D&hash=f00d");
    EXPECT_EQ(
        made[3], "/method/wall.post?owner_id=42&access_token=T0k3n&message=War%20and%20Peace&attachment=photo42_1001");

    const fnd::Value upload = json("/uploads").at(0);
    const std::string type = upload.get("contentType").asString();
    // Only the start is compared, as the boundary has a tail of its own. The two spaces before
    // "boundary=" are part of what is sent.
    ASSERT_EQ(type.rfind("multipart/form-data;  boundary=0xKhTmLbOuNdArY-", 0), 0u) << type;
    // Nine is the length of "boundary=". The boundary is taken from the header so that the body's
    // last line is checked against the one announced.
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    EXPECT_EQ(upload.get("name").asString(), "photo");
    EXPECT_EQ(upload.get("filename").asString(), "photo.jpg");
    EXPECT_EQ(upload.get("partType").asString(), "image/jpg");
    EXPECT_EQ(upload.get("ending").asString(), "\r\n--" + boundary + "\r\n");
    std::string size;
    // djpeg writes a header of "P6", then "600 900", then "255", so the second line holds the
    // size; twenty bytes are enough to reach it.
    EXPECT_EQ(
        test::run("djpeg -pnm " + test::shellQuote(upload.get("file").asString()) + " | head -c 20 | sed -n 2p", &size),
        0);
    EXPECT_EQ(size, "600 900\n");
}

TEST_F(VkontakteChain, AStepThatFailsStopsTheChainThereWithOneFailure)
{
    // The count includes the failing call: an upload that fails leaves 2, the request for the
    // server and the upload itself.
    const struct {
        const char* step;
        size_t calls;
    } steps[] = {
        { "photos.getWallUploadServer", 1 },
        { "upload", 2 },
        { "photos.saveWallPhoto", 3 },
        { "wall.post", 4 },
    };
    // Only "error" carries words from the service; the other five modes must all end in the
    // sharer's general message.
    const struct {
        const char* mode;
        const char* message;
    } modes[] = {
        { "error", "Access denied" },
        { "empty", "VKontakte did not answer as expected. Please try again later." },
        { "garbage", "VKontakte did not answer as expected. Please try again later." },
        { "nothing", "VKontakte did not answer as expected. Please try again later." },
        { "drop", "VKontakte did not answer as expected. Please try again later." },
        { "huge", "VKontakte did not answer as expected. Please try again later." },
    };
    // Made once for all 24 rounds, since each picture runs cjpeg.
    const fnd::Data picture = jpeg(60, 90);
    for (const auto& step : steps) {
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string(step.step) + " " + mode.mode);
            control(std::string("reset=1&reply=") + step.step + ":" + mode.mode);
            auto post = SHRVkontaktePost::picturePost(account(), picture, "Title");
            EXPECT_EQ(post.start(), Status::Failed);
            EXPECT_EQ(post.errorMessage(), mode.message);
            EXPECT_EQ(calls().size(), step.calls);
        }
    }
}

TEST_F(VkontakteChain, ACaptchaHoldsTheChainAndItsAnswerRepeatsTheCall)
{
    // The captcha meets a text post at its only call and a picture post at its first of four, so
    // the second round also shows that the chain goes on after the answer.
    for (const char* where : { "wall.post", "photos.getWallUploadServer" }) {
        SCOPED_TRACE(where);
        control(std::string("reset=1&captcha=") + where);
        auto post = std::string(where) == "wall.post" ? SHRVkontaktePost::wallPost(account(), "text", std::nullopt)
                                                      : SHRVkontaktePost::picturePost(account(), jpeg(30, 20), "Title");
        ASSERT_EQ(post.start(), Status::NeedsCaptcha);
        EXPECT_EQ(post.captchaSid(), "7301");
        EXPECT_EQ(post.captchaImage(), "http://127.0.0.1:" + std::to_string(s_peer->port()) + "/captcha.png?sid=7301");
        // Taken while the chain is held, so it is also the index of the first call made after the
        // answer.
        const size_t before = calls().size();
        ASSERT_EQ(post.resumeWithCaptcha("abc"), Status::Finished) << post.errorMessage();
        const std::vector<std::string> made = calls();
        ASSERT_GT(made.size(), before);
        EXPECT_NE(made[before].find(std::string("/method/") + where + "?"), std::string::npos);
        EXPECT_NE(made[before].find("&captcha_sid=7301&captcha_key=abc"), std::string::npos) << made[before];
        // For the text this last call is the repeat itself; for the picture it is the chain's
        // final step.
        EXPECT_EQ(made.back().rfind("/method/wall.post?", 0), 0u);
    }
}

// A server that trickles its reply, never silent long enough for the idle time-out, holds a call no longer than its
// sixty seconds: the clock is moved on past them while the reply still trickles.
TEST_F(VkontakteChain, ACallToAServerThatTricklesEndsWithinItsTimeOut)
{
    control("reset=1&reply=wall.post:trickle");
    // The clock is made virtual before the call starts, so that the call's deadline is measured on
    // the clock the other thread moves.
    fnd::Clock::setVirtual(0);
    // Lets the mover stop waiting if the post ends before the peer has listed a call; without it
    // the join could hang.
    std::atomic<bool> done { false };
    std::thread mover([&] {
        while (!done && calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fnd::Clock::advance(SHRVkontaktePost::TimeoutInterval + 1);
    });
    // Real time, which the virtual clock does not touch, shows that the call was cut short and not
    // waited out.
    const auto start = std::chrono::steady_clock::now();
    auto post = SHRVkontaktePost::wallPost(account(), "Hello", std::nullopt);
    const Status status = post.start();
    done = true;
    // Joined before the real clock returns, so the advance cannot come after it; a thread still
    // joinable at its destruction would end the program.
    mover.join();
    fnd::Clock::setReal();
    EXPECT_EQ(status, Status::Failed);
    EXPECT_EQ(post.errorMessage(), "VKontakte did not answer as expected. Please try again later.");
    // The reply would take a hundred seconds to trickle in whole.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
