/*
 * Makes and serves D-Bus calls, converting between fnd values and GVariants at the edge. Outgoing
 * arguments go through splitSignature() and toTuple() into a blocking GDBus call, and the reply
 * comes back through fromTuple(). Incoming calls take the opposite path: fromTuple(), the handler,
 * then toTuple() with the types declared in the introspection XML. Impl holds the connection and
 * the exported objects, and registers and unregisters them on the GLib thread, where their
 * handlers run.
 */
#include "system/SessionBus.h"

#include <utility>
#include <gio/gio.h>

#include "foundation/Log.h"
#include "system/GLibThread.h"

namespace lumentra::sys {

namespace {

struct VariantFree {
    void operator()(GVariant* v) const
    {
        if (v) g_variant_unref(v);
    }
};
using VariantRef = std::unique_ptr<GVariant, VariantFree>;

// The types of a signature, one complete type each ("sas" → "s", "as").
std::vector<std::string> splitSignature(const std::string& signature)
{
    // Scanning stops at the first text that is not a complete type; the types found before it are
    // still returned.
    std::vector<std::string> types;
    const char* p = signature.c_str();
    while (*p) {
        const char* end = nullptr;
        if (!g_variant_type_string_scan(p, nullptr, &end)) break;
        types.emplace_back(p, end);
        p = end;
    }
    return types;
}

// Answers a floating GVariant, which the tuple built from it takes over, or null for a type
// outside the four handled here. A value of the wrong kind is not refused: for "as" and "a{sv}" it
// gives an empty container, and entries that are not strings are left out.
GVariant* toVariant(const std::string& type, const fnd::Value& value)
{
    if (type == "s") return g_variant_new_string(value.isString() ? value.asString().c_str() : "");
    if (type == "ay") {
        const fnd::Data empty;
        const fnd::Data& bytes = value.isData() ? value.asData() : empty;
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    }
    if (type == "as") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        if (value.isArray())
            for (const fnd::Value& item : value.asArray())
                if (item.isString()) g_variant_builder_add(&builder, "s", item.asString().c_str());
        return g_variant_builder_end(&builder);
    }
    if (type == "a{sv}") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        if (value.isDictionary())
            for (const auto& [key, item] : value.asDictionary())
                if (item.isString())
                    g_variant_builder_add(&builder, "{sv}", key.c_str(), g_variant_new_string(item.asString().c_str()));
        return g_variant_builder_end(&builder);
    }
    return nullptr;
}

// Reads more types than toVariant() can send: object paths become plain strings, and uint32 and
// boolean are understood too. Other types give a default fnd::Value, not an error.
fnd::Value fromVariant(GVariant* v)
{
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
        return fnd::Value(g_variant_get_string(v, nullptr));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* bytes = static_cast<const uint8_t*>(g_variant_get_fixed_array(v, &size, 1));
        return fnd::Value::data(fnd::Data(bytes, bytes + size));
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) {
        fnd::Value array = fnd::Value::array();
        gsize count = 0;
        const gchar** strings = g_variant_get_strv(v, &count);
        for (gsize i = 0; i < count; ++i) array.append(fnd::Value(strings[i]));
        // The strings still belong to v; just the array holding them was allocated for us.
        g_free(strings);
        return array;
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARDICT)) {
        fnd::Value dictionary = fnd::Value::dictionary();
        GVariantIter iter;
        g_variant_iter_init(&iter, v);
        const gchar* key = nullptr;
        GVariant* item = nullptr;
        // Each step hands out a new reference to item, which must be released even when the item
        // is not a string and is skipped. The key is only borrowed (the & in the format).
        while (g_variant_iter_next(&iter, "{&sv}", &key, &item)) {
            if (g_variant_is_of_type(item, G_VARIANT_TYPE_STRING))
                dictionary.set(key, fnd::Value(g_variant_get_string(item, nullptr)));
            g_variant_unref(item);
        }
        return dictionary;
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return fnd::Value::integer(g_variant_get_uint32(v));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return fnd::Value::boolean(g_variant_get_boolean(v));
    return fnd::Value();
}

SessionBus::Arguments fromTuple(GVariant* tuple)
{
    SessionBus::Arguments values;
    if (!tuple) return values;
    const gsize count = g_variant_n_children(tuple);
    for (gsize i = 0; i < count; ++i) {
        VariantRef child(g_variant_get_child_value(tuple, i));
        values.push_back(fromVariant(child.get()));
    }
    return values;
}

// The types decide the length: missing values are replaced by a default fnd::Value and surplus
// ones ignored, so two types with three values give a tuple of two. The result is floating, and
// the GDBus function that receives it takes it over.
GVariant* toTuple(const std::vector<std::string>& types, const SessionBus::Arguments& values)
{
    std::vector<GVariant*> children;
    for (size_t i = 0; i < types.size(); ++i) {
        GVariant* child = toVariant(types[i], i < values.size() ? values[i] : fnd::Value());
        if (!child) {
            // No tuple will take these children over. They are still floating, so sinking first
            // makes the reference ours, and the unref then frees them.
            for (GVariant* c : children) g_variant_unref(g_variant_ref_sink(c));
            return nullptr;
        }
        children.push_back(child);
    }
    return g_variant_new_tuple(children.data(), children.size());
}

// Consumes the error: the caller must not use or free it afterwards. Null is accepted, because a
// check of our own can fail without a GError.
std::string takeError(GError* error)
{
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

} // namespace

// Teardown order matters: objects are unregistered before their handlers and node descriptions are
// freed, and the connection is closed last because unregistering needs it.
struct SessionBus::Impl {
    GDBusConnection* connection = nullptr;
    struct Exported {
        GDBusNodeInfo* node = nullptr;
        guint id = 0;
        MethodHandler handler;
    };
    // GDBus keeps the address of each entry as callback data, so entries sit behind unique_ptr and
    // stay put when the vector grows.
    std::vector<std::unique_ptr<Exported>> exported;

    ~Impl()
    {
        // Unregistered on the GLib thread, where calls are served: once this returns, no handler runs.
        GLibThread::invokeAndWait([this] {
            for (auto& e : exported)
                if (e->id) g_dbus_connection_unregister_object(connection, e->id);
        });
        for (auto& e : exported)
            if (e->node) g_dbus_node_info_unref(e->node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }
};

SessionBus::SessionBus(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here, where Impl is complete, because unique_ptr must be able to delete it.
SessionBus::~SessionBus() = default;

std::unique_ptr<SessionBus> SessionBus::connect(std::string* error)
{
    GError* failure = nullptr;
    // Looks up just the address and connects separately: g_bus_get_sync would give the connection
    // shared by the whole process, which ~Impl could not close without cutting off its other
    // users.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!address) {
        if (error) *error = takeError(failure);
        return nullptr;
    }
    GDBusConnection* connection = GLibThread::connectToBus(address, error);
    g_free(address);
    if (!connection) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->connection = connection;
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(impl)));
}

std::string SessionBus::uniqueName() const
{
    const gchar* name = g_dbus_connection_get_unique_name(m_impl->connection);
    return name ? name : "";
}

bool SessionBus::ownName(const std::string& name)
{
    // The two fours are unrelated: the first is a flag sent with the request, the second a code in
    // the reply. A reply of 1 or 4 gives true; another code gives false without a log line, since
    // only a failed call is logged.
    constexpr unsigned kDoNotQueue = 4;
    constexpr unsigned kPrimaryOwner = 1;
    constexpr unsigned kAlreadyOwner = 4;
    GError* failure = nullptr;
    // Stating "(u)" as the reply type makes GDBus fail a reply of another shape, so g_variant_get
    // below can rely on it.
    VariantRef reply(g_dbus_connection_call_sync(m_impl->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure));
    if (!reply) {
        fnd::logf(
            fnd::LogLevel::Info, "The bus would not give the name %s: %s", name.c_str(), takeError(failure).c_str());
        return false;
    }
    guint32 result = 0;
    g_variant_get(reply.get(), "(u)", &result);
    return result == kPrimaryOwner || result == kAlreadyOwner;
}

std::vector<std::string> SessionBus::listNames()
{
    std::vector<std::string> names;
    // Waits up to five seconds. A failed call gives an empty list, and its reason is not passed
    // on.
    std::optional<Arguments> reply
        = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", "", {}, 5);
    if (reply && !reply->empty() && reply->front().isArray())
        for (const fnd::Value& name : reply->front().asArray()) names.push_back(name.asString());
    return names;
}

bool SessionBus::exportObject(const std::string& path, const std::string& introspectionXml, MethodHandler handler)
{
    GError* failure = nullptr;
    auto exported = std::make_unique<Impl::Exported>();
    exported->node = g_dbus_node_info_new_for_xml(introspectionXml.c_str(), &failure);
    // Only the first interface in the XML is registered, so at least one must be present.
    if (!exported->node || !exported->node->interfaces || !exported->node->interfaces[0]) {
        fnd::logf(fnd::LogLevel::Warning, "Bad interface for %s: %s", path.c_str(), takeError(failure).c_str());
        return false;
    }
    exported->handler = std::move(handler);
    static const GDBusInterfaceVTable vtable
        = { [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
               auto* self = static_cast<Impl::Exported*>(data);
               const Arguments reply = self->handler(method, fromTuple(parameters));
               const GDBusMethodInfo* info = g_dbus_method_invocation_get_method_info(invocation);
               // The out arguments' types are joined and split again: "s" and "as" become "sas",
               // then the two types toTuple() needs. Without method info the reply is an empty
               // tuple.
               std::string outSignature;
               for (GDBusArgInfo** arg = info ? info->out_args : nullptr; arg && *arg; ++arg)
                   outSignature += (*arg)->signature;
               g_dbus_method_invocation_return_value(invocation, toTuple(splitSignature(outSignature), reply));
           },
              nullptr, nullptr, { nullptr } };
    // Registered on the GLib thread, so that the object's calls are served there.
    GLibThread::invokeAndWait([&] {
        exported->id = g_dbus_connection_register_object(m_impl->connection, path.c_str(),
            exported->node->interfaces[0], &vtable, exported.get(), nullptr, &failure);
    });
    // This entry never reaches the list that ~Impl cleans up, so its node has to be released here.
    if (!exported->id) {
        fnd::logf(fnd::LogLevel::Warning, "Cannot serve %s: %s", path.c_str(), takeError(failure).c_str());
        g_dbus_node_info_unref(exported->node);
        return false;
    }
    m_impl->exported.push_back(std::move(exported));
    return true;
}

std::optional<SessionBus::Arguments> SessionBus::call(const std::string& destination, const std::string& path,
    const std::string& interface, const std::string& method, const std::string& signature, const Arguments& arguments,
    double timeoutSeconds, std::string* error)
{
    GVariant* parameters = toTuple(splitSignature(signature), arguments);
    if (!parameters) {
        if (error) *error = "unsupported signature " + signature;
        return std::nullopt;
    }
    GError* failure = nullptr;
    // With NO_AUTO_START, calling a name that nobody owns fails instead of launching a service.
    // The timeout is passed in whole milliseconds, so 0.25 seconds becomes 250.
    VariantRef reply(g_dbus_connection_call_sync(m_impl->connection, destination.c_str(), path.c_str(),
        interface.c_str(), method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        int(timeoutSeconds * 1000), nullptr, &failure));
    if (!reply) {
        if (error)
            *error = takeError(failure);
        else
            g_error_free(failure);
        return std::nullopt;
    }
    return fromTuple(reply.get());
}

} // namespace lumentra::sys
