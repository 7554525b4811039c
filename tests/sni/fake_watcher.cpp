/*
 * Plays the watcher that tray items register with. A registration arrives as a D-Bus call and is
 * logged, its service is listed once, and a name watch takes it off the list when its owner leaves
 * the bus. All of this happens in callbacks, so a test has to run the main loop before reading the
 * results.
 */
#include "sni/fake_watcher.hpp"

#include <algorithm>

namespace sni_test {

namespace {

constexpr const char* watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace

FakeWatcher::FakeWatcher(const PrivateBus& bus) : bus_(bus.connect()) {
    // Without a connection the handles stay zero or null, which is what the destructor tests
    // before releasing them.
    if (!bus_) return;
    introspection_ = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    static const GDBusInterfaceVTable vtable{method, nullptr, nullptr, {}};
    // The object is exported before the name is requested, so a client that sees the name appear
    // can already call it.
    registration_ = g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                                      introspection_->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeWatcher*>(self)->owned_ = true; },
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeWatcher*>(self)->owned_ = false; }, this,
        nullptr);
}

FakeWatcher::~FakeWatcher() {
    for (const auto& [service, watch] : watched_) g_bus_unwatch_name(watch);
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
    if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
}

void FakeWatcher::method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto& watcher = *static_cast<FakeWatcher*>(self);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    watcher.registrations_.push_back({service, sender});
    auto& items = watcher.items_;
    // A repeated registration is logged again but listed once.
    if (std::find(items.begin(), items.end(), service) == items.end()) items.emplace_back(service);
    // The watch outlives the listing, so an item that returns needs no second one. GLib also
    // reports a name that has no owner when the watch begins, which drops such an item.
    if (!watcher.watched_.contains(service)) {
        // Items are known by their bus name: the item goes when its name does,
        // and comes back only by registering again.
        watcher.watched_[service] = g_bus_watch_name_on_connection(
            watcher.bus_.get(), service, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
            [](GDBusConnection*, const gchar* name, gpointer data) {
                auto& listed = static_cast<FakeWatcher*>(data)->items_;
                listed.erase(std::remove(listed.begin(), listed.end(), name), listed.end());
            },
            self, nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::vector<std::string> FakeWatcher::items() const { return items_; }

}  // namespace sni_test
