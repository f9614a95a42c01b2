#include "system/GeoClueLocation.h"

#include <atomic>
#include <cfloat>
#include <gio/gio.h>
#include <string>

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

namespace lumentra::sys {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kDesktopId = "lumentra";
// GeoClue's "exact" level.
constexpr guint32 kAccuracyExact = 8;
// Every call on the bus is bounded, so that a stop waits at most this long for the thread.
constexpr int kCallTimeoutMs = 5000;

std::atomic<bool> g_refused { false };

struct ObjectUnref {
    void operator()(gpointer object) const
    {
        if (object) g_object_unref(object);
    }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* variant) const
    {
        if (variant) g_variant_unref(variant);
    }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const
    {
        if (error) g_error_free(error);
    }
};
using ErrorRef = std::unique_ptr<GError, ErrorFree>;

struct ContextUnref {
    void operator()(GMainContext* context) const
    {
        if (context) g_main_context_unref(context);
    }
};

// A private connection to the system bus, so that its signals come to the thread that made it.
Connection connectToSystemBus()
{
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    ErrorRef addressError(error);
    if (!address) return nullptr;
    error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ErrorRef connectError(error);
    return Connection(connection);
}

Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
    const char* method, GVariant* parameters, const char* replyType, ErrorRef* failure = nullptr)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (failure) failure->reset(error);
    else if (error) g_error_free(error);
    return Variant(reply);
}

bool isRefusal(const GError* error)
{
    if (!error) return false;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED))
        return true;
    gchar* remote = g_dbus_error_get_remote_error(error);
    const bool denied = remote && std::string(remote).find("AccessDenied") != std::string::npos;
    g_free(remote);
    return denied;
}

double doubleProperty(GVariant* properties, const char* name, double fallback)
{
    double value = fallback;
    if (!g_variant_lookup(properties, name, "d", &value)) return fallback;
    return value;
}

// What the thread and the watch share; the thread holds it for as long as it runs.
struct Session {
    std::atomic<bool> stopping { false };
    std::unique_ptr<GMainContext, ContextUnref> context { g_main_context_new() };
    LocationSource::Deliver deliver;
    std::shared_ptr<std::atomic<bool>> delivering = std::make_shared<std::atomic<bool>>(true);
    GDBusConnection* connection = nullptr;
};

void onLocationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
    gpointer data)
{
    auto* session = static_cast<Session*>(data);
    const gchar* oldPath = nullptr;
    const gchar* newPath = nullptr;
    g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
    Variant reply = call(session->connection, kService, newPath, "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", kLocationInterface), "(a{sv})");
    if (!reply) return;
    Variant properties(g_variant_get_child_value(reply.get(), 0));
    Location fix;
    fix.latitude = doubleProperty(properties.get(), "Latitude", 0);
    fix.longitude = doubleProperty(properties.get(), "Longitude", 0);
    fix.horizontalAccuracy = doubleProperty(properties.get(), "Accuracy", 0);
    // GeoClue marks an unknown altitude with the lowest double; it gives no vertical accuracy, so a known altitude
    // is taken as good as the horizontal fix.
    const double altitude = doubleProperty(properties.get(), "Altitude", -DBL_MAX);
    if (altitude > -1e300) {
        fix.altitude = altitude;
        fix.verticalAccuracy = fix.horizontalAccuracy;
    }
    fnd::RunLoop::main().perform([delivering = session->delivering, deliver = session->deliver, fix] {
        if (*delivering) deliver(fix);
    });
}

void setClientProperty(GDBusConnection* connection, const std::string& client, const char* name, GVariant* value)
{
    call(connection, kService, client.c_str(), "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kClientInterface, name, value), nullptr);
}

void run(std::shared_ptr<Session> session)
{
    g_main_context_push_thread_default(session->context.get());
    Connection connection = connectToSystemBus();
    session->connection = connection.get();
    std::string client;
    guint subscription = 0;
    if (connection && !session->stopping) {
        ErrorRef error;
        Variant reply = call(connection.get(), kService, kManagerPath, kManagerInterface, "GetClient", nullptr, "(o)", &error);
        if (reply) {
            const gchar* path = nullptr;
            g_variant_get(reply.get(), "(&o)", &path);
            client = path;
        } else if (isRefusal(error.get())) {
            g_refused = true;
        }
    }
    if (!client.empty()) {
        setClientProperty(connection.get(), client, "DesktopId", g_variant_new_string(kDesktopId));
        setClientProperty(connection.get(), client, "RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact));
        subscription = g_dbus_connection_signal_subscribe(connection.get(), kService, kClientInterface,
            "LocationUpdated", client.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &onLocationUpdated, session.get(),
            nullptr);
        ErrorRef error;
        if (!call(connection.get(), kService, client.c_str(), kClientInterface, "Start", nullptr, nullptr, &error)) {
            if (isRefusal(error.get())) g_refused = true;
            client.clear();
        }
    }
    while (!client.empty() && !session->stopping) g_main_context_iteration(session->context.get(), TRUE);
    if (!client.empty()) call(connection.get(), kService, client.c_str(), kClientInterface, "Stop", nullptr, nullptr);
    if (subscription) g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    // Signals already queued for this context are dropped with it; none reaches a deliverer after this.
    while (g_main_context_iteration(session->context.get(), FALSE)) { }
    session->connection = nullptr;
    g_main_context_pop_thread_default(session->context.get());
}

class GeoClueWatch : public LocationWatch {
public:
    explicit GeoClueWatch(LocationSource::Deliver deliver)
        : m_session(std::make_shared<Session>())
    {
        m_session->deliver = std::move(deliver);
        m_thread = fnd::Thread::startJoinable("GeoClue watch", [session = m_session] { run(session); });
    }
    ~GeoClueWatch() override
    {
        *m_session->delivering = false;
        m_session->stopping = true;
        g_main_context_wakeup(m_session->context.get());
        m_thread.join();
    }

private:
    std::shared_ptr<Session> m_session;
    fnd::Thread::Joinable m_thread;
};

} // namespace

bool GeoClueLocation::isAvailable()
{
    Connection connection = connectToSystemBus();
    if (!connection) return false;
    Variant owned = call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kService), "(b)");
    gboolean hasOwner = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &hasOwner);
    bool available = hasOwner;
    if (!available) {
        Variant names = call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, "(as)");
        if (names) {
            Variant list(g_variant_get_child_value(names.get(), 0));
            gsize count = 0;
            const gchar** strings = g_variant_get_strv(list.get(), &count);
            for (gsize i = 0; i < count && !available; ++i) available = std::string(strings[i]) == kService;
            g_free(strings);
        }
    }
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return available;
}

bool GeoClueLocation::hasRefused()
{
    return g_refused;
}

LocationAuthorizationStatus GeoClueLocation::authorizationStatus()
{
    return g_refused ? LocationAuthorizationStatus::Denied : LocationAuthorizationStatus::NotDetermined;
}

std::unique_ptr<LocationWatch> GeoClueLocation::startUpdating(Deliver deliver)
{
    return std::make_unique<GeoClueWatch>(std::move(deliver));
}

} // namespace lumentra::sys
