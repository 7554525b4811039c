#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oauth::cursor {

// The usage summary as windows (plan shares, on-demand, personal cap, team
// pool), every one resetting at the billing cycle's end written in UTC, and
// the plan from "membershipType"; "Cursor returned no active quota windows."
// when nothing usable is there.
Result<model::QuotaReading> parse_usage_summary(const json::Value& answer);

// One plan-share window: the percentage clamped to 0..100, nothing paid.
model::QuotaWindow add_plan_windows(const std::optional<std::string>& resets_at, std::string_view key,
                                    std::string_view label, double percent);

// Appends a paid dollar window from a cents object ("limit", "used", "enabled")
// when it is enabled and its limit is a number above 0.
void add_cents_window(const json::Value* object, std::string_view key, std::string_view label,
                      const std::optional<std::string>& resets_at, std::vector<model::QuotaWindow>& windows);

}  // namespace oauth::cursor
