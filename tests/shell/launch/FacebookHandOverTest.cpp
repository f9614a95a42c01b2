// A Facebook login that left for the browser comes back as a second start of the application with the login's
// return address: the running instance (this program, serving over the session bus as the application does) takes it
// from the real `lumentra` started over the same home, logs in and shares the picture kept across the trip.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/book/BookSharePresenter.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/SHRFacebook.h"
#include "share/services/facebook/client/Facebook.h"
#include "share/ui/SHR.h"
#include "shell/launch/AppShellServices.h"
#include "shell/launch/ApplicationInstance.h"
#include "shell/launch/ShellConfiguration.h"
#include "shell/launch/epubAppDelegate.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/core/Application.h"
#include "ui/core/Device.h"
#include "ui/testing/TestDriver.h"
#include "util/json/trace/TRJSON.h"

// POSIX leaves the declaration of environ to the program. The child is spawned with it, so it also
// gets the LUMENTRA_FACEBOOK_ addresses that SetUp() puts in the environment of this process.
extern char** environ;

using namespace lumentra;

namespace {

// The scheme is "fb" followed by the application id given to setAppId() in SetUp(), and the same
// text, percent-encoded, is expected as the redirect_uri of the login page. The three must change
// together. The test appends the token as the fragment.
constexpr const char* kReturn = "fb502719384620157://authorize";

// A program run beside the test, its output kept in a file; reaped without blocking.
class Child {
public:
    // argv[0] must be a path: posix_spawn, unlike posix_spawnp, does not search PATH. A failed
    // spawn does not throw; started() tells of it.
    Child(const std::vector<std::string>& argv, const std::string& output)
    {
        // The pointers borrow the strings of argv, which outlive the call. The array has to end in
        // a null pointer.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order they are added. Standard output is opened on
        // the file first, then standard error is made a duplicate of it, so both share one file
        // offset and do not overwrite each other.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // After a failed spawn the pid is not to be relied on. The -1 keeps the destructor from
        // signalling, as it kills only a pid above 0.
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // An assertion that returns early from the test may leave the program running. It is killed
    // and then waited for, so neither a process nor a zombie stays behind; ended() first reaps one
    // that has already finished.
    ~Child()
    {
        if (m_pid > 0 && !ended()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it is reaped. A child
    // can be reaped only once, so the result is remembered in m_ended instead of asking again.
    bool ended()
    {
        if (m_ended) return true;
        m_ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return m_ended;
    }
    // Gives -1 until ended() has seen the end, and also when a signal ended the program, so 0
    // stands only for a normal exit with status 0.
    int exitStatus() const { return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

// A picture of one plain colour: the test recognises it at the peer by its size alone.
gfx::ImageRef picture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    context->setFillColor(gfx::Color(0.2, 0.6, 0.3, 1));
    context->fillRect({ 0, 0, double(width), double(height) });
    return gfx::Image::withContext(*context);
}

// Points the Facebook addresses at a loopback peer and gives the shared application a real
// delegate, so that a URL delivered to it takes the application's own path. Much of what SetUp()
// touches is shared by the whole process, which is why TearDown() undoes it piece by piece.
class FacebookHandOver : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // The four addresses are in the environment before the share configuration is forgotten
        // and installed anew, and before a child is spawned that inherits them.
        const std::string origin = m_peer.url("");
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        SHRConfiguration::forgetSharedInstanceForTesting();
        m_services.installShareConfiguration();
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // The test starts from a user who is not logged in; a token left over would make
        // isAuthorized() true and no login would begin.
        SHRFacebook::flushAccessToken();
        SHRFacebook::facebook().setAppId("502719384620157");
        // The login leaves for the browser (a recording opener here) and comes back by the return address.
        ui::Device::currentDevice().setMultitaskingSupportedForTesting(true);
        m_delegate = std::make_shared<epubAppDelegate>(m_services, m_driver.windowRef(), ShellConfiguration::fromBundle());
        ui::Application::sharedApplication().setDelegate(m_delegate);
    }
    void TearDown() override
    {
        // The application lets go of the delegate before the fixture drops its own reference, so
        // no URL can reach it during the rest of the clean-up.
        ui::Application::sharedApplication().setDelegate(nullptr);
        m_delegate.reset();
        ui::Device::currentDevice().setMultitaskingSupportedForTesting(false);
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        BookSharePresenter::install(nullptr);
        SHRConfiguration::forgetSharedInstanceForTesting();
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            unsetenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str());
    }
    std::string get(const std::string& path)
    {
        auto body = fnd::dataWithContentsOfURL(m_peer.url(path));
        return body ? std::string(body->begin(), body->end()) : "";
    }
    // A folder that does not exist counts as holding no pictures.
    std::vector<std::string> storedPictures() const
    {
        std::vector<std::string> names;
        const std::string folder = caches() + "/SHRImage";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path());
        return names;
    }

    // Members are destroyed in reverse order: the delegate, built from the services and the
    // driver's window, stands after both.
    test::HttpPeer m_peer { "graph_peer.py" };
    ui::TestDriver m_driver;
    AppShellServices m_services { "" };
    std::shared_ptr<epubAppDelegate> m_delegate;
};

} // namespace

TEST_F(FacebookHandOver, ASecondStartWithTheReturnAddressLogsTheRunningInstanceInAndSharesTheKeptPicture)
{
    // The claim comes before the second start and is held to the end of the test, so that the
    // other process finds this one as the running instance.
    std::unique_ptr<ApplicationInstance> instance = ApplicationInstance::claim(fnd::AppHome::root());
    if (instance->role() == ApplicationInstance::Role::Alone) GTEST_SKIP() << "no session bus";
    ASSERT_EQ(instance->role(), ApplicationInstance::Role::Primary);
    // As the application serves: each URL handed over goes to its delegate.
    ASSERT_TRUE(instance->serve([](const std::vector<std::string>& urls) {
        for (const std::string& url : urls) ui::Application::sharedApplication().deliverOpenURL(url);
    }));

    auto sharer = std::make_shared<QVSHRFacebook>();
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withImage(picture(48, 32), std::string("Cover"))));
    ASSERT_FALSE(sharer->isAuthorized());
    sharer->promptAuthorization();
    ASSERT_EQ(m_driver.openedURLs().size(), 1u) << "no program takes fbauth: the browser gets the login page";
    const std::string opened = m_driver.openedURLs()[0];
    // rfind with position 0 looks at the very start only, so this checks that the opened address
    // begins with the peer's login page.
    EXPECT_EQ(opened.rfind(m_peer.url("/dialog/oauth?"), 0), 0u) << opened;
    EXPECT_NE(opened.find("redirect_uri=fb502719384620157%3A%2F%2Fauthorize"), std::string::npos) << opened;
    ASSERT_EQ(storedPictures().size(), 1u);
    sharer.reset(); // the login keeps it

    // Declared before the observers, whose callbacks refer to it, and so destroyed after them.
    // Both the success and the failure notification are recorded: the comparison with a single
    // success further down also rules out a failure or a second finish.
    std::vector<std::string> outcomes;
    std::vector<fnd::ScopedObserver> observers;
    for (const char* name : { SHRSendDidFinishNotification, SHRSendDidFailWithErrorNotification })
        observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                name, [&outcomes, name](const fnd::Notification&) { outcomes.push_back(name); }));
    get("/token?t=T0K3N");
    const std::string output = m_home.path() + "/second-start.txt";
    // The home is the one claimed above; over another home the second start would not meet this
    // instance.
    Child second({ LUMENTRA_APP, "--home", fnd::AppHome::root(),
                     std::string(kReturn) + "#access_token=T0K3N&expires_in=3600" },
        output);
    ASSERT_TRUE(second.started());
    // A second start that fails ends the wait: no login can follow it.
    EXPECT_TRUE(m_driver.runUntil(
        [&] { return second.ended() && (!outcomes.empty() || second.exitStatus() != 0); }, 120))
        << test::readFile(output);
    EXPECT_EQ(second.exitStatus(), 0) << test::readFile(output);
    EXPECT_EQ(outcomes, std::vector<std::string> { SHRSendDidFinishNotification });

    // Logged in: the token is kept, the picture went to the photos and its file is gone.
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey(SHRFacebook::kAccessTokenKey).asString(), "T0K3N");
    // The return address says expires_in=3600, so the expiry must lie about 3600 seconds from now;
    // the 60 either way allow for the time the hand-over took.
    ASSERT_TRUE(defaults.objectForKey(SHRFacebook::kExpiryDateKey).isDate());
    EXPECT_NEAR(defaults.objectForKey(SHRFacebook::kExpiryDateKey).asDate() - fnd::Date::now().secondsSinceReferenceDate,
        3600, 60);
    EXPECT_TRUE(storedPictures().empty());
    TRJSON json;
    // A log that cannot be read becomes an empty array, so the size check below fails instead of
    // the access to the first record.
    const fnd::Value records = json.objectWithString(get("/log")).value_or(fnd::Value::array());
    ASSERT_EQ(records.asArray().size(), 1u);
    const fnd::Dictionary& record = records.asArray()[0].asDictionary();
    EXPECT_EQ(record.at("path").asString(), "/me/photos");
    EXPECT_EQ(record.at("fields").asDictionary().at("caption").asString(), "Cover");
    ASSERT_EQ(record.at("files").asArray().size(), 1u);
    const auto& file = record.at("files").asArray()[0].asDictionary();
    // Width first, then height, as given to picture(48, 32).
    EXPECT_EQ(file.at("png_size").asArray()[0].asInt(), 48);
    EXPECT_EQ(file.at("png_size").asArray()[1].asInt(), 32);
}
