#pragma once
// One instance of the application per home. The first start owns the home's name on the session bus and
// serves org.freedesktop.Application there; a later start over the same home finds the name taken, hands its
// URLs to the first (Open) and ends. Without a session bus each start runs alone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumentra {

namespace sys {
class SessionBus;
}

class ApplicationInstance {
public:
    enum class Role { Primary, Secondary, Alone };

    // Connects to the session bus and asks for the name of `home` (an absolute path).
    static std::unique_ptr<ApplicationInstance> claim(const std::string& home);
    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    Role role() const { return m_role; }
    // Null when alone.
    sys::SessionBus* bus() const { return m_bus.get(); }
    // The home's name on the bus ("app.lumentra.Lumentra.h" and 16 hexadecimal digits of the home's digest).
    const std::string& busName() const { return m_busName; }

    // The primary instance serves Open and Activate; `open` hears the URLs handed over, on the main thread.
    bool serve(std::function<void(const std::vector<std::string>& urls)> open);
    // A secondary instance hands `urls` to the primary (Activate when there are none); false when it fails.
    bool handOver(const std::vector<std::string>& urls);

    static std::string busNameOfHome(const std::string& home);
    static constexpr const char* kObjectPath = "/app/lumentra/Lumentra";

private:
    ApplicationInstance() = default;
    Role m_role = Role::Alone;
    std::string m_busName;
    std::unique_ptr<sys::SessionBus> m_bus;
    std::shared_ptr<bool> m_standing = std::make_shared<bool>(true);
};

} // namespace lumentra
