#pragma once

#include "json/json.hpp"
#include "model/records.hpp"

#include <string>
#include <vector>

// The page's wire form of each record: members in table order, camelCase keys,
// optional members left out rather than written as null.
namespace model {

json::Ordered to_json(const QuotaAmount& amount);
json::Ordered to_json(const QuotaWindow& window);
json::Ordered to_json(const ResetCredit& credit);
json::Ordered to_json(const RemoteIdentity& identity);
json::Ordered to_json(const ConnectionAlerts& alerts);
json::Ordered to_json(const AutoPingState& state);
json::Ordered to_json(const TraySummary& summary);
json::Ordered to_json(const AppSettings& settings);
json::Ordered to_json(const ProviderConnection& connection);
json::Ordered to_json(const DashboardState& state);
inline json::Ordered to_json(const std::string& text) { return json::Ordered(text); }

template <class T>
json::Ordered to_json(const std::vector<T>& list) {
    json::Ordered out = json::Ordered::array();
    for (const auto& item : list) out.push_back(to_json(item));
    return out;
}

template <class T>
std::string write(const T& record) {
    return json::write_compact(to_json(record));
}

}  // namespace model
