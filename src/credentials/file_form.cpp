/*
 * Turns Credentials into the JSON text of a token file and back. Writing builds an ordered
 * document and prints it; reading parses strictly, then checks the record field by field and gives
 * nothing at the first bad one. Both directions leave plain token copies in the JSON document, so
 * each wipes it before returning.
 */
#include "credentials/file_form.hpp"

#include "credentials/wipe_json.hpp"
#include "json/json.hpp"
#include "model/struct_reader.hpp"

namespace credentials {

namespace {

support::SecretText take_secret(std::string& text) {
    support::SecretText secret{std::move(text)};
    support::wipe(text);  // a short text is copied, not moved
    return secret;
}

std::optional<Credentials> read_record(const json::Value& value) {
    // The numbers passed to the reader below are positions in this list, so 2 is expires_at;
    // reordering the names means renumbering the calls.
    auto r = model::StructReader::open(
        value, "Credentials", {"access_token", "refresh_token", "expires_at", "account_id", "project_id"});
    if (!r) return std::nullopt;
    auto access = r->text(0);
    if (!access) return std::nullopt;
    Credentials out;
    out.access_token = take_secret(*access);
    // Two layers: an empty outer value rejects the record, an empty inner one only means there is
    // no refresh token.
    auto refresh = r->optional_text(1);
    if (!refresh) return std::nullopt;
    if (*refresh) out.refresh_token = take_secret(**refresh);
    auto expires = r->optional_text(2);
    if (!expires) return std::nullopt;
    if (*expires) {
        out.expires_at = support::parse_rfc3339(**expires);
        if (!out.expires_at) return std::nullopt;
    }
    auto account = r->optional_text(3);
    if (!account) return std::nullopt;
    out.account_id = std::move(*account);
    auto project = r->optional_text(4);
    if (!project) return std::nullopt;
    out.project_id = std::move(*project);
    return out;
}

}  // namespace

support::SecretText file_text(const Credentials& credentials) {
    json::Ordered document = json::Ordered::object();
    document["access_token"] = credentials.access_token.reveal();
    if (credentials.refresh_token) document["refresh_token"] = credentials.refresh_token->reveal();
    if (credentials.expires_at)
        document["expires_at"] = support::format_rfc3339(*credentials.expires_at, support::UtcSuffix::Z);
    if (credentials.account_id) document["account_id"] = *credentials.account_id;
    if (credentials.project_id) document["project_id"] = *credentials.project_id;
    support::SecretText text{json::write_pretty(document)};
    wipe_strings(document);
    return text;
}

std::optional<Credentials> read_file_text(std::string_view text) {
    auto parsed = json::parse_strict(text, json::Depth::Any);
    if (!parsed) return std::nullopt;
    auto record = read_record(*parsed);
    // Runs for a rejected record too; an accepted one already holds its own copies.
    wipe_strings(*parsed);
    return record;
}

}  // namespace credentials
