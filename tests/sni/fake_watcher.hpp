#pragma once

#include "sni/private_bus.hpp"

#include <gio/gio.h>

#include <map>
#include <string>
#include <vector>

namespace sni_test {

// Stands in for the desktop's StatusNotifierWatcher on its own connection:
// records every item that registers and, as real watchers do, keeps the list
// of registered items whose bus name still has an owner.
class FakeWatcher {
public:
    struct Registration {
        std::string service;  // the argument the item passed
        std::string sender;   // the unique name it called from
    };

    explicit FakeWatcher(const PrivateBus& bus);
    ~FakeWatcher();
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // Whether it owns org.kde.StatusNotifierWatcher yet.
    bool owned() const { return owned_; }
    const std::vector<Registration>& registrations() const { return registrations_; }
    // The services of the items it would show, in order of registration.
    std::vector<std::string> items() const;

private:
    static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* name,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    Connection bus_;
    GDBusNodeInfo* introspection_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    std::vector<Registration> registrations_;
    std::map<std::string, guint> watched_;  // service -> its name watch
    std::vector<std::string> items_;
};

}  // namespace sni_test
