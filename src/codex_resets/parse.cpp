/*
 * Turns the feed's JSON into a CodexResetsStatus and tolerates missing or mistyped members.
 * parse() insists only on the "data" object and gives each section to its own reader. news_of()
 * and watch_of() yield nothing when one of their two required texts is missing, while stats_of()
 * always yields a record. The readers and helpers take pointers that may be null, so a look-up can
 * be passed straight on without a check in between.
 */
#include "codex_resets/parse.hpp"

#include "oauth/finite_number.hpp"
#include "parse/values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace codex_resets {

namespace {

// Absent, mistyped and empty values all come out as none. The type is tested before the reference
// is taken, because get_ref() needs a matching type.
std::optional<std::string> non_empty_text(const json::Value* value) {
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return value->get<std::string>();
}

std::string text_or_empty(const json::Value* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// An object with at least one member, else none.
const json::Value* filled_object(const json::Value& data, std::string_view name) {
    const json::Value* value = parse::member(data, name);
    return value && value->is_object() && !value->empty() ? value : nullptr;
}

// Fractions are cut, not rounded: 72.9 gives 72, 140 gives 100 and -5 gives 0. Without a number
// the chance stays absent, which is not the same as 0.
std::optional<std::uint8_t> chance_percent(const json::Value* value) {
    const auto number = parse::number(value);
    if (!number) return std::nullopt;
    // Clamping leaves not-a-number as it is, and converting that to an integer is undefined, so it
    // is turned into 0 first.
    const double clamped = std::isnan(*number) ? 0.0 : std::clamp(*number, 0.0, 100.0);
    return static_cast<std::uint8_t>(clamped);
}

std::uint64_t total_of(const json::Value* value) {
    // Read directly, since a detour through double would lose digits above 2^53.
    if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
    const auto number = parse::number(value);
    // Written as a negated comparison so that not-a-number gives 0 too, along with zero and
    // negative values.
    if (!number || !(*number > 0)) return 0;
    constexpr double past_max = 18446744073709551616.0;  // 2^64
    // Casting a double of 2^64 or more to 64 bits is undefined, so such totals stop at the largest
    // value. Below that the cast drops the fraction: 3.7 gives 3.
    if (*number >= past_max) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(*number);
}

// Two members that must both be non-empty texts.
std::optional<std::pair<std::string, std::string>> required_texts(const json::Value* object, std::string_view first,
                                                                  std::string_view second) {
    // A null object is how a section that is absent, empty or not an object arrives from
    // filled_object().
    if (!object) return std::nullopt;
    auto a = non_empty_text(parse::member(*object, first));
    auto b = non_empty_text(parse::member(*object, second));
    if (!a || !b) return std::nullopt;
    return std::pair{std::move(*a), std::move(*b)};
}

std::optional<ResetNews> news_of(const json::Value* latest) {
    auto required = required_texts(latest, "id", "announced_at");
    // Getting past this also proves `latest` is not null, which the dereferences below rely on.
    if (!required) return std::nullopt;
    ResetNews news;
    std::tie(news.id, news.announced_at) = std::move(*required);
    // Without a non-empty text the record keeps its default, "regular".
    if (auto type = non_empty_text(parse::member(*latest, "reset_type"))) news.reset_type = std::move(*type);
    news.text = text_or_empty(parse::member(*latest, "text"));
    news.source_url = source_url(parse::member(*latest, "source"));
    return news;
}

std::optional<ResetWatch> watch_of(const json::Value* active) {
    auto required = required_texts(active, "observed_at", "expires_at");
    if (!required) return std::nullopt;
    ResetWatch watch;
    std::tie(watch.observed_at, watch.expires_at) = std::move(*required);
    // As with the reset type, the default "elevated" stays unless the feed names a level.
    if (auto level = non_empty_text(parse::member(*active, "level"))) watch.level = std::move(*level);
    watch.reset_chance_percent = chance_percent(parse::member(*active, "reset_chance_percent"));
    watch.forecast_window = text_or_empty(parse::member(*active, "forecast_window"));
    watch.text = text_or_empty(parse::member(*active, "text"));
    watch.source_url = source_url(parse::member(*active, "source"));
    return watch;
}

ResetStats stats_of(const json::Value* stats) {
    // Stands in for absent stats so that the reads below need no null checks; the result is a
    // total of 0 and no other values.
    static const json::Value empty = json::Value::object();
    const json::Value& from = stats ? *stats : empty;
    ResetStats out;
    out.total = total_of(parse::member(from, "total"));
    out.last_reset_at = non_empty_text(parse::member(from, "last_reset_at"));
    // Not-a-number and infinite texts are no count of days.
    out.days_since_last = oauth::finite_number(parse::member(from, "days_since_last"));
    out.avg_interval_days = oauth::finite_number(parse::member(from, "avg_interval_days"));
    return out;
}

}  // namespace

std::optional<std::string> source_url(const json::Value* source) {
    if (!source) return std::nullopt;
    auto url = non_empty_text(parse::member(*source, "url"));
    if (!url || !url->starts_with("https://")) return std::nullopt;
    return url;
}

Result<CodexResetsStatus> parse(const json::Value& document, const FeedSite& site, support::Timestamp now) {
    const json::Value* data = parse::member(document, "data");
    // An empty "data" object passes: it gives no news, no watch and a total of 0.
    if (!data || !data->is_object()) return fail(site.host_name + " returned no status.");
    CodexResetsStatus status;
    status.latest_reset = news_of(filled_object(*data, "latest_reset"));
    status.active_watch = watch_of(filled_object(*data, "active_watch"));
    status.stats = stats_of(parse::member(*data, "stats"));
    status.site_url = site.site_url;
    status.fetched_at = support::format_rfc3339(now);
    return status;
}

}  // namespace codex_resets
