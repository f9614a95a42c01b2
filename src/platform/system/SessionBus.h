#pragma once
// The desktop session's message bus (D-Bus, through GDBus), on a connection of its own whose incoming calls are
// served on the GLib thread (system/GLibThread.h). Values cross the bus as strings ("s"), byte arrays ("ay"), string arrays ("as")
// and dictionaries of strings ("a{sv}"); replies come back as fnd values in the same way.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::sys {

class SessionBus {
public:
    // Null, with the reason in `error`, when the session has no bus (no DBUS_SESSION_BUS_ADDRESS, or nothing
    // answers there).
    static std::unique_ptr<SessionBus> connect(std::string* error = nullptr);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    std::string uniqueName() const;
    // Asks for a well-known name without queueing: true when this connection owns it now, false when another
    // connection does (or the bus refuses).
    bool ownName(const std::string& name);
    // The names on the bus now.
    std::vector<std::string> listNames();

    using Arguments = std::vector<fnd::Value>;
    // Called on the GLib thread with the method's name and arguments; answers the reply's values, which must
    // fit the method's out arguments.
    using MethodHandler = std::function<Arguments(const std::string& method, const Arguments& arguments)>;
    // Serves the one interface of `introspectionXml` at `path`; false when it cannot.
    bool exportObject(const std::string& path, const std::string& introspectionXml, MethodHandler handler);

    // Calls a method and waits for its reply, at most `timeoutSeconds`. `signature` gives the arguments' types
    // in order ("sas", "a{sv}"). None, with the reason in `error`, when the call fails.
    std::optional<Arguments> call(const std::string& destination, const std::string& path, const std::string& interface,
        const std::string& method, const std::string& signature, const Arguments& arguments, double timeoutSeconds,
        std::string* error = nullptr);

private:
    struct Impl;
    explicit SessionBus(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::sys
