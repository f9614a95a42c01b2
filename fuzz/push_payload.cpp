// A push's payload comes from the publisher's server through the distributor, and the publisher's reply to the
// registration from its server: both may hold anything. The payload reads as a JSON object of at most 4 KiB or as
// nothing; the reply as JSON or nothing; neither raises nor crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/Log.h"
#include "shell/push/PushHandler.h"
#include "shell/push/PushPayload.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (fnd::setLogLevel(fnd::LogLevel::Off), true);
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<fnd::Value> payload = parsePushPayload(bytes)) {
        if (size == 0 || size > kMaximumPushPayload || !payload->isDictionary()) std::abort();
        (void)payload->description();
    }
    if (std::optional<fnd::Value> reply = PushHandler::parseReply(fnd::Data(data, data + size))) {
        if (size == 0) std::abort();
        (void)reply->description();
    }
    return 0;
}
