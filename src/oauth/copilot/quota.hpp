#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oauth::copilot {

// The entitlement answer as windows (premium or AI credits, chat,
// completions), with the identity {account name, account name, plan}. Its
// source text "GitHub CLI + Copilot quota" is replaced by the quota read.
Result<model::QuotaReading> parse_payload(const json::Value& answer, std::string_view account_name);

// Appends the window of the snapshot `name` when it has what one needs.
void add_snapshot(const json::Value& snapshots, std::string_view name, std::string_view label,
                  std::string_view unit, const std::optional<std::string>& resets_at,
                  std::vector<model::QuotaWindow>& windows);

}  // namespace oauth::copilot
