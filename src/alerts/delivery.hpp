#pragma once

#include "db/database.hpp"
#include "desktop/notifier.hpp"
#include "model/records.hpp"
#include "support/result.hpp"
#include "support/time.hpp"

#include <string>

// Showing the alerts: each event once, claimed in the store before it shows.
namespace alerts {

// The stored language setting as it is, else "en-US" (also when it cannot be read).
std::string alert_language(const db::Database& database);

// After a successful reading: `connection` as it was before the reading.
// Shows each new event once; a notice that fails to show gives its claim
// back, so a later reading can raise it again. Reports nothing.
void after_reading(const db::Database& database, desktop::Notifier& notifier,
                   const model::ProviderConnection& connection, const model::QuotaReading& reading,
                   support::Timestamp now);

// The test notification for the connection; claims nothing.
Result<void> send_test(const db::Database& database, desktop::Notifier& notifier,
                       const model::ProviderConnection& connection);

}  // namespace alerts
