/*
 * Turns Claude's usage answer into quota windows and fetches that answer over HTTP. parse_usage
 * passes one vector through a fixed series of steps; each appends the windows it can read and
 * skips the rest, so a malformed member costs only its own window. The order matters twice: it is
 * the order of the windows in the reading, and the scoped limits compare their keys with those
 * already present. request_usage adds the HTTP exchange and gives each failure a kind the usage
 * cache can act on.
 */
#include "oauth/claude/usage.hpp"

#include "oauth/answer_json.hpp"
#include "oauth/claude/api_request.hpp"
#include "oauth/claude/labels.hpp"
#include "oauth/http_failure.hpp"
#include "oauth/percent.hpp"
#include "parse/values.hpp"
#include "support/ascii_case.hpp"
#include "support/white_space.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace oauth::claude {

namespace {

constexpr std::string_view invalid_data = "Claude returned invalid quota data.";
constexpr std::string_view weekly_prefix = "seven_day_";

bool has_non_blank(std::string_view text) { return !support::trim_white_space(text).empty(); }

// Returns a pointer into the object rather than a copy, so the result must not outlive the parsed
// answer. A missing member and one that is not a string both give null.
const std::string* text_member(const json::Value& object, std::string_view name) {
    const json::Value* value = parse::member(object, name);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Member windows: every "seven_day_..." member, in byte order of the names.
void add_model_windows(const json::Value& usage, std::vector<model::QuotaWindow>& windows) {
    // Plain "seven_day" lacks the trailing underscore of the prefix, so it is not collected here
    // and the weekly window is not added twice.
    std::vector<std::string> names;
    for (auto it = usage.begin(); it != usage.end(); ++it)
        if (it.key().starts_with(weekly_prefix)) names.push_back(it.key());
    // Sorting makes the order of the windows independent of the order in which the object yields
    // its members.
    std::ranges::sort(names);
    for (const std::string& name : names) {
        // The prefix is stripped as often as it repeats, so "seven_day_seven_day_opus" is labelled
        // from "opus". The window key still keeps the full member name.
        std::string_view suffix = name;
        while (suffix.starts_with(weekly_prefix)) suffix.remove_prefix(weekly_prefix.size());
        add_window(usage, name, weekly_model_label(title_case(suffix)), windows);
    }
}

// Walks scope, model, display_name and gives null as soon as a step is missing. A blank name
// counts as missing, since both the key and the label are built from it.
const std::string* scoped_display_name(const json::Value& limit) {
    const json::Value* scope = parse::member(limit, "scope");
    const json::Value* model = scope ? parse::member(*scope, "model") : nullptr;
    if (!model || !model->is_object()) return nullptr;
    const std::string* name = text_member(*model, "display_name");
    return name && has_non_blank(*name) ? name : nullptr;
}

// Reads the "limits" array, a second place where weekly model limits can appear. Entries of
// another kind, without a display name or without a numeric percent are passed over one by one.
void add_limit_windows(const json::Value& usage, std::vector<model::QuotaWindow>& windows) {
    const json::Value* limits = parse::member(usage, "limits");
    if (!limits || !limits->is_array()) return;
    for (const json::Value& limit : *limits) {
        if (!limit.is_object()) continue;
        const std::string* kind = text_member(limit, "kind");
        if (!kind || *kind != "weekly_scoped") continue;
        const std::string* display_name = scoped_display_name(limit);
        if (!display_name) continue;
        const std::optional<double> percent = parse::number(parse::member(limit, "percent"));
        if (!percent) continue;
        // Builds the key in the same shape as the member names, so the two sources can be
        // compared: "Opus 4.1" becomes "seven_day_opus_4_1".
        std::string key = std::string(weekly_prefix) + scoped_limit_key(*display_name);
        // The first window with a key wins. A "seven_day_..." member therefore takes precedence
        // over a limit for the same model, and an earlier limit over a later one.
        if (std::ranges::any_of(windows, [&](const model::QuotaWindow& w) { return w.key == key; })) continue;
        model::QuotaWindow window;
        window.key = std::move(key);
        window.label = weekly_model_label(*display_name);
        window.used_percent = clamp_percent(*percent);
        window.resets_at = parse::reset_time(parse::member(limit, "resets_at"));
        windows.push_back(std::move(window));
    }
}

// Amounts are only meaningful as finite numbers; "inf" or "nan" texts count as absent.
std::optional<double> finite_number(const json::Value& object, std::string_view name) {
    const std::optional<double> value = parse::number(parse::member(object, name));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Adds the paid window only when is_enabled is a real boolean true and the monthly limit is above
// zero; the text "true" does not count.
void add_extra_usage(const json::Value& usage, std::vector<model::QuotaWindow>& windows) {
    const json::Value* extra = parse::member(usage, "extra_usage");
    if (!extra || !extra->is_object()) return;
    const json::Value* enabled = parse::member(*extra, "is_enabled");
    if (!enabled || !enabled->is_boolean() || !enabled->get<bool>()) return;

    // The divisor that turns raw amounts into currency units. With decimal_places 3 it is 1000 and
    // with 0 it is 1; -1 truncates to 0 and 400 overflows to infinity, so both keep the default of
    // 100.
    double scale = 100;
    if (const auto places = finite_number(*extra, "decimal_places")) {
        const double power = std::trunc(std::pow(10.0, *places));
        // A scale below 1 or beyond the doubles would divide by zero or give infinities.
        if (std::isfinite(power) && power >= 1) scale = power;
    }
    const std::optional<double> limit = finite_number(*extra, "monthly_limit");
    // The limit is the divisor of the percentage below, and value_or computes its argument even
    // when utilization is present, so a limit of zero has to leave here.
    if (!limit || !(*limit > 0)) return;
    const double used = finite_number(*extra, "used_credits").value_or(0);
    // The answer's own utilization wins. Otherwise the raw amounts are enough because the scale
    // would cancel out: 250 used of 1000 gives 25.
    const double percent =
        parse::number(parse::member(*extra, "utilization")).value_or(used / *limit * 100);
    const std::string* currency = text_member(*extra, "currency");

    model::QuotaWindow window;
    window.key = "extra_usage";
    window.label = "Extra usage";
    window.used_percent = clamp_percent(percent);
    window.paid = true;
    // Only the amounts are scaled: 1250 used at scale 100 is stored as 12.5. A missing currency is
    // taken as USD.
    window.amount = model::QuotaAmount{used / scale, *limit / scale, currency ? *currency : "USD", std::nullopt};
    windows.push_back(std::move(window));
}

}  // namespace

void add_window(const json::Value& usage, std::string_view name, std::string_view label,
                std::vector<model::QuotaWindow>& windows) {
    const json::Value* member = parse::member(usage, name);
    if (!member || !member->is_object()) return;
    // A window without a readable utilization is dropped whole, so that unknown usage is not shown
    // as zero usage.
    const std::optional<double> utilization = parse::number(parse::member(*member, "utilization"));
    if (!utilization) return;
    model::QuotaWindow window;
    window.key = std::string(name);
    window.label = std::string(label);
    window.used_percent = clamp_percent(*utilization);
    window.resets_at = parse::reset_time(parse::member(*member, "resets_at"));
    windows.push_back(std::move(window));
}

std::string scoped_limit_key(std::string_view display_name) {
    std::string key;
    for (const char c : display_name) {
        // Tests bytes against ASCII ranges, so the result does not depend on the locale. The bytes
        // of a multi-byte UTF-8 character all fall outside them and collapse into one underscore.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit)
            key.push_back(support::ascii_lower(c));
        else if (!key.ends_with('_'))
            key.push_back('_');
    }
    // Runs are already single, so at most one underscore is cut at each end: "(Opus 4)" becomes
    // "_opus_4_" and then "opus_4". A name without ASCII letters or digits gives an empty key.
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of('_') - first + 1);
}

Result<model::QuotaReading> parse_usage(const json::Value& answer) {
    if (!answer.is_object()) return fail(std::string(invalid_data));
    std::vector<model::QuotaWindow> windows;
    add_window(answer, "five_hour", "Session (5h)", windows);
    add_window(answer, "seven_day", "Weekly", windows);
    add_model_windows(answer, windows);
    add_limit_windows(answer, windows);
    add_extra_usage(answer, windows);
    // An answer without usable windows is a failure, not an empty reading, so the cache keeps its
    // last good reading instead of overwriting it.
    if (windows.empty()) return fail("Claude returned no active quota windows.");
    return model::QuotaReading{"Claude subscription API", std::move(windows), std::nullopt, std::nullopt};
}

std::expected<model::QuotaReading, UsageFailure> request_usage(const ProviderApi& api,
                                                               const support::SecretText& token) {
    using Kind = UsageFailureKind;
    const auto request = api_get(api, "/api/oauth/usage", token);
    const auto response = api.http.send(request);
    if (!response) return std::unexpected(UsageFailure{Kind::Other, "Anthropic could not be reached."});
    // These statuses and 429 are tested before the general failure because the cache treats their
    // kinds differently: a rejected login drops the stored reading, a rate limit starts the
    // back-off.
    if (response->status == 401 || response->status == 403)
        return std::unexpected(UsageFailure{Kind::LoginRejected, "The Claude login expired. Sign in again."});
    if (response->status == 429)
        return std::unexpected(UsageFailure{
            Kind::RateLimited, "Anthropic rate-limited the quota request. Try again in a few minutes."});
    // An unreadable body arrives empty, which is how it is judged.
    if (!response->ok())
        return std::unexpected(UsageFailure{Kind::Other, answer_failure("Claude", request, *response)});
    const auto answer = parse_answer(response->body);
    if (!answer) return std::unexpected(UsageFailure{Kind::Other, std::string(invalid_data)});
    auto reading = parse_usage(*answer);
    if (!reading) return std::unexpected(UsageFailure{Kind::Other, std::move(reading.error())});
    return std::move(*reading);
}

}  // namespace oauth::claude
