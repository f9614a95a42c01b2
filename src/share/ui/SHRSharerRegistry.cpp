/*
 * Holds one process-wide map from names to factories, which each access reads or changes under the
 * registry's mutex. Making a sharer takes two steps: the factory is copied out under the lock,
 * then run after the lock is released. The class answers come from a throwaway instance built the
 * same way, so asking for them costs a full construction.
 */
#include "share/ui/SHRSharerRegistry.h"

#include <map>
#include <mutex>

#include "share/ui/SHRSharer.h"

namespace lumentra {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, SHRSharerRegistry::Factory> factories;
};

Registry& registry()
{
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it. The language makes this first initialization thread-safe.
    static Registry* instance = new Registry;
    return *instance;
}

SHRSharerRegistry::Factory factoryNamed(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(name);
    // Returned as a copy, so it stays valid if another thread replaces or erases the entry after
    // the lock is gone.
    return found == r.factories.end() ? SHRSharerRegistry::Factory() : found->second;
}
} // namespace

bool SHRSharerClassAnswers::canShareType(int32_t type) const
{
    switch (type) {
    case 1:
        return canShareURL;
    case 2:
        return canShareText;
    case 3:
        return canShareImage;
    case 4:
        return canShareFile;
    case 6:
        return canGetUserInfo;
    default:
        return false;
    }
}

void SHRSharerRegistry::registerClass(const std::string& name, Factory factory)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // An empty factory erases the entry instead of being stored. The map therefore never holds an
    // empty factory, and unregisterClass relies on this branch.
    if (factory)
        r.factories[name] = std::move(factory);
    else
        r.factories.erase(name);
}

void SHRSharerRegistry::unregisterClass(const std::string& name)
{
    registerClass(name, Factory());
}

bool SHRSharerRegistry::isRegistered(const std::string& name)
{
    return static_cast<bool>(factoryNamed(name));
}

std::vector<std::string> SHRSharerRegistry::registeredNames()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted, not in order of registration.
    for (const auto& entry : r.factories) names.push_back(entry.first);
    return names;
}

std::shared_ptr<SHRSharer> SHRSharerRegistry::create(const std::string& name)
{
    Factory factory = factoryNamed(name);
    // Runs without the mutex, which is not recursive: a factory or constructor that calls the
    // registry would otherwise deadlock.
    return factory ? factory() : nullptr;
}

std::optional<SHRSharerClassAnswers> SHRSharerRegistry::classAnswers(const std::string& name)
{
    auto sharer = create(name);
    // Also taken when a registered factory itself returns null.
    if (!sharer) return std::nullopt;
    SHRSharerClassAnswers answers;
    answers.sharerId = sharer->sharerId();
    answers.sharerTitle = sharer->sharerTitle();
    answers.canShareURL = sharer->canShareURL();
    answers.canShareText = sharer->canShareText();
    answers.canShareImage = sharer->canShareImage();
    answers.canShareFile = sharer->canShareFile();
    answers.canGetUserInfo = sharer->canGetUserInfo();
    answers.shareRequiresInternetConnection = sharer->shareRequiresInternetConnection();
    answers.canShareOffline = sharer->canShareOffline();
    answers.requiresAuthentication = sharer->requiresAuthentication();
    answers.canAutoShare = sharer->canAutoShare();
    answers.isConfigured = sharer->isConfigured();
    // A service whose origins or keys this build lacks could only fail: the menus leave it out.
    answers.canShare = sharer->canShare() && answers.isConfigured;
    return answers;
}

} // namespace lumentra
