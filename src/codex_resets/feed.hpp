#pragma once

#include "codex_resets/status.hpp"
#include "net/http_client.hpp"
#include "runtime/monotonic_clock.hpp"
#include "runtime/mutex.hpp"
#include "support/result.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace codex_resets {

inline constexpr std::size_t max_feed_bytes = 262'144;  // exactly this much is accepted

// The last good answer of the feed with the monotonic time it came. The lock
// is held across a fetch, so calls made meanwhile wait and find its result.
struct Cache {
    struct Entry {
        runtime::MonotonicClock::time_point fetched;
        CodexResetsStatus status;
    };

    explicit Cache(std::shared_ptr<const runtime::MonotonicClock> source = std::make_shared<runtime::SteadyClock>())
        : clock(std::move(source)) {}

    const std::shared_ptr<const runtime::MonotonicClock> clock;
    runtime::Mutex lock;
    std::optional<Entry> entry;  // under `lock`
};

// The feed's status: from the cache while it is under 600 s old, else fetched
// from `feed_base_url` + "/api/v1/status" by a client of its own (no
// redirects, 20 s, 262,144 bytes at most; `fallback` when that client cannot
// be built). A failed fetch answers with the cached result of any age when
// there is one, else with its text, which starts with the feed host's name.
Result<CodexResetsStatus> get_codex_resets_status(Cache& cache, const std::string& feed_base_url,
                                                  const net::HttpClient& fallback);

}  // namespace codex_resets
