// Provider answers: the lenient JSON reader, the member readers over it, each
// provider's quota and profile readers, the reset-status feed, and the time
// readers they lean on. A reading may only hold windows a card can draw.

#include "codex_resets/parse.hpp"
#include "common/fuzz_input.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/claude/profile.hpp"
#include "oauth/claude/usage.hpp"
#include "oauth/codex/reset_credits.hpp"
#include "oauth/codex/usage.hpp"
#include "oauth/copilot/device_code.hpp"
#include "oauth/copilot/quota.hpp"
#include "oauth/cursor/usage_summary.hpp"
#include "oauth/cursor/user_id.hpp"
#include "oauth/gemini/project_setup.hpp"
#include "oauth/gemini/usage.hpp"
#include "oauth/gemini/userinfo.hpp"
#include "parse/values.hpp"
#include "support/time.hpp"

#include <chrono>
#include <cmath>
#include <set>
#include <string_view>

namespace {

// A constant clock makes the same input take the same path on each run, which replaying a finding
// depends on.
const support::Timestamp fixed_now{std::chrono::seconds(1'750'000'000)};

// An absent value passes; NaN and both infinities fail.
void require_finite(const std::optional<double>& value, const char* property) {
    if (value) fuzz::require(std::isfinite(*value), property);
}

// A refused answer is a fine outcome, so the checks apply just to a reading that was produced.
void require_drawable(const Result<model::QuotaReading>& reading) {
    if (!reading) return;
    // The views point into the window keys held by `reading`, which outlives the set. insert()
    // returns false in `second` for a repeated key, so one expression tests for duplicates while
    // it collects.
    std::set<std::string_view> keys;
    for (const auto& window : reading->windows) {
        // The page and the stored settings name a window by its key.
        fuzz::require(!window.key.empty() && keys.insert(window.key).second, "window keys are unique and set");
        fuzz::require(std::isfinite(window.used_percent), "used percent is finite");
        fuzz::require(window.used_percent >= 0 && window.used_percent <= 100, "used percent within 0..100");
        // The amount is optional as a whole. When it is present its total must be finite, while
        // used and overage may each be missing.
        if (!window.amount) continue;
        fuzz::require(std::isfinite(window.amount->total), "amount total is finite");
        require_finite(window.amount->used, "amount used is finite");
        require_finite(window.amount->overage, "amount overage is finite");
    }
}

// The code's page is opened with the desktop's default handler.
void device_code(const json::Value& answer) {
    const auto code = oauth::copilot::read_device_code(answer);
    if (!code) return;
    // The https test matters because this address leaves the program for the desktop. The interval
    // has a lower bound as well as an upper one, since zero would mean polling without a pause.
    fuzz::require(code->verification_uri.starts_with("https://"), "the device code's page is https");
    fuzz::require(code->interval >= std::chrono::seconds(1) && code->interval <= std::chrono::hours(24),
                  "the poll interval is 1 s to a day");
    fuzz::require(code->expires_in <= std::chrono::hours(24), "a device code lasts at most a day");
}

// A count of seconds becomes a time that reads back as the same whole second.
void member_values(const json::Value& answer) {
    // An object is read through its member "v" and anything else directly, so `5` and `{"v":5}`
    // exercise the same readers. The pointer is dereferenced only after a reader has produced a
    // result from it.
    const json::Value* value = answer.is_object() ? parse::member(answer, "v") : &answer;
    if (const auto number = parse::number(value); number && value->is_number())
        fuzz::require(std::isfinite(*number), "a JSON number reads as a finite number");
    const auto time = parse::reset_time(value);
    // Just the numeric form is checked from here on, because a time given as text has no count to
    // compare with.
    if (!time || !value->is_number()) return;
    const double count = value->get<double>();
    // Counts above 1e12 are taken as milliseconds: 1750000000123 becomes 1750000000.123 and is cut
    // to 1750000000, while 1750000000 is already in seconds and stays. This has to agree with the
    // unit choice in parse::reset_time, or the comparison below fails.
    const double seconds = std::trunc(count > 1e12 ? count / 1000.0 : count);
    // A signed 64-bit count of nanoseconds ends near 9.22e9 seconds, so 9e9 stays just inside it.
    // The bound also keeps the later cast to long long in range.
    if (std::fabs(seconds) > 9e9) return;  // beyond the nanosecond clock's years
    const auto back = support::parse_rfc3339(*time);
    fuzz::require(back.has_value(), "a reset time from a count is RFC 3339");
    fuzz::require(std::chrono::floor<std::chrono::seconds>(*back).time_since_epoch().count() ==
                      static_cast<long long>(seconds),
                  "a reset time from a count keeps its second");
}

void reset_feed(const json::Value& answer) {
    const auto status = codex_resets::parse(answer, {"resets.example", "https://resets.example/"}, fixed_now);
    if (!status) return;
    if (status->active_watch && status->active_watch->reset_chance_percent)
        fuzz::require(*status->active_watch->reset_chance_percent <= 100, "reset chance within 0..100");
    require_finite(status->stats.days_since_last, "days since the last reset are finite");
    require_finite(status->stats.avg_interval_days, "average interval is finite");
    // Pointers let one loop cover two links whose owners may be absent. A null pointer means there
    // is no such record, and an empty optional means the record has no link, so both are tested
    // before value().
    for (const auto* url : {status->latest_reset ? &status->latest_reset->source_url : nullptr,
                            status->active_watch ? &status->active_watch->source_url : nullptr})
        if (url && *url) fuzz::require(url->value().starts_with("https://"), "a source link is https");
    (void)json::write_compact(codex_resets::to_json(*status));
}

// Texts the quota side parses as RFC 3339 read back as the same instant.
void rfc3339(std::string_view text) {
    const auto time = support::parse_rfc3339(text);
    if (!time) return;
    // Both ways of writing UTC must lead back to the same instant.
    for (const auto suffix : {support::UtcSuffix::Offset, support::UtcSuffix::Z}) {
        const auto back = support::parse_rfc3339(support::format_rfc3339(*time, suffix));
        // Comparing the optionals also catches a text that fails to parse, since an empty `back`
        // differs from a filled `time`.
        fuzz::require(back == time, "a parsed time written and read again is the same instant");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // Gives 0 to 16; byte 30, for example, selects 13. Changing the divisor or renumbering the
    // cases makes existing corpus entries run other readers.
    const unsigned reader = input.take_byte() % 17u;
    // Handled before the JSON step because this reader takes the raw text, which as a bare time
    // would not be a JSON document.
    if (reader == 13) {
        rfc3339(input.text);
        return 0;
    }
    const auto answer = oauth::parse_answer(input.text);
    if (!answer) return 0;
    switch (reader) {
    case 0: {
        // The reader's value survives our own writer.
        const auto again = oauth::parse_answer(json::write_compact(*answer));
        // Equality is required of the parsed values, not of the texts, so spacing and number
        // spelling in the input may differ from what the writer produces.
        fuzz::require(again.has_value() && *again == *answer, "an answer written and read again is the same");
        break;
    }
    case 1: member_values(*answer); break;
    case 2: require_drawable(oauth::claude::parse_usage(*answer)); break;
    case 3: (void)oauth::claude::parse_profile(*answer); break;
    case 4: require_drawable(oauth::codex::parse_usage(*answer, fixed_now)); break;
    case 5: (void)oauth::codex::parse_reset_credits(*answer); break;
    case 6: require_drawable(oauth::gemini::parse_usage(*answer)); break;
    case 7:
        (void)oauth::gemini::plan_name(*answer);
        // The id is optional, so an answer without one passes; an id that is returned must have
        // content.
        if (const auto id = oauth::gemini::project_id(&*answer))
            fuzz::require(!id->empty(), "a project id is not empty");
        break;
    // The second argument is held constant so that the answer is the sole thing that varies.
    case 8: require_drawable(oauth::copilot::parse_payload(*answer, "octocat")); break;
    case 9: require_drawable(oauth::cursor::parse_usage_summary(*answer)); break;
    case 10: (void)oauth::cursor::user_id_from_claims(*answer); break;
    case 11: reset_feed(*answer); break;
    case 14: device_code(*answer); break;
    case 15:
        if (const auto user = oauth::gemini::read_user_info(*answer))
            fuzz::require(!user->account.empty(), "a Google account has a name");
        break;
    // Selectors 12 and 16 end up here, as 13 has already returned.
    default: (void)parse::text_member(*answer, "v"); break;
    }
    return 0;
}
