/*
 * Keeps the listeners as one sorted set of (window, event, id), so a window's entries, and those
 * of one event within it, lie side by side. The same triple added twice is held once, and one
 * remove ends it.
 */
#include "desktop/gtk/listeners.hpp"

#include <limits>

namespace desktop::gtk {

namespace {

using Entry = std::tuple<std::string, std::string, std::int64_t>;

}  // namespace

void Listeners::add(std::string_view window, std::string_view event, std::int64_t id) {
    entries_.emplace(std::string(window), std::string(event), id);
}

void Listeners::remove(std::string_view window, std::string_view event, std::int64_t id) {
    if (auto found = entries_.find(Entry{window, event, id}); found != entries_.end()) entries_.erase(found);
}

void Listeners::forget_window(std::string_view window) {
    const auto first = entries_.lower_bound(Entry{window, "", std::numeric_limits<std::int64_t>::min()});
    auto last = first;
    while (last != entries_.end() && std::get<0>(*last) == window) ++last;
    entries_.erase(first, last);
}

bool Listeners::listening(std::string_view window, std::string_view event) const {
    // With the smallest id the bound lands on this event's first listener, or on whatever sorts
    // next when it has none, hence the check of both names.
    const auto found = entries_.lower_bound(Entry{window, event, std::numeric_limits<std::int64_t>::min()});
    return found != entries_.end() && std::get<0>(*found) == window && std::get<1>(*found) == event;
}

}  // namespace desktop::gtk
