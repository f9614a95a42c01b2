// The main of every test program: the thread that runs the tests is the main thread, and background work that
// the tests started ends before the process tears down what it uses.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"

namespace {

// A test that chooses no home of its own must not write into the user's: the application's home, the shared
// pasteboards and every XDG data folder (WebKit's, the desktop's) point into a folder of this process, and the
// programs the tests start inherit it. Tests that set their own keep theirs.
class PrivateHome {
public:
    PrivateHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumentra-test-home-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        m_folder = pattern;
        setIfUnset("LUMENTRA_HOME", m_folder + "/home");
        setIfUnset("LUMENTRA_PASTEBOARD_DIR", m_folder + "/pasteboards");
        setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
    }
    ~PrivateHome()
    {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    static void setIfUnset(const char* name, const std::string& value)
    {
        if (const char* own = std::getenv(name); own && *own) return;
        setenv(name, value.c_str(), 1);
    }
    std::string m_folder;
};

// A test program run by hand from a desktop session must not reach that session's bus: through it, the user's
// keyring (a login a test stores would land there) and the user's running programs. The program keeps a bus only
// when a session of the tests' own made it for it (tests/peers/keyring_session.sh names that bus in
// LUMENTRA_TEST_SESSION_BUS); any other address is set empty, since an unset one would still lead GLib to the
// user's bus in $XDG_RUNTIME_DIR. Logins then go to the home's keychain file, and the programs the tests start
// inherit the same.
void refuseForeignSessionBus()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* own = std::getenv("LUMENTRA_TEST_SESSION_BUS");
    if (bus && *bus && own && std::string(bus) == own) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
}

} // namespace

int main(int argc, char** argv)
{
    refuseForeignSessionBus();
    PrivateHome home;
    lumentra::fnd::RunLoop::setMainThread();
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!lumentra::fnd::BackgroundWork::finish()) return 1;
    return status;
}
