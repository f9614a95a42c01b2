/*
 * Lets one process per home own a name on the session bus and passes the URLs of later processes
 * to it. claim() settles the role; after that serve() works for the primary alone and handOver()
 * for a secondary alone, each returning false in any other role. URLs arrive in the bus handler
 * and are posted to the main run loop, where the callback given to serve() gets them.
 */
#include "shell/launch/ApplicationInstance.h"

#include <filesystem>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "system/SessionBus.h"
#include "util/codec/QVDigest.h"

namespace lumentra {

namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr double kHandOverTimeout = 10;

// The signatures handOver() sends, "a{sv}" for Activate and "asa{sv}" for Open, have to match the
// arguments declared here.
constexpr const char* kApplicationXml = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

} // namespace

std::string ApplicationInstance::busNameOfHome(const std::string& home)
{
    // The digest turns a path of any length and characters into a valid name part. The "h" before
    // it is needed because a part of a well-known D-Bus name may not begin with a digit, as a
    // digest can. The string is hashed as given, so two spellings of one home give two names.
    return "app.lumentra.Lumentra.h" + QVDigest::md5sum(home).substr(0, 16);
}

std::unique_ptr<ApplicationInstance> ApplicationInstance::claim(const std::string& home)
{
    std::unique_ptr<ApplicationInstance> instance(new ApplicationInstance());
    std::error_code ignored;
    // Symbolic links and ".." are resolved first, so that "/data/x/../home" and "/data/home" claim
    // the same name.
    instance->m_busName = busNameOfHome(std::filesystem::weakly_canonical(home, ignored).string());
    std::string error;
    instance->m_bus = sys::SessionBus::connect(&error);
    // The role keeps its initial value, Alone, and bus() stays null.
    if (!instance->m_bus) {
        fnd::logf(fnd::LogLevel::Info, "No session bus (%s): this start runs alone", error.c_str());
        return instance;
    }
    instance->m_role = instance->m_bus->ownName(instance->m_busName) ? Role::Primary : Role::Secondary;
    return instance;
}

ApplicationInstance::~ApplicationInstance() = default;

bool ApplicationInstance::serve(std::function<void(const std::vector<std::string>& urls)> open)
{
    if (m_role != Role::Primary) return false;
    // The handler holds this weak pointer and not the instance. Once the instance is destroyed the
    // lock fails, and a task still waiting in the run loop does not call `open`.
    std::weak_ptr<bool> standing = m_standing;
    return m_bus->exportObject(kObjectPath, kApplicationXml,
        [standing, open = std::move(open)](const std::string& method, const sys::SessionBus::Arguments& args) {
            if (method == "Open" && !args.empty() && args[0].isArray()) {
                std::vector<std::string> urls;
                // Elements that are not strings are dropped. If none is left, `open` still runs,
                // with an empty list.
                for (const fnd::Value& url : args[0].asArray())
                    if (url.isString()) urls.push_back(url.asString());
                fnd::RunLoop::main().perform([standing, open, urls] {
                    if (standing.lock()) open(urls);
                });
            }
            // Activate and ActivateAction get this same empty reply with nothing done. For Open it
            // does not wait for the posted task, so a successful hand-over means the URLs were
            // received, not yet opened.
            return sys::SessionBus::Arguments {};
        });
}

bool ApplicationInstance::handOver(const std::vector<std::string>& urls)
{
    if (m_role != Role::Secondary) return false;
    std::string error;
    std::optional<sys::SessionBus::Arguments> reply;
    if (urls.empty()) {
        reply = m_bus->call(m_busName, kObjectPath, kApplicationInterface, "Activate", "a{sv}",
            { fnd::Value::dictionary() }, kHandOverTimeout, &error);
    } else {
        // Open takes the URLs as one array argument, followed by the platform data, which is left
        // empty.
        fnd::Value array = fnd::Value::array();
        for (const std::string& url : urls) array.append(fnd::Value(url));
        reply = m_bus->call(m_busName, kObjectPath, kApplicationInterface, "Open", "asa{sv}",
            { array, fnd::Value::dictionary() }, kHandOverTimeout, &error);
    }
    if (!reply) fnd::logf(fnd::LogLevel::Warning, "The running instance did not take the hand-over: %s", error.c_str());
    return reply.has_value();
}

} // namespace lumentra
