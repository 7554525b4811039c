// What the web process may post to the native side: the bridge's call
// message, the argument readers every command decodes with, and the links the
// page asks to open. Records read from the page write back as the same record.

#include "app/command_args.hpp"
#include "common/fuzz_input.hpp"
#include "desktop/channel.hpp"
#include "desktop/gtk/bridge_protocol.hpp"
#include "model/json_forms.hpp"
#include "model/readers.hpp"
#include "shell/external_links.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One list serves both sides of the link check: link() hands it to shell::open_external_url, and
// allowed() matches curl's reading of the host against it.
const std::vector<std::string> allowed_hosts{"resets.example", "x.com", "twitter.com"};

// The optional_record result has two layers: a failed decode, or a missing or null key, ends the
// check, and `**record` reaches the value itself. The same reader decodes both times, so a field
// that write() drops or respells shows up as an inequality.
template <class Reader>
void require_written_alike(const app::CommandArgs& args, std::string_view key, Reader reader) {
    const auto record = args.optional_record(key, reader);
    if (!record || !*record) return;
    const auto again = model::read_text(model::write(**record), reader);
    fuzz::require(again.has_value() && *again == **record, "a record from the page written and read again is the same");
}

// CommandArgs::record calls error() on a failed reader, so the channel id is wrapped in a Result
// with a complaint of its own.
Result<std::string> channel(const json::Value& value) {
    auto id = desktop::channel_id(value);
    if (!id) return fail("expected a channel");
    return *id;
}

// Returns the channel's text instead of the decoded value, so that call() can put it in a JSON
// value and read it a second time.
Result<std::string> update_channel_text(const json::Value& value) {
    auto read = model::read_update_channel(value);
    if (!read) return fail(read.error());
    return std::string(model::to_text(*read));
}

void call(std::string_view message) {
    const auto read = desktop::gtk::bridge::read_call(message);
    if (!read) return;
    // The object check comes before the readers because the lookup of "windowKeys" further down
    // uses at() on these arguments. CommandArgs keeps a reference to them, so `read` has to
    // outlive `args`.
    fuzz::require(!read->command.empty() && read->args.is_object(), "a call has a name and an argument object");
    (void)desktop::gtk::bridge::is_framework_command(read->command);

    // Every reader the command bodies use, over the keys they use.
    const app::CommandArgs args(read->command, read->args);
    // The results are dropped on purpose: a missing key or a wrong type is an ordinary failure
    // here, and what counts is that the readers return.
    for (const auto* key : {"connectionId", "label", "code", "sessionId", "provider", "locale", "url", "creditId"}) {
        (void)args.text(key);
        (void)args.optional_text(key);
    }
    for (const auto* key : {"enabled", "visible"}) (void)args.flag(key);
    // A successful texts() means the key was there and read_texts accepted its value, so neither
    // at() nor value() can fail on this line.
    if (const auto keys = args.texts("windowKeys"))
        fuzz::require(*keys == model::read_texts(read->args.at("windowKeys")).value(), "texts read alike");
    require_written_alike(args, "summary", model::read_tray_summary);
    require_written_alike(args, "alerts", model::read_connection_alerts);
    require_written_alike(args, "credits", model::read_reset_credits);
    require_written_alike(args, "amount", model::read_quota_amount);
    if (const auto text = args.record("channel", update_channel_text); text)
        fuzz::require(model::read_update_channel(json::Value(*text)).has_value(), "an update channel reads back");
    if (const auto id = args.record("onEvent", channel); id)
        fuzz::require(!id->empty() && id->size() <= 64, "a channel id is short and not empty");
}

// Keeps the address in place of launching a browser and reports success, so the opener itself
// gives open_external_url no reason to fail.
struct RecordingOpener : desktop::Opener {
    Result<void> open_url(std::string_view url) override {
        opened.emplace_back(url);
        return {};
    }
    std::vector<std::string> opened;
};

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // curl reports an absent part as an error, so an absent part and an empty one both come back
    // as an empty string. On success the text belongs to curl's allocator and is copied before
    // curl_free.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool allowed(const std::string& host) {
    // The dot in front of the entry keeps the match on a label boundary: "m.x.com" ends with
    // ".x.com" and passes, while "notx.com" does not.
    for (const auto& entry : allowed_hosts)
        if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
    return false;
}

// A link that opens is https to an allowed host with no user part, as curl
// itself reads the text that reaches the browser.
void link(std::string_view text) {
    RecordingOpener opener;
    const auto opened = shell::open_external_url(opener, text, allowed_hosts);
    // Checked in both directions: a refused link must not have reached the opener, and an accepted
    // one must have. The call to front() below relies on the second half.
    fuzz::require(opened.has_value() == !opener.opened.empty(), "a link opens exactly when it is accepted");
    if (!opened) return;
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    fuzz::require(curl_url_set(url.get(), CURLUPART_URL, opener.opened.front().c_str(), 0) == CURLUE_OK,
                  "an opened link parses");
    fuzz::require(url_part(url.get(), CURLUPART_SCHEME) == "https", "an opened link is https");
    fuzz::require(allowed(url_part(url.get(), CURLUPART_HOST)), "an opened link goes to an allowed host");
    fuzz::require(url_part(url.get(), CURLUPART_USER).empty() && url_part(url.get(), CURLUPART_PASSWORD).empty(),
                  "an opened link has no user part");
    fuzz::require(text.size() <= shell::max_link_bytes, "an opened link is not too long");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // An even byte sends the text to call() and an odd one to link(), so changing this test gives
    // existing corpus entries a different meaning.
    if (input.take_byte() % 2 == 0)
        call(input.text);
    else
        link(input.text);
    return 0;
}
