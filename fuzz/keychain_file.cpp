// Where no Secret Service answers, logins are kept in the home's "Library/Keychain.plist", which may hold anything
// by the next launch. The input is that file, in a scratch home. Reading an item answers its secret or nothing;
// storing another keeps every item that read before; a file that does not read is set aside and the new item
// stored; the item stored reads back. Nothing crashes or hangs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "FuzzScratch.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "system/Keychain.h"

using namespace lumentra;
using lumentra::sys::Keychain;

namespace {

// Items the seeds hold, and one they do not.
const std::array<std::pair<const char*, const char*>, 4> kItems = { {
    { "SHRInstapaper", "username" },
    { "SHRInstapaper", "password" },
    { "SHRTwitter", "accessKey" },
    { "nowhere", "none" },
} };

void setUp()
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    // The file store, whatever the machine runs.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    fnd::AppHome::setRoot(fuzz::scratchFolder("keychain_file"));
    if (Keychain::store() != Keychain::Store::File) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const std::string library = fnd::AppHome::libraryPath();
    std::error_code ignored;
    std::filesystem::remove_all(library, ignored);
    std::filesystem::create_directories(library, ignored);
    if (!fnd::writeFileAtomically(Keychain::filePath(), data, size)) std::abort();

    std::array<std::optional<std::string>, kItems.size()> before;
    for (size_t i = 0; i < kItems.size(); ++i) {
        int32_t status = 1;
        before[i] = Keychain::copyPassword(kItems[i].first, kItems[i].second, &status);
        if ((status == sys::errSecSuccess) != before[i].has_value()) std::abort();
    }
    if (Keychain::setPassword("SHRFuzz", "token", std::string("se\0cret", 7)) != sys::errSecSuccess) std::abort();
    if (Keychain::copyPassword("SHRFuzz", "token") != std::string("se\0cret", 7)) std::abort();
    for (size_t i = 0; i < kItems.size(); ++i)
        if (Keychain::copyPassword(kItems[i].first, kItems[i].second) != before[i]) std::abort();
    if (Keychain::deletePassword("SHRFuzz", "token") != sys::errSecSuccess) std::abort();
    if (Keychain::copyPassword("SHRFuzz", "token")) std::abort();
    return 0;
}
