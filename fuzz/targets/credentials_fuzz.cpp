// The stored credentials file and everything that turns a provider's token
// answer into credentials: the answer's members, JWT claims, HTTP failures.
// Whatever a reader accepts must survive being written to the file and read
// back, since that is where it goes next.

#include "common/fuzz_input.hpp"
#include "credentials/file_form.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/cursor/login_poll.hpp"
#include "oauth/gemini/token.hpp"
#include "oauth/http_failure.hpp"
#include "oauth/jwt_claims.hpp"
#include "oauth/token_answer.hpp"
#include "support/utf8.hpp"

#include <fmt/format.h>

#include <chrono>

namespace {

using credentials::Credentials;

void require_stored_alike(const Credentials& record) {
    const auto text = credentials::file_text(record);
    const auto again = credentials::read_file_text(text.reveal());
    fuzz::require(again.has_value(), "written credentials read back");
    fuzz::require(*again == record, "written credentials read back unchanged");
}

void require_stored_alike(const Result<Credentials>& record) {
    if (record) require_stored_alike(*record);
}

void require_stored_alike(const Result<oauth::LoginOutcome>& outcome) {
    if (outcome) require_stored_alike(outcome->credentials);
}

void token_answer(std::uint8_t reader, std::string_view body) {
    const auto answer = oauth::parse_answer(body);
    if (!answer) return;
    const std::optional<support::SecretText> fallback{support::SecretText("fallback-refresh")};
    // A fixed "now" keeps runs repeatable; the reader's own range checks still apply.
    const support::Timestamp now{std::chrono::seconds(1'750'000'000)};
    switch (reader % 5) {
    case 0: require_stored_alike(oauth::token_credentials(*answer, fallback, "no access token", now)); break;
    case 1: require_stored_alike(oauth::claude::credentials_from(*answer, fallback)); break;
    case 2: require_stored_alike(oauth::gemini::credentials_from(*answer, fallback, "project-1", now)); break;
    case 3: require_stored_alike(oauth::codex::interpret(*answer, fallback)); break;
    default: require_stored_alike(oauth::cursor::interpret(*answer)); break;
    }
}

void http_failure(fuzz::Input input) {
    const auto status = static_cast<std::uint16_t>(input.take_byte() << 8 | input.take_byte());
    const std::string text = oauth::describe_http_failure("Provider", status, input.text);
    fuzz::require(text.starts_with(fmt::format("Provider returned HTTP {}", status)), "failure text names the status");
    if (support::is_valid_utf8(input.text))
        fuzz::require(support::is_valid_utf8(text), "failure text of a UTF-8 body is UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t reader = input.take_byte();
    switch (reader % 4) {
    case 0:
        if (const auto record = credentials::read_file_text(input.text)) require_stored_alike(*record);
        break;
    case 1: token_answer(reader / 4, input.text); break;
    case 2:
        if (const auto claims = oauth::decode_jwt_claims(input.text)) {
            // Claims feed account names and ids, which must be writable.
            (void)json::write_compact(*claims);
        }
        break;
    default: http_failure(input); break;
    }
    return 0;
}
