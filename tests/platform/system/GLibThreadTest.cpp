// The one thread that calls GLib, shared by the session bus, GeoClue and the keychain. The bus cases run in a
// private session bus (ctest runs the program under dbus-run-session) where a Secret Service owns its name but
// never answers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Thread.h"
#include "support/AppHomeTest.h"
#include "system/GLibThread.h"
#include "system/GeoClueLocation.h"
#include "system/Keychain.h"
#include "system/SessionBus.h"

using namespace lumentra;
using namespace lumentra::sys;

namespace {

int threadsNamed(const std::string& name)
{
    int count = 0;
    for (const fnd::Thread::Record& thread : fnd::Thread::liveThreads()) count += thread.name == name;
    return count;
}

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const fnd::Thread::Record& thread : fnd::Thread::liveThreads()) names.push_back(thread.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the threads the program ran on their own before GLib's road: none of them may be left.
constexpr const char* kRetiredThreads[] = { "keychain watchdog", "session bus", "GeoClue watch" };

// A work item that the GLib thread runs from its context later, never inline.
void later(std::function<void()> work)
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, GLibThread::context());
    g_source_unref(source);
}

} // namespace

TEST(GLibThread, RunsHandedWorkOnItsListedThreadAndAWaitThereLetsTheCallbackRun)
{
    std::string ranOn;
    GLibThread::invokeAndWait([&] { ranOn = fnd::Thread::currentName(); });
    EXPECT_EQ(ranOn, GLibThread::kName);
    EXPECT_EQ(threadsNamed(GLibThread::kName), 1);
    EXPECT_FALSE(GLibThread::isCurrent());

    // A caller on the GLib thread itself waits for a callback that the same thread runs.
    const struct {
        const char* name;
        bool answered;
    } rows[] = { { "answered", true }, { "never answered", false } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto call = std::make_shared<GLibCall>();
        bool ended = false;
        bool cancelled = false;
        GLibThread::invokeAndWait([&] {
            EXPECT_TRUE(GLibThread::isCurrent());
            if (row.answered) later([call] { call->finish(); });
            ended = call->wait(row.answered ? 60 : 0.05);
            cancelled = g_cancellable_is_cancelled(call->cancellable());
        });
        EXPECT_EQ(ended, row.answered);
        EXPECT_EQ(cancelled, !row.answered) << "a call not answered in time is cancelled";
    }
}

namespace {

// Owns org.freedesktop.secrets on the session bus and swallows every call made to it: a keyring that never answers.
struct SilentSecretService {
    GDBusConnection* connection = nullptr;
    std::atomic<int> swallowed { 0 };
};

SilentSecretService* g_silent = nullptr;

class GLibRoad : public test::AppHomeTest {
protected:
    static void SetUpTestSuite()
    {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus || g_silent) return;
        // GeoClue on the same private bus, where no GeoClue answers its calls.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus, 1);
        g_silent = new SilentSecretService();
        g_silent->connection = g_dbus_connection_new_for_address_sync(bus,
            GDBusConnectionFlags(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(g_silent->connection, nullptr);
        g_dbus_connection_add_filter(
            g_silent->connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
                if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
                    return message;
                ++static_cast<SilentSecretService*>(data)->swallowed;
                g_object_unref(message);
                return nullptr;
            },
            g_silent, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(g_silent->connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        ASSERT_EQ(result, 1u) << "the silent Secret Service owns its name";
    }
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        if (!g_silent) GTEST_SKIP() << "run by ctest in a session bus of its own";
    }
};

} // namespace

// The keychain asks the Secret Service on the GLib thread and stops waiting at its bound; the store falls back to
// the file as when none answers, and no thread is left waiting for the keyring.
TEST_F(GLibRoad, ASecretServiceThatNeverAnswersIsGivenUpAtTheBoundAndLoginsGoToTheFile)
{
    GLibThread::context();
    // The session bus connection that the keyring's calls take is made first: on a busy machine, making it could
    // take longer than the bound, and the keyring would then be given up before it was asked.
    GDBusConnection* bus = nullptr;
    GLibThread::invokeAndWait([&] { bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });
    ASSERT_NE(bus, nullptr);
    const std::vector<std::string> before = threadNames();
    Keychain::setLongestWaitForTesting(2);
    EXPECT_EQ(Keychain::store(), Keychain::Store::File);
    // The call may still be on its way to the silent service when the keychain stops waiting for its answer.
    for (int i = 0; i < 600 && g_silent->swallowed.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(g_silent->swallowed.load(), 0) << "the keyring was asked, and did not answer";
    EXPECT_EQ(Keychain::setPassword("service", "account", "secret"), errSecSuccess);
    EXPECT_EQ(Keychain::copyPassword("service", "account"), "secret");
    Keychain::setLongestWaitForTesting(std::nullopt);
    EXPECT_EQ(threadNames(), before);
    GLibThread::invokeAndWait([&] { g_object_unref(bus); });
}

TEST_F(GLibRoad, SessionBusGeoClueAndKeychainShareOneListedThread)
{
    std::unique_ptr<SessionBus> server = SessionBus::connect();
    std::unique_ptr<SessionBus> client = SessionBus::connect();
    ASSERT_TRUE(server && client);
    std::atomic<bool> servedOnGLib { false };
    ASSERT_TRUE(server->exportObject("/org/lumentra/Test",
        R"(<node><interface name="org.lumentra.Test"><method name="Echo"><arg type="s" direction="in"/>)"
        R"(<arg type="s" direction="out"/></method></interface></node>)",
        [&](const std::string&, const SessionBus::Arguments& arguments) {
            servedOnGLib = fnd::Thread::currentName() == GLibThread::kName;
            return arguments;
        }));
    std::optional<SessionBus::Arguments> reply = client->call(server->uniqueName(), "/org/lumentra/Test",
        "org.lumentra.Test", "Echo", "s", { fnd::Value("hello") }, 30);
    ASSERT_TRUE(reply && reply->size() == 1);
    EXPECT_EQ(reply->front().asString(), "hello");
    EXPECT_TRUE(servedOnGLib.load());

    GeoClueLocation geoclue;
    std::unique_ptr<LocationWatch> watch = geoclue.startUpdating([](const Location&) {});
    Keychain::setLongestWaitForTesting(0.2);
    Keychain::store();
    Keychain::setLongestWaitForTesting(std::nullopt);

    EXPECT_EQ(threadsNamed(GLibThread::kName), 1);
    for (const char* retired : kRetiredThreads) EXPECT_EQ(threadsNamed(retired), 0) << retired;
    watch.reset();
    client.reset();
    server.reset();
    EXPECT_EQ(threadsNamed(GLibThread::kName), 1) << "the thread serves the process to its end";
}

// Owners go while their calls are in flight: a watch whose connection or client request is still on its way, a bus
// whose object was just called. What the callbacks touch is theirs (AddressSanitizer checks).
TEST_F(GLibRoad, OwnersDestroyedWithCallsInFlightLeaveNothingBehind)
{
    GeoClueLocation geoclue;
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<LocationWatch> watch = geoclue.startUpdating([](const Location&) { ADD_FAILURE(); });
        if (round % 2) GLibThread::invokeAndWait([] {});
    }
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<SessionBus> server = SessionBus::connect();
        ASSERT_TRUE(server);
        ASSERT_TRUE(server->exportObject("/org/lumentra/Test",
            R"(<node><interface name="org.lumentra.Test"><method name="Ping"/></interface></node>)",
            [](const std::string&, const SessionBus::Arguments&) { return SessionBus::Arguments {}; }));
        std::unique_ptr<SessionBus> client = SessionBus::connect();
        ASSERT_TRUE(client);
        // Unanswered once the server has gone; answered (or refused) before.
        client->call(server->uniqueName(), "/org/lumentra/Test", "org.lumentra.Test", "Ping", "", {}, 0.001);
        server.reset();
    }
    for (const char* retired : kRetiredThreads) EXPECT_EQ(threadsNamed(retired), 0) << retired;
    EXPECT_EQ(threadsNamed(GLibThread::kName), 1);
}
