/*
 * Receives pushes over the session bus by way of UnifiedPush. serveConnector exports the object
 * that a distributor calls back, and registerWithDistributor asks a distributor to register this
 * client; the export has to come first, since the endpoint arrives as a call to that object. The
 * exported handler posts endpoints and messages to the main run loop, where the application
 * delivers them as a device token or a remote notification.
 */
#include "shell/push/UnifiedPushClient.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "shell/push/PushPayload.h"
#include "system/SessionBus.h"
#include "ui/core/Application.h"

namespace lumentra {

namespace {

constexpr const char* kConnectorPath = "/org/unifiedpush/Connector";
constexpr const char* kDistributorPath = "/org/unifiedpush/Distributor";
constexpr const char* kDistributorInterface = "org.unifiedpush.Distributor1";
constexpr double kRegisterTimeout = 5;

// The handler in serveConnector branches on these method names and checks these types: "s" is
// expected as a string, "ay" as data. A change here needs the matching change there.
constexpr const char* kConnectorXml = R"(<node>
  <interface name="org.unifiedpush.Connector1">
    <method name="Message">
      <arg type="s" name="token" direction="in"/>
      <arg type="ay" name="message" direction="in"/>
      <arg type="s" name="id" direction="in"/>
    </method>
    <method name="NewEndpoint">
      <arg type="s" name="token" direction="in"/>
      <arg type="s" name="endpoint" direction="in"/>
    </method>
    <method name="Unregistered">
      <arg type="s" name="token" direction="in"/>
    </method>
  </interface>
</node>)";

} // namespace

UnifiedPushClient::UnifiedPushClient(sys::SessionBus& bus, std::string serviceName, std::string token)
    : m_bus(bus)
    , m_serviceName(std::move(serviceName))
    , m_token(std::move(token))
{
}

// Releasing m_standing expires the weak pointers held by the handler and by tasks already posted,
// so neither delivers anything after the client is gone.
UnifiedPushClient::~UnifiedPushClient() = default;

bool UnifiedPushClient::serveConnector()
{
    // The handler captures this weak pointer and a copy of the token instead of the client itself,
    // so a call that comes in after the client's end touches no freed member.
    std::weak_ptr<bool> standing = m_standing;
    const std::string token = m_token;
    return m_bus.exportObject(kConnectorPath, kConnectorXml,
        [standing, token](const std::string& method, const sys::SessionBus::Arguments& args) {
            // A call that does not carry this client's token gets the same empty reply as any
            // other and has no effect.
            if (args.empty() || !args[0].isString() || args[0].asString() != token)
                return sys::SessionBus::Arguments {};
            if (method == "NewEndpoint" && args.size() > 1 && args[1].isString()) {
                const std::string& endpoint = args[1].asString();
                // The characters of the endpoint serve as the bytes of the device token. They are
                // copied because the task may run after args is gone.
                fnd::Data bytes(endpoint.begin(), endpoint.end());
                fnd::RunLoop::main().perform([standing, bytes] {
                    if (standing.lock()) ui::Application::sharedApplication().deliverDeviceToken(bytes);
                });
            } else if (method == "Message" && args.size() > 1 && args[1].isData()) {
                const fnd::Data& message = args[1].asData();
                std::optional<fnd::Value> payload
                    = parsePushPayload(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
                // No value comes back for an empty message, one above 4096 bytes, one that is not
                // JSON or one whose top level is no dictionary.
                if (!payload) {
                    fnd::log(fnd::LogLevel::Info, "A push that is not a small JSON object was ignored");
                } else {
                    fnd::RunLoop::main().perform([standing, payload = *payload] {
                        if (standing.lock()) ui::Application::sharedApplication().deliverRemoteNotification(payload);
                    });
                }
            } else if (method == "Unregistered") {
                fnd::log(fnd::LogLevel::Info, "The push distributor let the registration go");
            }
            return sys::SessionBus::Arguments {};
        });
}

bool UnifiedPushClient::registerWithDistributor()
{
    std::string distributor;
    // Takes the first matching name in the order the bus lists them; if that distributor refuses,
    // no other is tried.
    for (const std::string& name : m_bus.listNames()) {
        if (fnd::hasPrefix(name, kDistributorPrefix)) {
            distributor = name;
            break;
        }
    }
    if (distributor.empty()) {
        fnd::log(fnd::LogLevel::Info, "No push distributor on the session bus");
        return false;
    }
    std::string error;
    const auto reply = m_bus.call(distributor, kDistributorPath, kDistributorInterface, "Register", "sss",
        { fnd::Value(m_serviceName), fnd::Value(m_token), fnd::Value("Lumentra") }, kRegisterTimeout, &error);
    // An answer to the call is what counts as success here; the endpoint itself comes separately,
    // as a NewEndpoint call.
    if (!reply) {
        fnd::logf(fnd::LogLevel::Info, "The push distributor %s refused: %s", distributor.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace lumentra
