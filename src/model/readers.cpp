/*
 * Turns parsed JSON into records and stops at the first member that is wrong, returning its error
 * text. Each record reader opens a `StructReader` with a list of member names and then asks for
 * members by their position in that list. The order of the names therefore matters twice: it fixes
 * the index of each call and the element order when the record comes as an array. Lists pass an
 * element reader to `read_list`.
 */
#include "model/readers.hpp"

#include "model/struct_reader.hpp"

namespace model {

Result<QuotaAmount> read_quota_amount(const json::Value& value) {
    // Both {"total": 100} and [null, 100, null, null] give a total of 100 with the other members
    // absent.
    auto r = StructReader::open(value, "QuotaAmount", {"used", "total", "unit", "overage"});
    if (!r) return fail(r.error());
    auto used = r->optional_real(0);
    // Asks whether reading failed, not whether the member is there: an absent one is a success
    // holding an empty optional.
    if (!used) return fail(used.error());
    auto total = r->real(1);
    if (!total) return fail(total.error());
    auto unit = r->optional_text(2);
    if (!unit) return fail(unit.error());
    auto overage = r->optional_real(3);
    if (!overage) return fail(overage.error());
    // Filled by position, so the values must follow the order in which the struct declares its
    // fields.
    return QuotaAmount{*used, *total, std::move(*unit), *overage};
}

Result<ResetCredit> read_reset_credit(const json::Value& value) {
    auto r = StructReader::open(value, "ResetCredit", {"id", "title", "grantedAt", "expiresAt"});
    if (!r) return fail(r.error());
    // Only the id is required; the other members may be missing or null.
    auto id = r->text(0);
    if (!id) return fail(id.error());
    auto title = r->optional_text(1);
    if (!title) return fail(title.error());
    auto granted = r->optional_text(2);
    if (!granted) return fail(granted.error());
    auto expires = r->optional_text(3);
    if (!expires) return fail(expires.error());
    return ResetCredit{std::move(*id), std::move(*title), std::move(*granted), std::move(*expires)};
}

Result<std::vector<ResetCredit>> read_reset_credits(const json::Value& value) {
    return read_list(value, read_reset_credit);
}

Result<std::vector<std::string>> read_texts(const json::Value& value) {
    // The return type is spelled out because the two returns have different types, and both must
    // convert to `Result`.
    return read_list(value, [](const json::Value& element) -> Result<std::string> {
        if (!element.is_string()) return fail(invalid_type(element, "a string"));
        return element.get<std::string>();
    });
}

Result<TraySummary> read_tray_summary(const json::Value& value) {
    auto r = StructReader::open(value, "TraySummary", {"connectionId", "windowKey"});
    if (!r) return fail(r.error());
    auto connection = r->text(0);
    if (!connection) return fail(connection.error());
    auto window = r->text(1);
    if (!window) return fail(window.error());
    return TraySummary{std::move(*connection), std::move(*window)};
}

Result<ConnectionAlerts> read_connection_alerts(const json::Value& value) {
    auto r = StructReader::open(value, "ConnectionAlerts", {"lowQuota", "resetSoon", "resetHappened"});
    if (!r) return fail(r.error());
    // A missing flag is an error here; the struct's default of false is not used.
    auto low = r->flag(0);
    if (!low) return fail(low.error());
    auto soon = r->flag(1);
    if (!soon) return fail(soon.error());
    auto happened = r->flag(2);
    if (!happened) return fail(happened.error());
    return ConnectionAlerts{*low, *soon, *happened};
}

Result<UpdateChannel> read_update_channel(const json::Value& value) {
    constexpr const char* expected = "`stable` or `nightly`";
    if (!value.is_string()) return fail(invalid_type(value, expected));
    // Refers to the string inside `value`, so the type check has to come first.
    const auto& text = value.get_ref<const std::string&>();
    if (text == "stable") return UpdateChannel::Stable;
    if (text == "nightly") return UpdateChannel::Nightly;
    // Matching is case-sensitive: "Stable" gives "unknown variant `Stable`, expected `stable` or
    // `nightly`".
    return fail("unknown variant `" + text + "`, expected " + expected);
}

}  // namespace model
