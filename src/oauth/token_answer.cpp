/*
 * Turns a provider's token answer into credentials. A missing access token is the one failure; a
 * missing or unusable expiry leaves expires_at empty instead. The overload without a time reads
 * the system clock and delegates to the one that takes it.
 */
#include "oauth/token_answer.hpp"

#include "parse/values.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace oauth {

namespace {

// Moves the token out of the answer text; a short text is copied, so the
// source is wiped too.
support::SecretText secret_of(const json::Value& text) {
    std::string value = text.get<std::string>();
    support::SecretText secret{std::move(value)};
    support::wipe(value);
    return secret;
}

}  // namespace

std::optional<support::Timestamp> token_expiry(const json::Value& answer, support::Timestamp now) {
    const std::optional<double> value = parse::number(parse::member(answer, "expires_in"));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Drops the fraction: 3599.9 becomes 3599, and -0.5 becomes 0.
    const double seconds = std::trunc(*value);
    // Nanosecond time points span about ±9.2e9 s; anything wider cannot be added.
    constexpr double limit = 9.2e9;
    // The bound also keeps the multiplication below within 64 bits: 9.2e9 times 1e9 is 9.2e18,
    // under the maximum of about 9.22e18.
    if (std::fabs(seconds) > limit) return std::nullopt;
    const auto nanos = static_cast<std::int64_t>(seconds) * 1'000'000'000;
    std::int64_t sum = 0;
    // The sum can overflow although both parts fit: with now at 1.7e18 ns, a lifetime of 8e9 s
    // would reach 9.7e18, so there is no expiry.
    if (__builtin_add_overflow(now.time_since_epoch().count(), nanos, &sum)) return std::nullopt;
    return support::Timestamp{std::chrono::nanoseconds{sum}};
}

Result<credentials::Credentials> token_credentials(const json::Value& answer,
                                                   std::optional<support::SecretText> fallback_refresh,
                                                   std::string_view no_access_token, support::Timestamp now) {
    const json::Value* access = parse::member(answer, "access_token");
    if (!access || !access->is_string()) return fail(std::string(no_access_token));
    credentials::Credentials out;
    out.access_token = secret_of(*access);
    const json::Value* refresh = parse::member(answer, "refresh_token");
    // An answer may omit the refresh token; the caller's fallback then keeps the login renewable.
    if (refresh && refresh->is_string())
        out.refresh_token = secret_of(*refresh);
    else
        out.refresh_token = std::move(fallback_refresh);
    out.expires_at = token_expiry(answer, now);
    return out;
}

Result<credentials::Credentials> token_credentials(const json::Value& answer,
                                                   std::optional<support::SecretText> fallback_refresh,
                                                   std::string_view no_access_token) {
    // The system clock's tick differs between platforms, so it is brought to nanoseconds for
    // Timestamp.
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    return token_credentials(answer, std::move(fallback_refresh), no_access_token, now);
}

}  // namespace oauth
