/*
 * Keeps one slot per access token and decides for each read whether the slot answers it or a
 * request is sent. An unforced read first looks for a fresh reading without queueing; otherwise
 * the read waits for the token's own lock, checks the slot again, and fetches and stores while
 * holding that lock. The cache-wide mutex covers only short steps on the slot map, so a slow
 * request for one token does not hold up reads for another.
 */
#include "oauth/claude/usage_cache.hpp"

#include "oauth/claude/profile.hpp"
#include "oauth/claude/usage.hpp"
#include "support/sha256.hpp"

namespace oauth::claude {

namespace {

constexpr std::string_view rate_limited = "Anthropic rate-limited the quota request. Try again in a few minutes.";

// An empty limit counts as already past, so a new slot is neither fresh nor backing off. The limit
// itself is excluded: at exactly that instant the period is over.
bool before(runtime::MonotonicClock::time_point now, const std::optional<runtime::MonotonicClock::time_point>& until) {
    return until && now < *until;
}

}  // namespace

// Hashing keeps the token itself out of the map's keys. Each byte gives two digits, high half
// first, so 0x3a becomes "3a" and the 32 bytes fill the 64 reserved characters.
std::string cache_key(std::string_view token) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(64);
    for (const unsigned char byte : support::sha256(token)) {
        key.push_back(digits[byte >> 4]);
        key.push_back(digits[byte & 0x0f]);
    }
    return key;
}

model::QuotaReading stale_copy(model::QuotaReading reading) {
    if (!reading.source.ends_with("(cached)")) reading.source += " (cached)";
    return reading;
}

// The step must not call with_slot again, because mutex_ is not recursive. Results come back by
// value, so nothing refers into the slot after the mutex is released.
template <class Step>
auto UsageCache::with_slot(const std::string& key, Step step) {
    const std::lock_guard hold(mutex_);
    return step(slots_[key]);
}

Outcome<model::QuotaReading> UsageCache::read(const ProviderApi& api, const support::SecretText& token, bool force) {
    using Reading = std::optional<model::QuotaReading>;
    const std::string key = cache_key(token.reveal());
    const Instant started = clock_.now();

    // This check skips the token lock, so a fresh reading is served at once even while a forced
    // read of the same token is waiting for its request.
    if (!force) {
        Reading fresh = with_slot(key, [&](UsageSlot& slot) {
            return before(started, slot.fresh_until) ? slot.reading : std::nullopt;
        });
        if (fresh) return stale_copy(std::move(*fresh));
    }

    // The pointer is copied out so that the wait happens after mutex_ is released; waiting inside
    // the step would block every token.
    const auto lock = with_slot(key, [](UsageSlot& slot) { return slot.lock; });
    const std::lock_guard serial(*lock);

    struct State {
        bool fresh;
        bool backing_off;
        Reading reading;
    };
    // The clock is read again because the wait for the lock may have been long. Taking all three
    // values in one step keeps them consistent with each other.
    State state = with_slot(key, [&](UsageSlot& slot) {
        const Instant now = clock_.now();
        return State{before(now, slot.fresh_until), before(now, slot.backoff_until), slot.reading};
    });
    if (!state.reading && state.backing_off) return fail(std::string(rate_limited));
    // A read that waited while another fetched serves that reading; a forced
    // read ignores freshness but never breaks a back-off.
    if (state.reading && (state.backing_off || (state.fresh && !force))) return stale_copy(std::move(*state.reading));

    auto fetched = request_usage(api, token);
    if (!fetched) {
        UsageFailure& failure = fetched.error();
        Reading kept = with_slot(key, [&](UsageSlot& slot) -> Reading {
            switch (failure.kind) {
                case UsageFailureKind::LoginRejected:
                    // A rejected token's reading is never served again.
                    slot.reading.reset();
                    slot.fresh_until.reset();
                    slot.identity.reset();
                    return std::nullopt;
                case UsageFailureKind::RateLimited:
                    // Freshness and the stored reading stay as they are, so reads during the
                    // back-off get the old reading, or the rate limit message if there is none.
                    slot.backoff_until = clock_.now() + back_off_for;
                    return slot.reading;
                case UsageFailureKind::Other:
                    return slot.reading;
            }
            return std::nullopt;
        });
        if (kept) return stale_copy(std::move(*kept));
        return std::unexpected(std::move(failure.message));
    }

    // The identity from an earlier success spares the profile request. A rejected login clears it,
    // so the next success asks again.
    auto identity = with_slot(key, [](UsageSlot& slot) { return slot.identity; });
    if (!identity) identity = profile(api, token).identity;
    fetched->identity = identity;

    // Stores a copy before the result is moved out. Its source carries no cached mark yet, as
    // stale_copy adds that on later reads, and the fresh period starts now, after the requests,
    // not when the read began.
    with_slot(key, [&](UsageSlot& slot) {
        slot.identity = identity;
        slot.reading = *fetched;
        slot.fresh_until = clock_.now() + fresh_for;
        slot.backoff_until.reset();
    });
    return std::move(*fetched);
}

Outcome<model::QuotaReading> cached_usage(const ProviderApi& api, const support::SecretText& token, bool force) {
    // Both are created on the first call, which C++ makes thread-safe. The clock comes first so
    // that it is destroyed after the cache that refers to it.
    static const runtime::SteadyClock clock;
    static UsageCache cache(clock);
    return cache.read(api, token, force);
}

}  // namespace oauth::claude
