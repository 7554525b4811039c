#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace desktop::gtk {

// Which window's page listens to which event, so an event is evaluated only
// into the views that want it. A page's listeners end with the page: a view
// that loads again starts with none. Main thread only.
class Listeners {
public:
    void add(std::string_view window, std::string_view event, std::int64_t id);
    void remove(std::string_view window, std::string_view event, std::int64_t id);
    void forget_window(std::string_view window);
    bool listening(std::string_view window, std::string_view event) const;

private:
    std::set<std::tuple<std::string, std::string, std::int64_t>, std::less<>> entries_;
};

}  // namespace desktop::gtk
