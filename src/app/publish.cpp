/*
 * Sends the stored state to the page and the tray. publish_state reads the database, emits the
 * state, then sets the tray's title and icon from one window: the pinned one if it can be shown,
 * else the most used. Changes must be stored before the call. A TrayPick points into the state it
 * was picked from and must not outlive it.
 */
#include "app/publish.hpp"

#include "model/json_forms.hpp"
#include "shell/tray_icons.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace app {

namespace {

constexpr const char* tray_id = "main-tray";
constexpr const char* no_window_title = "\u2014";

bool hidden(const model::ProviderConnection& connection, const std::string& key) {
    const auto& keys = connection.hidden_windows;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A pin may name a paid or unlimited window, which the automatic choice skips. A disabled
// connection or a hidden or missing window voids it.
std::optional<TrayPick> pinned(const model::DashboardState& state) {
    if (!state.settings.tray_summary) return std::nullopt;
    const auto& summary = *state.settings.tray_summary;
    for (const auto& connection : state.connections) {
        if (!connection.enabled || connection.id != summary.connection_id) continue;
        for (const auto& window : connection.windows)
            if (window.key == summary.window_key && !hidden(connection, window.key))
                return TrayPick{&connection, &window};
        return std::nullopt;
    }
    return std::nullopt;
}

// IEEE 754 total order, as a strict "a is above b".
bool above(double a, double b) {
    // Negative doubles have bits that grow as the value falls, so their lower 63 bits are flipped:
    // -0.0 becomes -1, just below the 0 of +0.0.
    auto key = [](double v) {
        auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
    };
    return key(a) > key(b);
}

}  // namespace

std::optional<TrayPick> tray_window(const model::DashboardState& state) {
    if (auto pin = pinned(state)) return pin;
    std::optional<TrayPick> best;
    for (const auto& connection : state.connections) {
        if (!connection.enabled) continue;
        for (const auto& window : connection.windows) {
            if (window.paid || window.unlimited || hidden(connection, window.key)) continue;
            // Strictly above, so of two windows at 80 the first stays.
            if (!best || above(window.used_percent, best->window->used_percent)) best = TrayPick{&connection, &window};
        }
    }
    return best;
}

std::string tray_title(double used_percent) {
    // 37.4 used gives "63%"; 120 used gives "0%", not a negative number.
    const double remaining = std::clamp(100.0 - used_percent, 0.0, 100.0);
    return fmt::format("{:.0f}%", remaining);
}

Result<model::DashboardState> publish_state(desktop::App& app, const Core& core) {
    auto state = core.database.dashboard_state();
    if (!state) return state;
    app.emit("quota:updated", model::to_json(*state));

    auto tray = app.tray(tray_id);
    // Without a tray the state still counts as published; tray errors below are likewise dropped.
    if (!tray) return state;
    if (auto pick = tray_window(*state)) {
        (void)tray->set_title(tray_title(pick->window->used_percent));
        const auto& icons = tray_icons::cache();
        const auto key = std::string(model::to_text(pick->connection->provider));
        if (auto icon = icons.find(key); icon != icons.end()) (void)tray->set_icon({key, icon->second});
    } else {
        (void)tray->set_title(no_window_title);
        if (auto icon = app.default_window_icon()) (void)tray->set_icon(*icon);
    }
    return state;
}

}  // namespace app
