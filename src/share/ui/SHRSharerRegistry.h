#pragma once
// The sharer classes by name (the service id that favourites, stored logins and the offline queue keep): a
// factory and the class answers of each. An unknown name makes nothing and answers nothing, so that no button is
// offered and no queued share replayed for it. The services of this build are registered by
// registerShareServices() (share/services/ShareServices.h); tests register their own. Thread-safe.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumentra {

class SHRSharer;

// The answers a sharer class gives before any instance is in use.
struct SHRSharerClassAnswers {
    std::string sharerId;
    std::string sharerTitle;
    bool canShareURL = false;
    bool canShareText = false;
    bool canShareImage = false;
    bool canShareFile = false;
    bool canGetUserInfo = false;
    bool shareRequiresInternetConnection = true;
    bool canShareOffline = true;
    bool requiresAuthentication = true;
    bool canAutoShare = true;
    // False too where the service is not configured (isConfigured), so that no menu offers it.
    bool canShare = true;
    bool isConfigured = true;
    // 1, 2, 3, 4 and 6 through the answers above; false for any other type.
    bool canShareType(int32_t type) const;
};

class SHRSharerRegistry {
public:
    using Factory = std::function<std::shared_ptr<SHRSharer>()>;

    // Registering a name again replaces its factory.
    static void registerClass(const std::string& name, Factory factory);
    template <class Service> static void registerClass(const std::string& name)
    {
        registerClass(name, [] { return std::make_shared<Service>(); });
    }
    static void unregisterClass(const std::string& name);
    static bool isRegistered(const std::string& name);
    static std::vector<std::string> registeredNames();

    // A new sharer of that class (main thread: a sharer is a controller); null for an unknown name.
    static std::shared_ptr<SHRSharer> create(const std::string& name);
    // What a fresh instance answers; nothing for an unknown name. Main thread.
    static std::optional<SHRSharerClassAnswers> classAnswers(const std::string& name);
};

} // namespace lumentra
