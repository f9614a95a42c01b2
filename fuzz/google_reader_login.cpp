// The reading service's login reply comes from the network and may hold anything. Reading it answers a session
// whose names and values hold neither a line feed nor "=", never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "share/services/accounts/SHRGoogleReaderSession.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, value] : SHRGoogleReaderSessionFromReply(reply))
        if (name.find_first_of("=\n") != std::string::npos || value.find_first_of("=\n") != std::string::npos)
            std::abort();
    return 0;
}
