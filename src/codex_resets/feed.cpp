/*
 * Answers with the feed's status, from memory while that is fresh and over HTTP otherwise.
 * get_codex_resets_status() takes the cache lock and calls fetch(), which checks the base address,
 * sends one GET, tests the answer step by step and hands the JSON to parse(). Only a success
 * replaces the cache entry, so a failure leaves the previous answer usable.
 */
#include "codex_resets/feed.hpp"

#include "codex_resets/parse.hpp"
#include "net/url_host.hpp"
#include "net/user_agent.hpp"

#include <fmt/format.h>

#include <chrono>

namespace codex_resets {

namespace {

using namespace std::chrono_literals;

constexpr auto cache_life = 600s;
constexpr auto feed_timeout = 20s;

// The base must come without a trailing slash: one is added here, and fetch() appends a path that
// starts with one.
Result<FeedSite> feed_site(const std::string& base) {
    auto host = base.empty() ? std::nullopt : net::url_host(base);
    if (!host || host->empty()) return fail("The Codex reset-status feed is not set up in this build.");
    return FeedSite{std::move(*host), base + "/"};
}

Result<CodexResetsStatus> fetch(const std::string& base, const net::HttpClient& fallback) {
    auto site = feed_site(base);
    if (!site) return fail(site.error());
    const std::string& host = site->host_name;

    auto own = net::HttpClient::create({.total_timeout = feed_timeout, .max_redirects = 0, .max_body_bytes = max_feed_bytes});
    // `client` refers into `own` when that was built, so `own` has to live until the answer is in.
    const net::HttpClient& client = own ? *own : fallback;
    auto request = net::Request::get(base + "/api/v1/status");
    request.header("Accept", "application/json").header("User-Agent", net::own_user_agent);

    // The client refuses a Content-Length over the cap unread and stops a
    // body that grows past it; the size check below also covers the fallback.
    auto response = client.send(request);
    if (!response) return fail(host + " could not be reached.");
    if (!response->ok()) return fail(fmt::format("{} answered with status {}.", host, response->status));
    // Tested before completeness, so that a body stopped at the cap is reported as too large and
    // not as unreachable.
    if (response->body_too_large || response->body.size() > max_feed_bytes) return fail(host + " returned too much data.");
    if (!response->body_complete) return fail(host + " could not be reached.");
    auto document = json::parse_strict(response->body, json::Depth::Shallow);
    if (!document) return fail(host + " returned invalid data.");
    return parse(*document, *site, support::now());
}

}  // namespace

Result<CodexResetsStatus> get_codex_resets_status(Cache& cache, const std::string& feed_base_url,
                                                  const net::HttpClient& fallback) {
    const auto held = cache.lock.lock();
    // An entry aged 599.9 s counts as 599 s and is still served; at 600 s it is fetched anew.
    if (cache.entry && std::chrono::floor<std::chrono::seconds>(cache.clock->now() - cache.entry->fetched) < cache_life)
        return cache.entry->status;
    auto fetched = fetch(feed_base_url, fallback);
    if (fetched) {
        // The clock is read after the fetch, so the 600 s run from the arrival of the answer and
        // not from the start of the request.
        cache.entry = Cache::Entry{cache.clock->now(), *fetched};
        return fetched;
    }
    // The old answer stands in for the failure; the next call tries again.
    if (cache.entry) return cache.entry->status;
    return fetched;
}

}  // namespace codex_resets
