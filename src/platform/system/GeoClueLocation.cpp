#include "system/GeoClueLocation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <cfloat>
#include <gio/gio.h>
#include <string>

#include "foundation/RunLoop.h"
#include "system/GLibThread.h"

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
// Every call on the bus is bounded, so that a stop waits at most this long for each call in flight.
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

// A private connection to the system bus.
Connection connectToSystemBus()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!address) return nullptr;
    Connection connection(GLibThread::connectToBus(address));
    g_free(address);
    return connection;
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

// What the watch and the calls it makes on the GLib thread share; each callback holds it while its call is in flight.
struct Session {
    LocationSource::Deliver deliver;
    std::shared_ptr<std::atomic<bool>> delivering = std::make_shared<std::atomic<bool>>(true);
    // Cancelled at the stop: the connection being made, the fixes being read.
    GCancellable* cancellable = g_cancellable_new();
    // The GLib thread's own.
    GDBusConnection* connection = nullptr;
    std::string client;
    guint subscription = 0;
    bool stepInFlight = false;
    bool started = false;
    bool stopping = false;
    // The end of everything the watch started, as its destructor waits for it.
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;

    ~Session()
    {
        g_object_unref(cancellable);
        if (connection) g_object_unref(connection);
    }
};
using SessionRef = std::shared_ptr<Session>;

gpointer holdSession(const SessionRef& session)
{
    return holdForCallback(session);
}

SessionRef takeSession(gpointer data)
{
    return takeFromCallback<Session>(data);
}

// The rest of a step, once its call has answered: the reply, or null with the error.
using Next = void (*)(const SessionRef&, GVariant* reply, GError* error);

// A step: a call to GeoClue from the GLib thread, `next` running there with its answer. Bounded by the call
// time-out and never cancelled, so that a client GeoClue started is always stopped.
void callThen(const SessionRef& session, const char* path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType, Next next)
{
    struct Pending {
        SessionRef session;
        Next next;
    };
    session->stepInFlight = true;
    g_dbus_connection_call(
        session->connection, kService, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        [](GObject* connection, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            pending->session->stepInFlight = false;
            GError* error = nullptr;
            Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error));
            ErrorRef failure(error);
            pending->next(pending->session, reply.get(), failure.get());
        },
        new Pending { session, next });
}

// Everything the watch started has ended: the connection goes, and the watch's destructor may return.
void endWatch(const SessionRef& session)
{
    if (session->subscription) {
        g_dbus_connection_signal_unsubscribe(session->connection, session->subscription);
        session->subscription = 0;
    }
    if (session->connection) {
        g_dbus_connection_close(session->connection, nullptr, nullptr, nullptr);
        g_object_unref(std::exchange(session->connection, nullptr));
    }
    std::lock_guard lock(session->mutex);
    session->ended = true;
    session->endedChanged.notify_all();
}

void stopClient(const SessionRef& session)
{
    session->started = false;
    callThen(session, session->client.c_str(), kClientInterface, "Stop", nullptr, nullptr,
        [](const SessionRef& session, GVariant*, GError*) { endWatch(session); });
}

void onLocationUpdated(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*,
    GVariant* parameters, gpointer data)
{
    const SessionRef& session = *static_cast<SessionRef*>(data);
    if (session->stopping) return;
    const gchar* oldPath = nullptr;
    const gchar* newPath = nullptr;
    g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
    g_dbus_connection_call(
        connection, kService, newPath, "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        session->cancellable,
        [](GObject* connection, GAsyncResult* result, gpointer data) {
            const SessionRef session = takeSession(data);
            Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr));
            if (!reply || session->stopping) return;
            Variant properties(g_variant_get_child_value(reply.get(), 0));
            Location fix;
            fix.latitude = doubleProperty(properties.get(), "Latitude", 0);
            fix.longitude = doubleProperty(properties.get(), "Longitude", 0);
            fix.horizontalAccuracy = doubleProperty(properties.get(), "Accuracy", 0);
            // GeoClue marks an unknown altitude with the lowest double; it gives no vertical accuracy, so a known
            // altitude is taken as good as the horizontal fix.
            const double altitude = doubleProperty(properties.get(), "Altitude", -DBL_MAX);
            if (altitude > -1e300) {
                fix.altitude = altitude;
                fix.verticalAccuracy = fix.horizontalAccuracy;
            }
            fnd::RunLoop::main().perform([delivering = session->delivering, deliver = session->deliver, fix] {
                if (*delivering) deliver(fix);
            });
        },
        holdSession(session));
}

void onStarted(const SessionRef& session, GVariant* reply, GError* error)
{
    if (!reply) {
        if (isRefusal(error)) g_refused = true;
        endWatch(session);
        return;
    }
    session->started = true;
    if (session->stopping) stopClient(session);
}

// Names the client and asks for the exact level, then starts it with the fixes' signal subscribed.
void setUpClient(const SessionRef& session)
{
    const std::string& client = session->client;
    callThen(session, client.c_str(), "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kClientInterface, "DesktopId", g_variant_new_string(kDesktopId)), nullptr,
        [](const SessionRef& session, GVariant*, GError*) {
            if (session->stopping) return endWatch(session);
            callThen(session, session->client.c_str(), "org.freedesktop.DBus.Properties", "Set",
                g_variant_new(
                    "(ssv)", kClientInterface, "RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact)),
                nullptr, [](const SessionRef& session, GVariant*, GError*) {
                    if (session->stopping) return endWatch(session);
                    session->subscription = g_dbus_connection_signal_subscribe(session->connection, kService,
                        kClientInterface, "LocationUpdated", session->client.c_str(), nullptr,
                        G_DBUS_SIGNAL_FLAGS_NONE, &onLocationUpdated, holdSession(session),
                        [](gpointer data) { delete static_cast<SessionRef*>(data); });
                    callThen(session, session->client.c_str(), kClientInterface, "Start", nullptr, nullptr, &onStarted);
                });
        });
}

void onClient(const SessionRef& session, GVariant* reply, GError* error)
{
    if (reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        session->client = path;
    } else if (isRefusal(error)) {
        g_refused = true;
    }
    if (session->client.empty() || session->stopping) return endWatch(session);
    setUpClient(session);
}

// A private connection to the system bus, made on the GLib thread so that its signals come there; then a client.
void beginWatch(const SessionRef& session)
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!address) return endWatch(session);
    session->stepInFlight = true;
    g_dbus_connection_new_for_address(address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, session->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            const SessionRef session = takeSession(data);
            session->stepInFlight = false;
            session->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            if (!session->connection || session->stopping) return endWatch(session);
            callThen(session, kManagerPath, kManagerInterface, "GetClient", nullptr, "(o)", &onClient);
        },
        holdSession(session));
    g_free(address);
}

// The watch is going: what runs is stopped, or the step in flight stops when it answers.
void stopWatch(const SessionRef& session)
{
    session->stopping = true;
    g_cancellable_cancel(session->cancellable);
    if (session->stepInFlight) return;
    if (session->started)
        stopClient(session);
    else
        endWatch(session);
}

class GeoClueWatch : public LocationWatch {
public:
    explicit GeoClueWatch(LocationSource::Deliver deliver)
        : m_session(std::make_shared<Session>())
    {
        m_session->deliver = std::move(deliver);
        GLibThread::invoke([session = m_session] { beginWatch(session); });
    }
    // Waits until the client is stopped (each call to GeoClue is bounded). Never on the GLib thread.
    ~GeoClueWatch() override
    {
        *m_session->delivering = false;
        GLibThread::invoke([session = m_session] { stopWatch(session); });
        std::unique_lock lock(m_session->mutex);
        m_session->endedChanged.wait(lock, [&] { return m_session->ended; });
    }

private:
    std::shared_ptr<Session> m_session;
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
