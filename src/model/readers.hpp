#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "support/result.hpp"

#include <string>
#include <string_view>
#include <vector>

// Strict readers for the records that come back from storage or from the page.
namespace model {

Result<QuotaAmount> read_quota_amount(const json::Value& value);
Result<ResetCredit> read_reset_credit(const json::Value& value);
Result<std::vector<ResetCredit>> read_reset_credits(const json::Value& value);
Result<std::vector<std::string>> read_texts(const json::Value& value);
Result<TraySummary> read_tray_summary(const json::Value& value);
Result<ConnectionAlerts> read_connection_alerts(const json::Value& value);
Result<UpdateChannel> read_update_channel(const json::Value& value);

// A stored JSON text read with one of the readers above.
template <class Reader>
auto read_text(std::string_view text, Reader reader, json::Depth depth = json::Depth::Any)
    -> decltype(reader(json::Value{})) {
    auto parsed = json::parse_strict(text, depth);
    if (!parsed) return fail(parsed.error());
    return reader(*parsed);
}

}  // namespace model
