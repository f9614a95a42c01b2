#pragma once
// The push registration: the token the push service hands over is kept under "token" in the user defaults
// and registered with the publisher's server (a form POST on "/app/lumentra/start" with the application's
// version, the device id, the machine, the system and its version, the interface language and the token).
// The request waits on the main thread for at most 10 seconds; its reply is only logged.
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class PushHandler {
public:
    // Created on first use; never freed.
    static PushHandler& sharedInstance();

    // Stores the token and registers it with the publisher at `publisherAddress` ("http://host[:port]"); an
    // empty address registers nothing. Main thread.
    void sendToken(const fnd::Data& token, const std::string& publisherAddress);

    // Whether the internet can be reached now, over any link (the default route's reachability). Nothing in the
    // application asks: the registration is tried whenever a token arrives.
    bool isOnline() const;
    // The machine's model as the registration sends it under "device" (the system's device facts: the processor
    // architecture and the maker's product name).
    std::string getDeviceModel() const;
    // The same model; nothing in the application asks for it.
    std::string getMachine() const;

    // The token as the push service's data describes itself: "<" and ">" around the bytes in hexadecimal,
    // a blank after every 4 bytes ("<0a1b2c3d 4e5f>").
    static std::string printedToken(const fnd::Data& token);
    // The printed form without the brackets and the blanks: what "token" keeps.
    static std::string tokenText(const fnd::Data& token);
    // The token as the log shows it: its first four hexadecimal digits and "…", never the whole token.
    static std::string loggedToken(const fnd::Data& token);

    struct Registration {
        std::string appVersion;
        std::string udid;
        std::string device;
        std::string osVersion;
        std::string loc;
        std::string token;
    };
    // The form body. Each value is percent-encoded where it would break the form ("&", "=", "+", "%",
    // blanks and control characters), so a value never adds or cuts a field.
    static std::string registrationBody(const Registration& registration);
    // The registration of this device for `token`; its "device" is getDeviceModel().
    static Registration registrationFor(const std::string& token);
    // The reply read as JSON for the log; nothing for a reply that is empty or not JSON. Never raises.
    static std::optional<fnd::Value> parseReply(const fnd::Data& body);

private:
    PushHandler() = default;
};

} // namespace lumentra
