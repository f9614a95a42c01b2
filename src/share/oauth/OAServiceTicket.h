#pragma once
// What a fetcher hands its callbacks: the request, the response (none when no reply came), the reply's bytes and
// whether the exchange counts as a success. Lives only for the callback.
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"

namespace lumentra {

class OAMutableURLRequest;

struct OAServiceTicket {
    const OAMutableURLRequest& request;
    const std::optional<fnd::HTTPURLResponse>& response;
    const fnd::Data& data;
    bool didSucceed = false;

    // The reply as UTF-8 text; nothing without bytes or when they are no UTF-8.
    std::optional<std::string> body() const;
};

} // namespace lumentra
