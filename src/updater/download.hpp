#pragma once

#include "support/result.hpp"
#include "updater/records.hpp"
#include "updater/settings.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace updater {

// Packages are kept in memory until installed; anything larger is refused.
inline constexpr std::size_t max_package_bytes = std::size_t{512} << 20;

using EventSink = std::function<void(const DownloadEvent&)>;

// One GET of the update's download address. Each non-empty chunk sends
// Progress, the first one Started before it; Finished follows the whole body.
// A status outside 2xx fails with "Download request failed with status: `404
// Not Found`" (the code and its reason).
Result<std::string> download_package(const Settings& settings, const Update& update, const EventSink& events);

// The package against the update's signature and the build's key; then the
// signature's trusted comment must name this release ("pelso-quota <version>
// <channel>", the version as the feed gives it), and the package must
// be a program for this machine.
Result<void> verify_package(const Settings& settings, const Update& update, std::string_view package);

}  // namespace updater
