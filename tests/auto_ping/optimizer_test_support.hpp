/*
 * The builders set fixed values for what a test does not care about, so that a case spells out
 * just the fields its outcome depends on.
 */
#pragma once

// Shared by the Quota Optimizer's tests: times from their texts, windows,
// readings and connections with a chosen optimizer state.

#include "model/records.hpp"
#include "support/time.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace optimizer_test {

// A mistyped time throws with its text, instead of reading a result that holds no time.
inline support::Timestamp at(const std::string& text) {
    auto parsed = support::parse_rfc3339(text);
    if (!parsed) throw std::invalid_argument(text);
    return *parsed;
}

inline model::QuotaWindow window(std::string key, double used, std::optional<std::string> resets = std::nullopt,
                                 std::string label = "Window", bool paid = false) {
    model::QuotaWindow w;
    w.key = std::move(key);
    w.label = std::move(label);
    w.used_percent = used;
    w.resets_at = std::move(resets);
    w.paid = paid;
    return w;
}

inline model::QuotaReading reading(std::vector<model::QuotaWindow> windows) {
    return model::QuotaReading{"test", std::move(windows), std::nullopt, std::nullopt};
}

// The optimizer is on unless a state is passed in; an explicit `{}` turns it off. The id is fixed,
// so tests that save a login under their own id set it afterwards.
inline model::ProviderConnection connection(model::Provider provider, model::AutoPingState state = {.enabled = true},
                                            std::vector<model::QuotaWindow> windows = {}) {
    model::ProviderConnection c;
    c.id = "c1";
    c.provider = provider;
    c.label = "Account";
    c.auto_ping = std::move(state);
    c.windows = std::move(windows);
    return c;
}

}  // namespace optimizer_test
