/*
 * Lets tests watch the bus as a separate client would: one class tracks whether a name has an
 * owner, the other collects signals from a path. Both are filled by GLib callbacks, so their state
 * changes only while the main loop runs. The callbacks hold a raw pointer to the object, and each
 * destructor ends its subscription.
 */
#include "sni/bus_observers.hpp"

namespace sni_test {

NameWatch::NameWatch(GDBusConnection* bus, const std::string& name) {
    watch_ = g_bus_watch_name_on_connection(
        bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) { static_cast<NameWatch*>(self)->present_ = true; },
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<NameWatch*>(self)->present_ = false; }, this,
        nullptr);
}

NameWatch::~NameWatch() { g_bus_unwatch_name(watch_); }

SignalRecorder::SignalRecorder(GDBusConnection* bus, const char* path) : bus_(bus) {
    subscription_ = g_dbus_connection_signal_subscribe(
        bus, nullptr, nullptr, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant* parameters,
           gpointer self) {
            // The extra reference keeps the parameters alive after the callback returns.
            static_cast<SignalRecorder*>(self)->signals_.push_back({member, Variant(g_variant_ref(parameters))});
        },
        this, nullptr);
    // The bus handles one client's messages in order: once this answer is
    // back, the match rule sent before it is in force.
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr);
}

SignalRecorder::~SignalRecorder() { g_dbus_connection_signal_unsubscribe(bus_, subscription_); }

// The pointer is into the vector, so a signal recorded later can invalidate it.
const SignalRecorder::Signal* SignalRecorder::find(const std::string& member) const {
    for (const auto& signal : signals_)
        if (signal.member == member) return &signal;
    return nullptr;
}

}  // namespace sni_test
