// The Flickr sharer against the loopback Flickr: a stored token checked, the picture uploaded with the form's
// values, the chosen groups added one by one, an expired token dropped; the share flow keeps the sharer for the
// share and lets go once. Logins live in the home's keychain file.
#include "share/services/flickr/SHRFlickr.h"

#include <dirent.h>

#include <random>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/oauth/SHROAuthView.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRShareFlow.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Supplies only the key and the secret. The configuration test swaps in a plain QVConfigurator,
// which sets neither, to see the sharer refuse.
class FlickrConfigurator : public QVConfigurator {
public:
    FlickrConfigurator()
    {
        set("flickrConsumerKey", "flickr-test-key");
        set("flickrSecretKey", "flickr-test-secret");
    }
};

// The upload files left in the temporary folder.
std::vector<std::string> leftUploads()
{
    // Matches on the name's prefix, so other temporary files don't count. A folder that can't be
    // opened gives an empty list, just as a folder without uploads does.
    std::vector<std::string> names;
    if (DIR* dir = opendir(fnd::AppHome::temporaryPath().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.starts_with(std::string(QFFlickrAPIRequestErrorDomain) + ".upload.")) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Records the failures a sharer tells its delegate. Both vectors grow together, so uploadsLeft[i]
// belongs to errors[i], and a test that clears one has to clear the other.
struct Failures : SHRSharerDelegate {
    std::vector<fnd::Error> errors;
    // The upload files still there as each failure is told.
    std::vector<std::vector<std::string>> uploadsLeft;
    void sharerFailedWithError(SHRSharer&, const fnd::Error& error, bool) override
    {
        errors.push_back(error);
        // Read inside the callback, because a look after the share could not tell whether the file
        // went before or after the failure was told.
        uploadsLeft.push_back(leftUploads());
    }
    void sharerStartedSending(SHRSharer&) override { }
    void sharerFinishedSending(SHRSharer&) override { }
};

gfx::ImageRef picture(int width, int height)
{
    auto context = gfx::BitmapContext::createOpaque(width, height);
    // The fixed seed gives the same sequence of numbers on every run, so the picture doesn't vary
    // between runs.
    std::mt19937 random(5);
    // Paints blocks of 4 by 4 pixels: 64 by 48 makes 16 columns and 12 rows, 192 blocks in all.
    // The step assumes nothing about the size; a block at the edge may reach past it.
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) {
            context->setFillColor(gfx::Color((random() % 256) / 255.0, (random() % 256) / 255.0, 0.5, 1));
            context->fillRect(gfx::Rect(x, y, 4, 4));
        }
    return gfx::Image::withContext(*context);
}

// Time stands still unless the test moves it, for as long as this lives.
struct VirtualClock {
    VirtualClock() { fnd::Clock::setVirtual(0); }
    ~VirtualClock() { fnd::Clock::setReal(); }
};

std::string fetch(const std::string& url)
{
    fnd::Error error;
    auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), nullptr, &error);
    return body ? std::string(body->begin(), body->end()) : std::string();
}

class SHRFlickrTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        // The peer is a member, so it exists before this runs and its port is known. All three
        // roles point at the one loopback origin, which is why a single log shows REST calls and
        // uploads in the order they came.
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            setenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        // The shared configuration outlives a single test, so the old one is dropped before this
        // test's own is installed.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<FlickrConfigurator>());
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // Start and finish land in m_events in the order they are posted. The tests wait for the
        // finish as the last entry, and a failed share shows by its absence.
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification })
            m_observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { m_events.push_back(name); }));
        // Remembers how long the peer's log already is, so that logged() returns only what is
        // added after this point.
        m_logStart = fetch(m_peer.url("/log")).size();
    }
    void TearDown() override
    {
        // The observers' blocks write to m_events through this fixture, so they are removed before
        // the shared helper is reset.
        m_observers.clear();
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            unsetenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str());
    }
    std::vector<std::string> logged() const
    {
        std::vector<std::string> lines;
        std::string text = fetch(m_peer.url("/log")).substr(m_logStart);
        // Each pass takes the text up to the next newline and goes on just behind it, which
        // requires the log's last line to end in a newline too. A logged value that holds a line
        // break therefore comes out as two lines.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    // A sharer with a picture and the share form's values, as the form leaves them.
    // Sends as the share flow does: the flow keeps the sharer until the share ends.
    static bool send(const std::shared_ptr<SHRFlickr>& flickr)
    {
        SHRShareFlow::shared().keep(flickr);
        return flickr->send();
    }
    // The groups argument is the value of the form's group field. "Select Group" is the picker's
    // untouched default and leads to no group call; "Sailing club" is the name of a group that the
    // picture should be added to.
    std::shared_ptr<SHRFlickr> sharer(const std::string& title, const std::string& groups)
    {
        auto flickr = std::make_shared<SHRFlickr>();
        auto item = std::make_shared<SHRItem>(SHRItem::withImage(picture(64, 48), title));
        item->setCustomValue("1", "is_public");
        item->setCustomValue("0", "is_friend");
        item->setCustomValue("1", "is_family");
        item->setCustomValue("Harbour at dawn", "description");
        item->setCustomValue(groups, "postgroup");
        flickr->setItem(item);
        flickr->setShareDelegate(m_failures);
        return flickr;
    }
    bool waitFor(const std::function<bool()>& done)
    {
        // Turns the main loop, where the replies and notifications arrive, until the condition
        // holds. Any other result, such as running into the limit of 60, counts as false and fails
        // the caller's assertion.
        return fnd::RunLoop::main().runUntil(done, 60) == fnd::RunLoopResult::Finished;
    }

    test::HttpPeer m_peer { "flickr_peer.py" };
    ui::TestDriver m_driver;
    std::shared_ptr<Failures> m_failures = std::make_shared<Failures>();
    std::vector<std::string> m_events;
    std::vector<fnd::ScopedObserver> m_observers;
    size_t m_logStart = 0;
};

TEST_F(SHRFlickrTest, IsConfiguredOnlyWithItsOriginsAndAKey)
{
    EXPECT_TRUE(SHRFlickr().isConfigured());
    unsetenv("LUMENTRA_FLICKR_UPLOAD_ADDRESS");
    EXPECT_FALSE(SHRFlickr().isConfigured());
    // Runs the set-up again to put back the upload address removed above, so that the last check
    // fails for the lack of a key and not of an origin.
    SetUp();
    SHRConfiguration::forgetSharedInstanceForTesting();
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    EXPECT_FALSE(SHRFlickr().isConfigured());
}

TEST_F(SHRFlickrTest, AStoredTokenIsCheckedThenThePictureGoesUpAsPhotoAndUntouchedGroupsEndTheShare)
{
    SHRCredentials::setAuthValue("token-ok", SHRFlickrAuthTokenKey, "SHRFlickr");
    std::weak_ptr<SHRFlickr> watched;
    {
        // The inner scope drops the test's own reference right after the send. From then on only
        // the share flow keeps the sharer alive, and the weak pointer shows when it lets go.
        auto flickr = sharer("", "Select Group");
        watched = flickr;
        EXPECT_TRUE(flickr->isAuthorized());
        ASSERT_TRUE(send(flickr));
        EXPECT_TRUE(SHRShareFlow::shared().isRunning(*flickr));
    }
    ASSERT_TRUE(waitFor([&] { return !m_events.empty() && m_events.back() == SHRSendDidFinishNotification; }));
    EXPECT_EQ(m_events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));
    EXPECT_TRUE(m_failures->errors.empty());
    const std::vector<std::string> lines = logged();
    // Just the token check and the upload: with the group field untouched, no groups.pools.add
    // follows.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "flickr.auth.checkToken sig=ok auth_token=token-ok");
    EXPECT_TRUE(lines[1].starts_with("upload sig=ok filename='")) << lines[1];
    // The text up to and including the opening quote has 24 characters and a UUID has 36, so the
    // character at index 60 must be the closing quote.
    EXPECT_EQ(lines[1].substr(24 + 36, 1), "'") << lines[1]; // a UUID for the empty title
    EXPECT_NE(lines[1].find("type=image/jpeg"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("auth_token=token-ok description=Harbour at dawn is_family=1 is_friend=0 is_public=1 "
                            "tags= title=photo"),
        std::string::npos)
        << lines[1];
    // The photo is a JPEG of the picture's size, as djpeg reads it.
    const std::string photo = fetch(m_peer.url("/photo"));
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), photo);
    std::string decoded;
    // The header "P6\n64 48\n255\n" takes 3 + 6 + 4 = 13 bytes, so the first 20 are enough to
    // check the size without holding the pixels.
    ASSERT_EQ(test::run("djpeg -pnm " + dir.file("photo.jpg") + " | head -c 20", &decoded), 0);
    EXPECT_TRUE(decoded.starts_with("P6\n64 48\n255\n")) << decoded;
    // Let go once the share ended, on the next turn.
    ASSERT_TRUE(waitFor([&] { return watched.expired(); }));
}

TEST_F(SHRFlickrTest, TheChosenGroupsAreAddedOneByOneWithTheUploadedPhoto)
{
    SHRCredentials::setAuthValue("token-ok", SHRFlickrAuthTokenKey, "SHRFlickr");
    // Quotes and a line break in the title test the file name: both are removed there, giving
    // "Regatta finishline", while the title itself is sent with its line break.
    auto flickr = sharer("Regatta \"finish\"\nline", "Sailing club");
    SHRFormOptionController picker(SHRFormFieldSettings::label("Post To Groups", "postgroup",
                                       SHRFormFieldTypeOptionPicker, "Select Group", fnd::Value::dictionary()),
        nullptr);
    // Fetches the user's groups as opening the picker would. The form holds only the group's name,
    // and the add call at the end needs its id, G1.
    flickr->optionControllerEnumerateOptions(picker);
    // The log alone is not enough: the peer may have noted the call before the sharer has its
    // reply. Waiting for the request to stop as well makes sure the groups have arrived before the
    // send.
    ASSERT_TRUE(waitFor([&] { return !logged().empty() && !flickr->flickrRequest()->isRunning(); }));
    ASSERT_TRUE(send(flickr));
    ASSERT_TRUE(waitFor([&] { return !m_events.empty() && m_events.back() == SHRSendDidFinishNotification; }));
    // The title's line break shows in the peer's log as a line of its own; the file name has none.
    const std::vector<std::string> lines = logged();
    // Four calls make five lines, since the upload's title breaks its entry in two. Index 3 holds
    // the rest of the upload, so the group call is at index 4.
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "flickr.groups.pools.getGroups sig=ok auth_token=token-ok");
    EXPECT_EQ(lines[1], "flickr.auth.checkToken sig=ok auth_token=token-ok");
    EXPECT_TRUE(lines[2].starts_with("upload sig=ok filename='Regatta finishline' ")) << lines[2];
    EXPECT_EQ(lines[4], "flickr.groups.pools.add sig=ok auth_token=token-ok group_id=G1 photo_id=4321");
}

TEST_F(SHRFlickrTest, AnExpiredTokenFailsTheCheckAndIsDropped)
{
    SHRCredentials::setAuthValue("expired", SHRFlickrAuthTokenKey, "SHRFlickr");
    std::weak_ptr<SHRFlickr> watched;
    {
        auto flickr = sharer("t", "Select Group");
        watched = flickr;
        ASSERT_TRUE(send(flickr));
    }
    ASSERT_TRUE(waitFor([&] { return !m_failures->errors.empty(); }));
    // The service's own error domain shows that the peer answered and refused the token, unlike
    // the transport errors in the upload test, which leave the stored token alone.
    EXPECT_EQ(m_failures->errors.front().domain(), QFFlickrServiceErrorDomain);
    EXPECT_EQ(m_failures->errors.front().code(), 98);
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, "SHRFlickr"));
    ASSERT_TRUE(waitFor([&] { return watched.expired(); }));
    // Counted again once the sharer is gone, so a second report made while it was ending would
    // show.
    EXPECT_EQ(m_failures->errors.size(), 1u);
    // A new sharer has only the stored login to go by, so this shows that the token is gone for
    // later shares as well.
    EXPECT_TRUE(SHRFlickr().isAuthorized() == false);
}

TEST_F(SHRFlickrTest, TheWebLoginsFrobBecomesTheStoredTokenAndTheShareGoesOn)
{
    auto flickr = sharer("t", "Select Group");
    EXPECT_FALSE(flickr->isAuthorized());
    EXPECT_EQ(flickr->authorizeCallbackURL(), "app://flickr");
    // Without a frob dictionary the address carries only the key, the permission and the
    // signature; the frob comes back later with the callback.
    const std::string login = flickr->flickrContext()->loginURLFromFrobDictionary(nullptr, QFFlickrWritePermission);
    EXPECT_TRUE(login.starts_with(m_peer.url("/services/auth/?api_key=flickr-test-key&perms=write&api_sig="))) << login;
    auto view = SHROAuthView::create(login, flickr);
    // Hands the sharer the callback's result directly, as the login view would after a successful
    // redirect, so no page has to be loaded. The sharer then trades the frob for a token.
    flickr->tokenAuthorizeView(*view, true, std::map<std::string, std::string> { { "frob", "F" } }, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return flickr->isAuthorized() && !flickr->flickrRequest()->isRunning(); }));
    EXPECT_EQ(logged(), std::vector<std::string> { "flickr.auth.getToken sig=ok frob=F" });
    EXPECT_EQ(SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, "SHRFlickr"), "token-ok");
    EXPECT_TRUE(m_failures->errors.empty());
    // Logged out: the token goes from the keychain and from the context.
    flickr->logout();
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, "SHRFlickr"));
    EXPECT_FALSE(flickr->isAuthorized());
}

// The upload's reply goes wrong in each way a network or a service can: the share fails once, the sharer lets go of
// itself, the stored token stays, and the temporary upload file is gone.
TEST_F(SHRFlickrTest, AnUploadWhoseReplyGoesWrongFailsTheShareOnceAndLeavesNothingBehind)
{
    struct Row {
        const char* fault;
        long code;
    } rows[] = {
        { "kind=garbage", QFFlickrAPIRequestFaultyReplyError },
        { "kind=drop", QFFlickrAPIRequestConnectionError },
        { "kind=stall", QFFlickrAPIRequestTimeoutError },
        { "kind=huge&bytes=50000000", QFFlickrAPIRequestFaultyReplyError },
        { "kind=huge&bytes=50000000&length=0", QFFlickrAPIRequestFaultyReplyError },
    };
    SHRCredentials::setAuthValue("token-ok", SHRFlickrAuthTokenKey, "SHRFlickr");
    VirtualClock clock;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        m_events.clear();
        m_failures->errors.clear();
        m_failures->uploadsLeft.clear();
        // Arms the fault for the upload only, so the token check before it still succeeds and the
        // share gets as far as sending the picture.
        ASSERT_EQ(fetch(m_peer.url(std::string("/fault?at=upload&") + row.fault)), "set");
        const size_t linesBefore = logged().size();
        std::weak_ptr<SHRFlickr> watched;
        {
            // A group is chosen so that a share that wrongly went on after the bad reply would
            // show up as an extra groups.pools.add line.
            auto flickr = sharer("t", "Sailing club");
            watched = flickr;
            ASSERT_TRUE(send(flickr));
        }
        // The bytes come in real time; the silence of a stalled reply is counted on the clock, a second at a time,
        // from the moment the peer has the upload.
        ASSERT_TRUE(waitFor([&] {
            const std::vector<std::string> lines = logged();
            return !m_failures->errors.empty() || (lines.size() > linesBefore && lines.back().starts_with("upload "));
        }));
        // Steps the still clock by at most 120 seconds, with a short turn of the loop after each
        // so that a timeout can fire and be told. Rows that have failed by now skip the loop.
        for (int second = 0; second < 120 && m_failures->errors.empty(); ++second) {
            fnd::Clock::advance(1);
            fnd::RunLoop::main().runUntil([&] { return !m_failures->errors.empty(); }, 0.05);
        }
        ASSERT_TRUE(waitFor([&] { return watched.expired(); }));
        // Gives anything still queued a turn first, so that the count of one below also rules out
        // a second failure arriving late.
        fnd::RunLoop::main().runPending();
        ASSERT_EQ(m_failures->errors.size(), 1u);
        EXPECT_EQ(m_failures->errors.front().domain(), QFFlickrAPIRequestErrorDomain);
        EXPECT_EQ(m_failures->errors.front().code(), row.code);
        EXPECT_EQ(m_events, std::vector<std::string> { SHRSendDidStartNotification });
        EXPECT_EQ(m_failures->uploadsLeft.front(), std::vector<std::string>());
        EXPECT_EQ(leftUploads(), std::vector<std::string>());
        EXPECT_EQ(SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, "SHRFlickr"), "token-ok");
        const std::vector<std::string> lines = logged();
        // Each row adds two lines, the token check and the upload: the first row goes from 0 to 2,
        // the next from 2 to 4. More would mean a retry or a group call.
        ASSERT_EQ(lines.size(), linesBefore + 2);
        EXPECT_TRUE(lines.back().starts_with("upload sig=ok")) << lines.back();
    }
}

TEST_F(SHRFlickrTest, ASharerLetGoWhileItsGroupsAreFetchedCancelsTheFetch)
{
    SHRCredentials::setAuthValue("token-ok", SHRFlickrAuthTokenKey, "SHRFlickr");
    SHRFormOptionController picker(SHRFormFieldSettings::label("Post To Groups", "postgroup",
                                       SHRFormFieldTypeOptionPicker, "Select Group", fnd::Value::dictionary()),
        nullptr);
    // Held weakly, so that the test itself doesn't keep the request alive; it must go together
    // with the sharer that owns it.
    std::weak_ptr<QFFlickrAPIRequest> request;
    {
        auto flickr = sharer("t", "Select Group");
        flickr->optionControllerEnumerateOptions(picker);
        request = flickr->flickrRequest();
        EXPECT_TRUE(request.lock()->isRunning());
    }
    // Nothing is left to hear the reply, and nothing holds the request.
    EXPECT_TRUE(request.expired());
    // A second, complete share serves as the fence. By the time it finishes, the peer and the main
    // loop have worked through a whole check and upload, so a stray failure from the dropped fetch
    // would have had time to reach the shared delegate.
    auto fence = sharer("t", "Select Group");
    ASSERT_TRUE(send(fence));
    ASSERT_TRUE(waitFor([&] { return !m_events.empty() && m_events.back() == SHRSendDidFinishNotification; }));
    EXPECT_TRUE(m_failures->errors.empty());
}

} // namespace
