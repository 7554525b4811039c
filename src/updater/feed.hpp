#pragma once

#include "model/records.hpp"
#include "support/result.hpp"
#include "updater/records.hpp"
#include "updater/settings.hpp"

#include <optional>
#include <string>
#include <string_view>

// The update feed: one address per channel, asked whether a newer version exists.
namespace updater {

inline constexpr std::string_view feed_path = "/update/lorquin/pelso-quota/{{target}}-{{arch}}/{{current_version}}";

// The channel's feed address on the update host, placeholders still in it:
// the stable feed, or the same with "?channel=nightly".
Result<std::string> endpoint(std::string_view host, model::UpdateChannel channel);

// The address with {{target}}, {{arch}} and {{current_version}} filled in
// (percent-encoded), parsed and normalised.
Result<std::string> feed_address(std::string_view endpoint, const Settings& settings);

// One release as the feed describes it (see docs/updates.md).
struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;  // the minisign signature file, decoded from its base64
};

// Strict: the members' types, the version's form, the address's form and the
// signature's base64 are all checked; unknown members are skipped.
Result<Manifest> read_manifest(std::string_view body);

// Asks the channel's feed: an update when it offers a version newer than the
// running one, none when it offers nothing (204, or a version not newer).
Result<std::optional<Update>> check_for_update(const Settings& settings, model::UpdateChannel channel);

}  // namespace updater
