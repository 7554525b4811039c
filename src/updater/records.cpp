/*
 * Turns the found update and the download's messages into the JSON objects that the two commands
 * send out.
 */
#include "updater/records.hpp"

namespace updater {

json::Ordered update_info_json(const Update& update) {
    json::Ordered out = json::Ordered::object();
    out["version"] = update.version;
    out["currentVersion"] = update.current_version;
    if (update.notes) out["body"] = *update.notes;
    return out;
}

json::Ordered to_json(const DownloadEvent& event) {
    json::Ordered out = json::Ordered::object();
    switch (event.kind) {
        case DownloadEvent::Kind::Started:
            out["event"] = "Started";
            // An unknown length is written as null instead of being left out, unlike the notes
            // above, so contentLength is present in every Started message.
            out["data"] = {{"contentLength", event.content_length ? json::Ordered(*event.content_length) : nullptr}};
            break;
        case DownloadEvent::Kind::Progress:
            out["event"] = "Progress";
            out["data"] = {{"chunkLength", event.chunk_length}};
            break;
        case DownloadEvent::Kind::Finished: out["event"] = "Finished"; break;
    }
    return out;
}

}  // namespace updater
