#pragma once
// The application's identity at an OAuth 1.0a service: the consumer key it was given and the secret it signs with.
#include <string>

namespace lumentra {

struct OAConsumer {
    std::string key;
    std::string secret;
};

} // namespace lumentra
