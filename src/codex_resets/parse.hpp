#pragma once

#include "codex_resets/status.hpp"
#include "json/json.hpp"
#include "support/result.hpp"
#include "support/time.hpp"

#include <optional>
#include <string>

namespace codex_resets {

// The site the feed comes from: its host's name (which starts every failure
// text) and its home page.
struct FeedSite {
    std::string host_name;
    std::string site_url;
};

// The "url" member of a "source" value when it is an https address.
std::optional<std::string> source_url(const json::Value* source);

// The feed's status document, read leniently member by member; only a
// missing "data" object fails ("<host> returned no status.").
Result<CodexResetsStatus> parse(const json::Value& document, const FeedSite& site, support::Timestamp now);

}  // namespace codex_resets
