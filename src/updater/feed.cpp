/*
 * Works out the feed address for a channel, asks it once and decides whether the answer offers a
 * newer release. check_for_update drives the rest: endpoint checks the host and adds the path,
 * feed_address fills in the placeholders, and read_manifest checks the body before its version or
 * address is used. The build's host, version and public key are checked before the request, so a
 * misconfigured build fails without using the network. The package signature is only decoded and
 * passed on in the Update; it is not verified here.
 */
#include "updater/feed.hpp"

#include "model/struct_reader.hpp"
#include "net/percent_encoding.hpp"
#include "net/reason_phrase.hpp"
#include "net/url.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

#include <fmt/format.h>

namespace updater {

namespace {

constexpr const char* not_a_manifest = "The update feed's answer is not an update manifest: {}";

// The search resumes behind the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

Result<std::string> endpoint(std::string_view host, model::UpdateChannel channel) {
    if (host.empty()) return fail("This build has no update host, so it cannot check for updates.");
    auto base = net::parse_url(host);
    if (!base) return fail(base.error());
    if (base->scheme != "https" && base->scheme != "http")
        return fail("The update host of this build is not an http or https address.");
    std::string address(host);
    while (address.ends_with('/')) address.pop_back();
    // The path starts with its own slash, so the host's trailing ones had to go first: "host//"
    // and "host" give the same address.
    address += feed_path;
    if (channel == model::UpdateChannel::Nightly) address += "?channel=nightly";
    return address;
}

Result<std::string> feed_address(std::string_view endpoint, const Settings& settings) {
    std::string address(endpoint);
    // Encoding keeps a slash or question mark inside a value from changing the structure of the
    // address.
    replace_all(address, "{{target}}", net::encode_component(settings.target));
    replace_all(address, "{{arch}}", net::encode_component(settings.arch));
    replace_all(address, "{{current_version}}", net::encode_component(settings.current_version));
    // Parsed only now, with the values in place; callers get the parser's text, not the joined
    // string.
    auto parsed = net::parse_url(address);
    if (!parsed) return fail(parsed.error());
    return parsed->text;
}

Result<Manifest> read_manifest(std::string_view body) {
    const auto invalid = [](std::string_view why) { return fail(fmt::format(not_a_manifest, why)); };
    auto value = json::parse_strict(body, json::Depth::Shallow);
    if (!value) return invalid(value.error());
    if (!value->is_object()) return invalid(model::invalid_type(*value, "an object"));
    // The order of these names fixes the indexes used below: 0 version, 1 notes, 2 url, 3
    // signature. Change both together.
    auto reader = model::StructReader::open(*value, "Manifest", {"version", "notes", "url", "signature"});
    if (!reader) return invalid(reader.error());

    Manifest manifest;
    auto version = reader->text(0);
    if (!version) return invalid(version.error());
    // Parsed only to check its form. The feed's own text is kept, because verify_package compares
    // the signed comment with exactly that text.
    if (auto parsed = parse_version(*version); !parsed) return invalid(parsed.error());
    manifest.version = std::move(*version);
    auto notes = reader->optional_text(1);
    if (!notes) return invalid(notes.error());
    manifest.notes = std::move(*notes);
    auto url = reader->text(2);
    if (!url) return invalid(url.error());
    auto address = net::parse_url(*url);
    if (!address) return invalid(fmt::format("the download address is not valid ({})", address.error()));
    manifest.url = std::move(address->text);
    auto signature = reader->text(3);
    if (!signature) return invalid(signature.error());
    // This removes the outer base64 only; the lines inside are first examined by verify.
    auto signature_file = decode_base64(*signature);
    if (!signature_file) return invalid("the signature is not standard base64");
    manifest.signature = std::move(*signature_file);
    return manifest;
}

Result<std::optional<Update>> check_for_update(const Settings& settings, model::UpdateChannel channel) {
    auto address = endpoint(settings.host, channel);
    if (!address) return fail(address.error());
    auto url = feed_address(*address, settings);
    if (!url) return fail(url.error());
    auto current = parse_version(settings.current_version);
    if (!current) return fail(current.error());
    // The key is read just to fail early and then dropped; verify_package reads it again.
    if (auto key = read_public_key(settings.public_key); !key) return fail(key.error());
    auto client = update_client();
    if (!client) return fail(client.error());

    const auto request =
        net::Request::get(*url).header("User-Agent", user_agent(settings)).header("Accept", "application/json");
    auto response = client->send(request);
    if (!response) return fail("The update check failed: " + response.error());
    // No content means no offer, which is a success and must be handled before the test for 200.
    if (response->status == 204) return std::optional<Update>{};
    if (response->status != 200)
        return fail(fmt::format("The update feed answered with status: `{}`", net::status_text(response->status)));
    if (!response->body_complete) return fail("The update feed's answer could not be read whole.");

    auto manifest = read_manifest(response->body);
    if (!manifest) return fail(manifest.error());
    // Integrity comes from the signature; a plain-http feed (a loopback test
    // build) may name a plain-http package, an https feed may not.
    const auto download = net::parse_url(manifest->url);
    const auto feed = net::parse_url(*url);
    // An https package passes under either kind of feed; an http package passes only under an http
    // feed. This comes before the version comparison, so a bad address is an error even when the
    // release is not newer.
    if (!download || !feed || !(download->scheme == "https" || (download->scheme == "http" && feed->scheme == "http")))
        return fail("The update feed named a download address that is not https.");
    // Dereferencing is sound because read_manifest has already parsed this same text. With 1.4.0
    // running, an offered 1.4.0 or 1.3.9 gives none and 1.5.0 gives an update.
    if (*parse_version(manifest->version) <= *current) return std::optional<Update>{};
    return std::optional<Update>{
        Update{manifest->version, settings.current_version, manifest->notes, manifest->url, manifest->signature, channel}};
}

}  // namespace updater
