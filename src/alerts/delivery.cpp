/*
 * Carries the notices of a new reading to the desktop. The stored language is looked up first,
 * notices_for turns the reading into texts with event keys, and each key is claimed in the
 * database before its notice is shown. The test message skips the claims and passes the notifier's
 * result to its caller.
 */
#include "alerts/delivery.hpp"

#include "alerts/rules.hpp"
#include "messages/messages.hpp"

namespace alerts {

std::string alert_language(const db::Database& database) {
    auto connection = database.connection();
    if (!connection) return std::string(messages::default_language);
    auto stored = db::Database::setting(*connection, "language");
    if (!stored || !*stored) return std::string(messages::default_language);
    return std::move(**stored);
}

void after_reading(const db::Database& database, desktop::Notifier& notifier,
                   const model::ProviderConnection& connection, const model::QuotaReading& reading,
                   support::Timestamp now) {
    const auto notices = notices_for(connection, reading, now, alert_language(database));
    for (const auto& notice : notices) {
        auto claimed = database.claim_notification(notice.event_key, connection.id, notice.kind);
        // A failed claim and one already taken are both skipped, so a database error costs a
        // notification instead of repeating one.
        if (!claimed || !*claimed) continue;
        if (!notifier.show(notice.title, notice.body)) database.release_notification_claim(notice.event_key);
    }
}

Result<void> send_test(const db::Database& database, desktop::Notifier& notifier,
                       const model::ProviderConnection& connection) {
    const std::string language = alert_language(database);
    const std::string title =
        messages::t(language, "Notifications.TestTitle", {{"provider", std::string(provider_name(connection.provider))}});
    const std::string body = messages::t(language, "Notifications.TestBody", {{"account", account_name(connection)}});
    return notifier.show(title, body);
}

}  // namespace alerts
