/*
 * Answers sharing settings by key from a map that a configurator fills in its constructor, and
 * works out the publisher's site and the service origins from the bundle's configuration. Base
 * constructors run first, so entries set by a derived configurator replace the defaults. The first
 * call of sharedInstance or sharedInstanceWithConfigurator decides the process-wide configuration,
 * so the application has to install its own before anything reads a setting. The site and origin
 * functions do not go through that configuration, so QVConfigurator can call them while it is
 * being built.
 */
#include "share/core/SHRConfiguration.h"

#include <mutex>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/URL.h"

namespace lumentra {

namespace {

// Makes an integer Value, not a boolean one. A key such as usePlaceholders is boolean in the
// defaults but an integer in the legacy set, so its readers have to accept both.
fnd::Value number(int64_t value)
{
    return fnd::Value::integer(value);
}

} // namespace

DefaultSHRConfigurator::DefaultSHRConfigurator()
{
    for (const char* key : { "vkontakteAppId", "facebookAppId", "facebookLocalAppId", "readItLaterKey",
             "twitterConsumerKey", "twitterSecret", "twitterCallbackUrl", "twitterUsername", "evernoteUserStoreURL",
             "evernoteNetStoreURLBase", "evernoteConsumerKey", "evernoteSecret", "flickrConsumerKey", "flickrSecretKey",
             "bitLyLogin", "bitLyKey", "linkedInConsumerKey", "linkedInSecret", "linkedInCallbackUrl",
             "foursquareV2ClientId", "foursquareV2RedirectURI" })
        set(key, "");
    set("appName", "My App Name");
    set("appURL", "http://www.example.com");
    set("twitterUseXAuth", number(0));
    set("flickrCallbackUrl", "app://flickr");
    set("barStyle", "UIBarStyleDefault");
    for (const char* key : { "formFontColorRed", "formFontColorGreen", "formFontColorBlue", "formBgColorRed",
             "formBgColorGreen", "formBgColorBlue" })
        set(key, number(-1));
    set("modalPresentationStyle", "UIModalPresentationFormSheet");
    set("modalTransitionStyle", "UIModalTransitionStyleCoverVertical");
    set("shareMenuAlphabeticalOrder", number(0));
    set("sharedWithSignature", number(0));
    set("sharersPlistName", "SHRSharers.plist");
    set("usePlaceholders", fnd::Value::boolean(false));
    set("maxFavCount", number(3));
    set("favsPrefixKey", "SHR_FAVS_");
    set("authPrefix", "SHR_AUTH_");
    set("allowOffline", fnd::Value::boolean(true));
    set("allowAutoShare", fnd::Value::boolean(true));
}

std::optional<fnd::Value> DefaultSHRConfigurator::valueForKey(const std::string& key) const
{
    // A key set to "" is found and returned; only an unknown key gives nullopt.
    auto found = m_values.find(key);
    if (found == m_values.end()) return std::nullopt;
    return found->second;
}

std::optional<gfx::Color> DefaultSHRConfigurator::barTintForView(const std::string&) const
{
    return std::nullopt;
}

LegacySHRConfigurator::LegacySHRConfigurator()
{
    set("shareMenuAlphabeticalOrder", number(1));
    set("usePlaceholders", number(0));
    set("allowOffline", number(1));
    set("allowAutoShare", number(1));
    set("facebookUseSessionProxy", fnd::Value::boolean(false));
    set("facebookSessionProxyURL", "");
    // These keys and the two session proxy settings above exist in this configurator alone; under
    // the others configurationValue answers them with a null Value.
    for (const char* key : { "barTintColorRed", "barTintColorGreen", "barTintColorBlue" }) set(key, number(-1));
}

namespace {

// An origin that is not configured gives an empty setting, not a path without a host. The path
// brings its own leading "/" because origins come back without a trailing one.
std::string endpoint(const char* service, const char* role, const char* path)
{
    auto origin = SHRServiceOrigin(service, role);
    return origin ? *origin + path : "";
}

} // namespace

// Builds on the defaults, not on the legacy set, so shareMenuAlphabeticalOrder stays 0 here. Site
// and origins are read once, at construction; later changes to them do not reach the stored
// settings.
QVConfigurator::QVConfigurator()
{
    // The site ends in "/": appURL relies on that, while the Twitter callback cuts the last
    // character off, so a root ending in "org/" becomes one ending in "org".
    const std::string site = SHRPublisherSite();
    set("appName", "Lumentra");
    set("appURL", site + "reader/#lumentra");
    set("vkontakteAppId", "4827163");
    set("facebookAppId", "502719384620157");
    set("twitterConsumerKey", "Qm4TxR8vLp2Wd9KsYe7HaZ");
    set("twitterSecret", "Hx6Ob1Cx6Tp2Jq3Lh0Gv9Dh4Ze3Fd6Sh4Ut5Ed3YsK");
    set("twitterCallbackUrl", site.substr(0, site.size() - 1));
    set("evernoteUserStoreURL", endpoint("Evernote", "UserStore", "/edam/user"));
    // The user's shard id follows; https like every other endpoint, so that the token never travels in clear.
    set("evernoteNetStoreURLBase", endpoint("Evernote", "NoteStore", "/edam/note/"));
    set("evernoteConsumerKey", "quorvine");
    set("evernoteSecret", "4df0eb1ff77e155b");
}

std::optional<gfx::Color> QVConfigurator::barTintForView(const std::string& controllerClassName) const
{
    // Compared by exact class name, so the application's own Facebook sharer keeps the plain bar.
    if (controllerClassName == "SHRTwitter") return gfx::Color(0, 151 / 255.0, 222 / 255.0, 1);
    if (controllerClassName == "SHRFacebook") return gfx::Color(59 / 255.0, 89 / 255.0, 152 / 255.0, 1);
    return std::nullopt;
}

namespace {

// Guards installed() and setAside(), which are touched only while this lock is held.
std::mutex& configurationLock()
{
    static std::mutex lock;
    return lock;
}

// Never destroyed: lookups may come until the process ends.
SHRConfiguration*& installed()
{
    static SHRConfiguration* configuration = nullptr;
    return configuration;
}

// Never destroyed either, so that what it holds stays reachable.
std::vector<SHRConfiguration*>& setAside()
{
    static auto* configurations = new std::vector<SHRConfiguration*>();
    return *configurations;
}

} // namespace

void SHRConfiguration::forgetSharedInstanceForTesting()
{
    std::lock_guard lock(configurationLock());
    if (installed()) setAside().push_back(installed());
    installed() = nullptr;
}

SHRConfiguration& SHRConfiguration::sharedInstance()
{
    std::lock_guard lock(configurationLock());
    // Check and creation share one lock, so two threads cannot each build a configuration. The
    // reference stays valid after the unlock because the object is never deleted.
    if (!installed()) installed() = new SHRConfiguration(std::make_shared<LegacySHRConfigurator>());
    return *installed();
}

SHRConfiguration& SHRConfiguration::sharedInstanceWithConfigurator(
    std::shared_ptr<const DefaultSHRConfigurator> configurator)
{
    std::lock_guard lock(configurationLock());
    // A legacy configuration made by an earlier read counts as well, so a single setting read
    // before the install makes this throw.
    if (installed())
        throw fnd::Exception("IllegalStateException", "SHRConfiguration has already been configured with a delegate.");
    installed() = new SHRConfiguration(std::move(configurator));
    return *installed();
}

// The configurator must not be null, as lookups dereference it without a check.
SHRConfiguration::SHRConfiguration(std::shared_ptr<const DefaultSHRConfigurator> configurator)
    : m_configurator(std::move(configurator))
{
}

fnd::Value SHRConfiguration::configurationValue(const std::string& key) const
{
    return m_configurator->valueForKey(key).value_or(fnd::Value());
}

std::optional<gfx::Color> SHRConfiguration::barTintForView(const std::string& controllerClassName) const
{
    return m_configurator->barTintForView(controllerClassName);
}

namespace {

// "localhost", "[::1]" or an address 127.a.b.c written in numbers (a name such as "127.example.org" is no loopback).
bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "[::1]") return true;
    auto parts = fnd::split(host, ".");
    if (parts.size() != 4 || parts[0] != "127") return false;
    for (const std::string& part : parts) {
        // The digit loop below would let an empty part through, so it is refused here.
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
    }
    return true;
}

} // namespace

// Asks for the raw setting, because SHRPublisherSite fills in its placeholder and so is never
// empty.
bool SHRPublisherSiteIsConfigured()
{
    return !fnd::Bundle::main().configurationString("LumentraPublisherSite", "LUMENTRA_PUBLISHER_SITE").empty();
}

std::string SHRPublisherSite()
{
    std::string site = fnd::Bundle::main().configurationString("LumentraPublisherSite", "LUMENTRA_PUBLISHER_SITE");
    if (site.empty()) site = "http://lumentra.example.org";
    if (!fnd::hasSuffix(site, "/")) site += "/";
    return site;
}

std::span<const SHRServiceOriginEntry> SHRServiceOriginTable()
{
    static constexpr SHRServiceOriginEntry kOrigins[] = {
        { "Evernote", "UserStore" },
        { "Evernote", "NoteStore" },
        { "Vkontakte", "Login" },
        { "Vkontakte", "Method" },
        { "Facebook", "Graph" },
        { "Facebook", "REST" },
        { "Facebook", "Dialog" },
        { "Facebook", "Login" },
        { "Twitter", "API" },
        { "Twitter", "ImageHost" },
        { "Twitter", "Shortener" },
        { "LinkedIn", "API" },
        { "LinkedIn", "Web" },
        { "Flickr", "REST" },
        { "Flickr", "Upload" },
        { "Flickr", "Auth" },
        { "Foursquare", "API" },
        { "Foursquare", "Web" },
        { "GoogleReader", "Login" },
        { "GoogleReader", "API" },
        { "Instapaper", "API" },
        { "Pinboard", "API" },
        { "ReadItLater", "API" },
        { "Tumblr", "API" },
    };
    return kOrigins;
}

std::string SHRServiceOriginKey(const std::string& service, const std::string& role)
{
    // "Evernote" and "NoteStore" give "LumentraEvernoteNoteStoreAddress", with the case kept.
    return "Lumentra" + service + role + "Address";
}

std::string SHRServiceOriginVariable(const std::string& service, const std::string& role)
{
    // The same pair gives "LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS".
    return "LUMENTRA_" + fnd::toUpper(service) + "_" + fnd::toUpper(role) + "_ADDRESS";
}

std::optional<std::string> SHRServiceOrigin(const std::string& service, const std::string& role)
{
    const std::string variable = SHRServiceOriginVariable(service, role);
    // Trailing slashes go before the parse, so an origin written with one still has the empty path
    // demanded below.
    std::string text = fnd::Bundle::main().configurationString(SHRServiceOriginKey(service, role), variable.c_str());
    while (fnd::hasSuffix(text, "/")) text.pop_back();
    auto url = fnd::URL::withString(text);
    // Callers append their own path to the result; behind a query or fragment it would become part
    // of that instead. A setting left empty ends here too, having no host.
    if (!url || url->host().empty() || !url->path().empty() || url->query() || url->fragment()) return std::nullopt;
    // An "@" could put a user name or password before the host, which is more than scheme, host
    // and port.
    if (text.find('@') != std::string::npos) return std::nullopt;
    // Lower case serves the comparison alone; the text returned keeps the case it was configured
    // with.
    const std::string scheme = fnd::toLower(url->scheme());
    if (scheme == "https" || (scheme == "http" && isLoopbackHost(fnd::toLower(url->host())))) return text;
    return std::nullopt;
}

} // namespace lumentra
