#pragma once

#include "json/json.hpp"
#include "model/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace updater {

// An update the feed offers, as the check found it and the download needs it.
struct Update {
    std::string version;          // the offered version
    std::string current_version;  // the running one
    std::optional<std::string> notes;
    std::string download_url;  // normalised
    std::string signature;     // the minisign signature file of the package
    model::UpdateChannel channel = model::UpdateChannel::Stable;  // whose feed offered it
};

// What fetch_update answers: {"version", "currentVersion", "body"}, the
// last left out when the feed gives no notes.
json::Ordered update_info_json(const Update& update);

// A message of download_update's channel.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<std::uint64_t> content_length;  // Started: from Content-Length, when valid
    std::size_t chunk_length = 0;                 // Progress: bytes just received
};

// {"event":"Started","data":{"contentLength":N|null}},
// {"event":"Progress","data":{"chunkLength":N}}, {"event":"Finished"}.
json::Ordered to_json(const DownloadEvent& event);

}  // namespace updater
