#pragma once

#include "json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The reset-status feed as the page sees it, each record with its JSON form.
namespace codex_resets {

struct ResetNews {
    std::string id;
    std::string announced_at;  // the feed's text unchanged
    std::string reset_type = "regular";
    std::string text;
    std::optional<std::string> source_url;  // https only
    bool operator==(const ResetNews&) const = default;
};

struct ResetWatch {
    std::string level = "elevated";
    std::optional<std::uint8_t> reset_chance_percent;  // 0 to 100
    std::string forecast_window;
    std::string observed_at;
    std::string expires_at;
    std::string text;
    std::optional<std::string> source_url;
    bool operator==(const ResetWatch&) const = default;
};

struct ResetStats {
    std::uint64_t total = 0;
    std::optional<std::string> last_reset_at;
    std::optional<double> days_since_last;
    std::optional<double> avg_interval_days;
    bool operator==(const ResetStats&) const = default;
};

struct CodexResetsStatus {
    std::optional<ResetNews> latest_reset;
    std::optional<ResetWatch> active_watch;
    ResetStats stats;
    std::string site_url;
    std::string fetched_at;  // RFC 3339, UTC
    bool operator==(const CodexResetsStatus&) const = default;
};

// camelCase members in the order above; absent optionals are left out.
json::Ordered to_json(const ResetNews& news);
json::Ordered to_json(const ResetWatch& watch);
json::Ordered to_json(const ResetStats& stats);
json::Ordered to_json(const CodexResetsStatus& status);

}  // namespace codex_resets
