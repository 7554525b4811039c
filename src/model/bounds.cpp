/*
 * Trims records to the limits in the header, taking each by value and returning the trimmed one. A
 * text over its limit meets one of three ends: labels, sources and error texts are cut, optional
 * details are dropped, and an over-long key or id removes its whole element. Readings and
 * connections share `bound_windows` and `bound_credits` but differ on a credit list that is too
 * long: a reading then has no list, a connection an empty one.
 */
#include "model/bounds.hpp"

#include "support/utf8.hpp"

#include <utility>
#include <vector>

namespace model {

namespace {

void bound_amount(std::optional<QuotaAmount>& amount) {
    if (amount) amount->unit = within_limit(std::move(amount->unit));
}

std::vector<QuotaWindow> bound_windows(std::vector<QuotaWindow> windows) {
    std::vector<QuotaWindow> kept;
    for (auto& window : windows) {
        // The cap counts kept windows, so a skipped one uses up no place: of 70 windows with 3
        // over-long keys, 64 of the other 67 are kept.
        if (kept.size() == max_windows) break;
        // Keys are not cut, because two long keys with the same beginning would become equal.
        if (!fits(window.key)) continue;
        window.label = cut(std::move(window.label));
        window.resets_at = within_limit(std::move(window.resets_at));
        bound_amount(window.amount);
        kept.push_back(std::move(window));
    }
    return kept;
}

std::optional<std::vector<ResetCredit>> bound_credits(std::vector<ResetCredit> credits) {
    // The size is checked before the ids, so 65 credits give no list even if one of them would
    // have been left out.
    if (credits.size() > max_reset_credits) return std::nullopt;
    std::erase_if(credits, [](const ResetCredit& credit) { return !fits(credit.id); });
    for (auto& credit : credits) {
        credit.title = within_limit(std::move(credit.title));
        credit.granted_at = within_limit(std::move(credit.granted_at));
        credit.expires_at = within_limit(std::move(credit.expires_at));
    }
    return credits;
}

}  // namespace

bool fits(std::string_view text, std::size_t characters) {
    // Equal byte sizes mean that nothing was cut off. The limit counts characters: 256 two-byte
    // characters fill 512 bytes and still fit.
    return support::first_characters(text, characters).size() == text.size();
}

std::string cut(std::string text, std::size_t characters) {
    // Only the size of the shortened view is used, so resizing the string it points into does no
    // harm.
    text.resize(support::first_characters(text, characters).size());
    return text;
}

std::optional<std::string> within_limit(std::optional<std::string> text) {
    if (text && !fits(*text)) return std::nullopt;
    return text;
}

RemoteIdentity within_bounds(RemoteIdentity identity) {
    identity.provider_user_id = within_limit(std::move(identity.provider_user_id));
    identity.display_name = within_limit(std::move(identity.display_name));
    identity.plan = within_limit(std::move(identity.plan));
    return identity;
}

QuotaReading within_bounds(QuotaReading reading) {
    reading.source = cut(std::move(reading.source));
    reading.windows = bound_windows(std::move(reading.windows));
    // An absent list leaves the stored credits alone, so an over-long one changes nothing, whereas
    // an empty list is still a list.
    if (reading.reset_credits) reading.reset_credits = bound_credits(std::move(*reading.reset_credits));
    if (reading.identity) reading.identity = within_bounds(std::move(*reading.identity));
    return reading;
}

ProviderConnection within_bounds(ProviderConnection connection) {
    for (std::string* text : {&connection.label, &connection.source_locator, &connection.source})
        *text = cut(std::move(*text));
    if (connection.custom_label) *connection.custom_label = cut(std::move(*connection.custom_label));
    if (connection.last_error) connection.last_error = cut(std::move(*connection.last_error), max_error_characters);
    auto& ping = connection.auto_ping;
    if (ping.last_error) ping.last_error = cut(std::move(*ping.last_error), max_error_characters);
    for (auto* time : {&connection.last_updated_at, &ping.last_ping_at, &ping.last_reset_key, &ping.observed_reset_at,
                       &ping.last_attempt_at})
        *time = within_limit(std::move(*time));
    if (connection.identity) {
        connection.identity = within_bounds(std::move(*connection.identity));
        const auto& identity = *connection.identity;
        // Dropping over-long parts can leave an identity with nothing in it; here it becomes no
        // identity at all. The overload for readings keeps such an empty one.
        if (!identity.provider_user_id && !identity.display_name && !identity.plan) connection.identity.reset();
    }
    connection.windows = bound_windows(std::move(connection.windows));
    connection.reset_credits = bound_credits(std::move(connection.reset_credits)).value_or(std::vector<ResetCredit>{});
    std::erase_if(connection.hidden_windows, [](const std::string& key) { return !fits(key); });
    // Cut down after the over-long keys are gone, so those take no place among the first
    // `max_windows`.
    if (connection.hidden_windows.size() > max_windows) connection.hidden_windows.resize(max_windows);
    return connection;
}

}  // namespace model
