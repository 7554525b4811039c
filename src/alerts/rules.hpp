#pragma once

#include "model/records.hpp"
#include "support/time.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The three alert rules over one new reading, as pure functions of the
// connection as it was (its windows are the previous reading's), the new
// reading and the time.
namespace alerts {

// One notification waiting to be delivered; `kind` is "low_quota",
// "reset_soon" or "reset_happened".
struct Notice {
    std::string event_key;
    std::string kind;
    std::string title;
    std::string body;
    bool operator==(const Notice&) const = default;
};

// The name in the texts: "Claude", "Codex", "Gemini", "Copilot", "Cursor".
std::string_view provider_name(model::Provider provider);

// The custom label, else the identity's display name, else the label.
std::string account_name(const model::ProviderConnection& connection);

// A reset time cut to its minute in UTC (2025-03-01T14:05:00+00:00); without
// a reset time that reads, the UTC date of `now` (2025-03-01). Part of every
// event key, so each event fires once per period.
std::string period_of(const std::optional<std::string>& resets_at, support::Timestamp now);

// Every notice the reading raises, window by window in the reading's order,
// and within a window low quota, reset soon, reset happened.
std::vector<Notice> notices_for(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                                support::Timestamp now, std::string_view language);

}  // namespace alerts
