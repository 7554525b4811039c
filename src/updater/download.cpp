#include "updater/download.hpp"

#include "net/reason_phrase.hpp"
#include "updater/minisign.hpp"
#include "updater/program_format.hpp"

#include <fmt/format.h>

namespace updater {

namespace {

// What a release's trusted comment says; signed with `minisign -t`.
std::string release_comment(const Update& update) {
    return fmt::format("pelso-quota {} {}", update.version, model::to_text(update.channel));
}

}  // namespace

Result<std::string> download_package(const Settings& settings, const Update& update, const EventSink& events) {
    auto client = update_client();
    if (!client) return fail(client.error());
    const auto request = net::Request::get(update.download_url)
                             .header("User-Agent", user_agent(settings))
                             .header("Accept", "application/octet-stream");

    std::optional<std::uint64_t> length;
    std::string package;
    bool started = false;
    bool too_large = false;
    // A package announced too large is refused before its body.
    const net::LengthSink on_length = [&](std::optional<std::uint64_t> given) {
        length = given;
        too_large = given && *given > max_package_bytes;
        return !too_large;
    };
    const net::ChunkSink on_chunk = [&](std::string_view chunk) {
        if (chunk.empty()) return true;
        if (chunk.size() > max_package_bytes - package.size()) {
            too_large = true;
            return false;
        }
        if (!started) {
            started = true;
            events({DownloadEvent::Kind::Started, length, 0});
        }
        events({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
        package.append(chunk);
        return true;
    };

    auto response = client->stream(request, on_chunk, on_length);
    if (!response) return fail("The update download failed: " + response.error());
    if (!response->ok())
        return fail(fmt::format("Download request failed with status: `{}`", net::status_text(response->status)));
    if (too_large) return fail(fmt::format("The update package is larger than {} MiB.", max_package_bytes >> 20));
    if (!response->body_complete) return fail("The update download broke off before the package was whole.");
    events({DownloadEvent::Kind::Finished, std::nullopt, 0});
    return package;
}

Result<void> verify_package(const Settings& settings, const Update& update, std::string_view package) {
    auto key = read_public_key(settings.public_key);
    if (!key) return fail(key.error());
    auto comment = verify(package, update.signature, *key);
    if (!comment) return fail(comment.error());
    // The feed's version is not signed, the comment is: an old release that
    // a host offers as a new one is refused here.
    if (*comment != release_comment(update))
        return fail("The update package is signed for another release than the feed offers.");
    // Refused now, not at install: a package reported ready must be installable.
    if (!is_program_for_this_system(package)) return fail("The update package is not a program for this system.");
    return {};
}

}  // namespace updater
