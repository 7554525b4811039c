#pragma once

#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "runtime/monotonic_clock.hpp"
#include "oauth/failure.hpp"
#include "support/secret_text.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace oauth::claude {

// Anthropic answers HTTP 429 when the usage endpoint is asked too often, so
// every usage read goes through a cache keyed by the access token: a reading
// is served for 300 s, no request is sent for 180 s after a 429, one request
// per token is in flight at a time, and the last reading (marked cached)
// stands in for most failures. The profile is asked once per token.
class UsageCache {
public:
    static constexpr std::chrono::seconds fresh_for{300};
    static constexpr std::chrono::seconds back_off_for{180};

    // The clock must outlive the cache.
    explicit UsageCache(const runtime::MonotonicClock& clock) : clock_(clock) {}
    UsageCache(const UsageCache&) = delete;
    UsageCache& operator=(const UsageCache&) = delete;

    // A forced read skips the fresh reading, never the back-off.
    Outcome<model::QuotaReading> read(const ProviderApi& api, const support::SecretText& token, bool force);

private:
    using Instant = runtime::MonotonicClock::time_point;

    // Slots are never removed: a renewed token gets a new, empty one.
    struct UsageSlot {
        std::optional<model::QuotaReading> reading;  // last good reading, with its identity
        std::optional<model::RemoteIdentity> identity;
        std::optional<Instant> fresh_until;
        std::optional<Instant> backoff_until;
        // Held across this token's usage and profile requests.
        std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    };

    // Runs one step on the key's slot (made on first use) under the cache
    // mutex, which is never held across a wait or a request.
    template <class Step>
    auto with_slot(const std::string& key, Step step);

    const runtime::MonotonicClock& clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, UsageSlot> slots_;
};

// The usage read of every Claude quota read: the process-wide cache on the
// steady clock.
Outcome<model::QuotaReading> cached_usage(const ProviderApi& api, const support::SecretText& token, bool force);

// SHA-256 of the token's bytes as 64 lowercase hex digits.
std::string cache_key(std::string_view token);

// The reading with " (cached)" appended to its source once.
model::QuotaReading stale_copy(model::QuotaReading reading);

}  // namespace oauth::claude
