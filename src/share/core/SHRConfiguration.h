#pragma once
// Every setting of sharing, asked for by name from one process-wide configuration that wraps a configurator. The
// framework's default configurator answers each setting with a neutral value; the legacy one (made when a setting
// is read before the application installs its own) answers a few differently; the application installs
// QVConfigurator once, at launch.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "foundation/Value.h"
#include "graphics/Color.h"

namespace lumentra {

class DefaultSHRConfigurator {
public:
    DefaultSHRConfigurator();
    virtual ~DefaultSHRConfigurator() = default;

    // The setting's value; nullopt when this configurator has no such setting.
    virtual std::optional<fnd::Value> valueForKey(const std::string& key) const;
    // The tint of the bars over the controller of that class name; none by default.
    virtual std::optional<gfx::Color> barTintForView(const std::string& controllerClassName) const;

protected:
    // Entries that override the defaults (or add settings).
    void set(const std::string& key, fnd::Value value) { m_values[key] = std::move(value); }

private:
    std::map<std::string, fnd::Value> m_values;
};

class LegacySHRConfigurator : public DefaultSHRConfigurator {
public:
    LegacySHRConfigurator();
};

class QVConfigurator : public DefaultSHRConfigurator {
public:
    QVConfigurator();
    std::optional<gfx::Color> barTintForView(const std::string& controllerClassName) const override;
};

class SHRConfiguration {
public:
    // Makes the legacy configuration when none exists. Thread-safe.
    static SHRConfiguration& sharedInstance();
    // Raises IllegalStateException "SHRConfiguration has already been configured with a delegate." when a
    // configuration exists already.
    static SHRConfiguration& sharedInstanceWithConfigurator(std::shared_ptr<const DefaultSHRConfigurator> configurator);
    // Tests that launch the application more than once in a process: the next install finds none. The one set
    // aside stays alive, as references to it may still be held.
    static void forgetSharedInstanceForTesting();

    explicit SHRConfiguration(std::shared_ptr<const DefaultSHRConfigurator> configurator);
    const DefaultSHRConfigurator& configurator() const { return *m_configurator; }

    // Null when the configurator has no such setting.
    fnd::Value configurationValue(const std::string& key) const;
    // "barTintForView:" with the controller's class name.
    std::optional<gfx::Color> barTintForView(const std::string& controllerClassName) const;

private:
    std::shared_ptr<const DefaultSHRConfigurator> m_configurator;
};

// The origin ("scheme://host[:port]") of a service's endpoint: Info.plist "Lumentra<service><role>Address",
// overridden by $LUMENTRA_<SERVICE>_<ROLE>_ADDRESS. Only https, or http to this machine's loopback, is an origin:
// anything else, or nothing, is not configured and gives nullopt, so that no login or token travels in clear.
std::optional<std::string> SHRServiceOrigin(const std::string& service, const std::string& role);

// Every origin the services read, as SHRServiceOrigin is asked for it. The shipped Info.plist holds each key,
// empty, and the README names each variable.
struct SHRServiceOriginEntry {
    const char* service;
    const char* role;
};
std::span<const SHRServiceOriginEntry> SHRServiceOriginTable();
// "Lumentra<service><role>Address" and "LUMENTRA_<SERVICE>_<ROLE>_ADDRESS".
std::string SHRServiceOriginKey(const std::string& service, const std::string& role);
std::string SHRServiceOriginVariable(const std::string& service, const std::string& role);

// The publisher's web site root (Info.plist LumentraPublisherSite, overridden by $LUMENTRA_PUBLISHER_SITE), ending
// in "/": the one answer for every use of the site (shared links, the product page, appURL, the login callbacks,
// the settings' link). With no site configured, a placeholder root under example.org that nothing serves.
std::string SHRPublisherSite();
// Whether the build or the environment names a publisher's site; without one the settings offer no site to open.
bool SHRPublisherSiteIsConfigured();

} // namespace lumentra
