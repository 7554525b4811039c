#include "desktop/gtk/listeners.hpp"

#include <gtest/gtest.h>

namespace desktop::gtk {
namespace {

TEST(Listeners, KeepsEachWindowsEventsApart) {
    Listeners listeners;
    listeners.add("main", "quota:updated", 1);
    listeners.add("main", "quota:updated", 2);
    listeners.add("popover", "quota:updated", 1);
    listeners.add("main", "__channel__:abc", 3);

    EXPECT_TRUE(listeners.listening("main", "quota:updated"));
    EXPECT_TRUE(listeners.listening("popover", "quota:updated"));
    EXPECT_FALSE(listeners.listening("popover", "__channel__:abc"));
    EXPECT_FALSE(listeners.listening("main", "quota"));
    EXPECT_FALSE(listeners.listening("mai", "quota:updated"));

    // One of two listeners gone: the window still listens.
    listeners.remove("main", "quota:updated", 1);
    EXPECT_TRUE(listeners.listening("main", "quota:updated"));
    listeners.remove("main", "quota:updated", 2);
    EXPECT_FALSE(listeners.listening("main", "quota:updated"));
    listeners.remove("main", "quota:updated", 2);  // twice is harmless

    // A page that loads again starts with none; the other window keeps its own.
    listeners.forget_window("main");
    EXPECT_FALSE(listeners.listening("main", "__channel__:abc"));
    EXPECT_TRUE(listeners.listening("popover", "quota:updated"));
}

}  // namespace
}  // namespace desktop::gtk
