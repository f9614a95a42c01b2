// The reading screen under a service's login page, on a virtual X server against the loopback OAuth peer: a passage
// shared to Twitter from the text menu brings up the web login over the book; once it closes, by Cancel or after a
// login and a tweet sent, the reader carries on: the selection is gone, taps reach the surface, pages turn and are
// drawn, the surface is made again on a turn of the device, and another book opens.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookSharePresenter.h"
#include "share/core/SHRConfiguration.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRTwitter.h"
#include "share/services/ShareServices.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/ShareSheetPresenter.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "web/WebView.h"

namespace lumentra {
namespace {

constexpr double kPatience = 60;

std::string fetchText(const std::string& url)
{
    fnd::Error error;
    auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), nullptr, &error);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The application's configuration with the callback on a loopback port where nothing listens: the redirect to it is
// caught, never loaded.
class LoopbackCallbackConfigurator : public QVConfigurator {
public:
    explicit LoopbackCallbackConfigurator(const std::string& callback)
    {
        set("twitterCallbackUrl", fnd::Value(callback));
    }
};

SHROAuthView* shownLoginView()
{
    auto current = SHR::currentHelper().currentView();
    if (!current) return nullptr;
    if (auto* view = dynamic_cast<SHROAuthView*>(current.get())) return view;
    auto* wrapper = dynamic_cast<ui::NavigationController*>(current.get());
    return wrapper ? dynamic_cast<SHROAuthView*>(wrapper->topViewController()) : nullptr;
}

class ReaderShareLoginTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display for web pages: the suite runs under xvfb-run";
        test::ReaderTest::SetUp();
        fnd::Bundle::main().setLanguage("en");
        const std::string origin = m_peer.url("");
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
        setenv("LUMENTRA_TWITTER_API_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_TWITTER_IMAGEHOST_ADDRESS", origin.c_str(), 1);
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<LoopbackCallbackConfigurator>(m_callback));
        SHR::currentHelper().resetForTesting();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        registerShareServices();
        BookSharePresenter::install(std::make_shared<ShareSheetPresenter>());
        fetchText(m_peer.url("/control?callback=" + fnd::percentEscape(m_callback) + "&dir="
            + fnd::percentEscape(m_home.path())));
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        BookSharePresenter::install(nullptr);
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        unsetenv("LUMENTRA_TWITTER_API_ADDRESS");
        unsetenv("LUMENTRA_TWITTER_IMAGEHOST_ADDRESS");
        fnd::Bundle::main().setLanguage("");
        test::ReaderTest::TearDown();
    }

    bool waitFor(ui::TestDriver& driver, const std::function<bool()>& done)
    {
        return driver.runUntil(
            [&] {
                if (done()) return true;
                driver.advance(0.05);
                return done();
            },
            kPatience);
    }
    static bool selectAWord(ui::TestDriver& driver, EMBookViewController& reader)
    {
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        for (double y = frame.minY() + 120; y < frame.maxY() - 80; y += 23) {
            driver.longPress({ frame.midX(), y });
            driver.advance(0.3);
            if (driver.visibleMenu() && !reader.bookView()->selectedText().empty()) return true;
            driver.tap({ frame.midX(), frame.maxY() - 30 });
            driver.advance(0.5);
        }
        return false;
    }
    // Shares a word of the page to Twitter and answers the login page once it shows.
    SHROAuthView* shareToTheLoginPage(ui::TestDriver& driver, EMBookViewController& reader)
    {
        if (!selectAWord(driver, reader)) return nullptr;
        if (!driver.pressMenuItem(fnd::localizedString("STRING_SHARE"))) return nullptr;
        if (!driver.pressActionSheetButton("Twitter")) return nullptr;
        SHROAuthView* login = nullptr;
        const bool shown = driver.runUntil(
            [&] {
                login = shownLoginView();
                return login && login->webView().framesReceived() > 0 && !login->webView().isLoading()
                    && login->webView().stringByEvaluatingJavaScriptFromString("document.title") == "Authorize";
            },
            kPatience);
        return shown ? login : nullptr;
    }

    // What the reader does once the login page has closed: the passage's selection goes at the first tap, as after
    // any share; the next tap turns the page, which is drawn; the text menu comes up again; a turn of the device
    // makes the surface anew, which draws its pages and turns them; and another screen over a book opens.
    void expectReadingCarriesOn(
        ui::TestDriver& driver, test::Reading& reading, const test::OpenBook& book, const std::string& name)
    {
        EMBookViewController& reader = *reading.reader;
        driver.advance(1);
        ASSERT_TRUE(reader.bookView());
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        const gfx::Point right { frame.maxX() - 20, frame.midY() };
        driver.tap(right);
        driver.advance(1);
        EXPECT_TRUE(reader.bookView()->selectedText().empty()) << "the tap ended the selection";
        EXPECT_FALSE(driver.visibleMenu());

        auto turnDraws = [&](const std::string& what) {
            SCOPED_TRACE(what);
            const test::Place before = test::shownPlace(reader);
            const std::vector<uint8_t> shown = driver.window().frame().rgbaBytes();
            const gfx::Rect now = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
            driver.tap({ now.maxX() - 20, now.midY() });
            driver.advance(2);
            EXPECT_NE(test::shownPlace(reader).offset, before.offset) << "the page turned";
            EXPECT_NE(driver.window().frame().rgbaBytes(), shown) << "the turned page is drawn";
        };
        turnDraws("portrait");
        snapshot(driver, name + "-turned");
        ASSERT_TRUE(selectAWord(driver, reader)) << "the text menu comes up";
        driver.tap(right);
        driver.advance(1);

        const std::shared_ptr<EMEAGLBookView> portrait = reader.bookView();
        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
        ASSERT_TRUE(test::settle(driver, reader));
        ASSERT_TRUE(reader.bookView()) << "the surface was made anew";
        EXPECT_NE(reader.bookView(), portrait);
        EXPECT_EQ(reader.bookView()->mode(), reader.geometryFor(ui::InterfaceOrientation::LandscapeLeft).mode);
        driver.advance(1);
        snapshot(driver, name + "-landscape");
        turnDraws("landscape");

        test::Reading again = test::pushReader(driver, book);
        ASSERT_TRUE(test::settle(driver, *again.reader));
        EXPECT_TRUE(again.reader->bookView()) << "another book opens";
        reading = std::move(again);
    }
    // The activity display's message: under the spinner while working, in the middle when done.
    static std::string hudText()
    {
        SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
        if (!hud.superview() || hud.isHidden()) return "";
        for (ui::Label* label : { hud.subMessageLabel(), hud.centerMessageLabel() })
            if (label && label->superview() && !label->text().empty()) return label->text();
        return "";
    }
    std::string peerLog() const { return fetchText(m_peer.url("/control/log")); }
    static void snapshot(ui::TestDriver& driver, const std::string& name)
    {
        EXPECT_TRUE(driver.snapshot(test::artifact("share-login-" + name)));
    }

    test::HttpPeer m_peer { "oauth_provider.py" };
    std::string m_callback;
};

TEST_F(ReaderShareLoginTest, ReadingCarriesOnAfterTheLoginPageIsCancelled)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    ASSERT_TRUE(test::settle(driver, *reading.reader));

    ASSERT_TRUE(shareToTheLoginPage(driver, *reading.reader)) << hudText();
    driver.advance(1);
    snapshot(driver, "login-page");
    ASSERT_TRUE(driver.pressButton("Cancel"));
    ASSERT_TRUE(waitFor(driver, [&] { return !SHR::currentHelper().currentView(); }));
    EXPECT_EQ(peerLog().find("access_token"), std::string::npos) << "nothing was authorized";
    expectReadingCarriesOn(driver, reading, book, "cancelled");
}

TEST_F(ReaderShareLoginTest, ReadingCarriesOnAfterASignInAndATweetSent)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    ASSERT_TRUE(test::settle(driver, *reading.reader));

    SHROAuthView* login = shareToTheLoginPage(driver, *reading.reader);
    ASSERT_TRUE(login) << hudText();
    driver.advance(1);
    // The peer's login form signs in on a tap anywhere on it.
    const gfx::Rect page = login->webView().convertRectToView(login->webView().bounds(), nullptr);
    driver.tap({ page.midX(), page.midY() });
    ASSERT_TRUE(waitFor(driver, [] { return dynamic_cast<SHRTwitter*>(SHR::currentHelper().currentView().get()); }))
        << peerLog();
    driver.advance(1);
    ASSERT_TRUE(driver.pressButton("Send to Twitter"));
    ASSERT_TRUE(waitFor(driver, [&] { return hudText() == "Saved!"; })) << peerLog();
    ASSERT_TRUE(waitFor(driver, [&] { return !SHR::currentHelper().currentView() && hudText().empty(); }));
    EXPECT_NE(peerLog().find("status "), std::string::npos) << peerLog();
    expectReadingCarriesOn(driver, reading, book, "sent");
}

} // namespace
} // namespace lumentra
