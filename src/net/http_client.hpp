#pragma once

#include "json/json.hpp"
#include "net/percent_encoding.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct Header {
    std::string name;
    std::string value;
    bool sensitive = false;  // never shown in a failure text or debug output
};

// Names of the fields of a query, form or JSON body whose values are secrets.
using SecretFields = std::span<const std::string_view>;

// One HTTP request. Headers are sent in the order they were added, after the
// Host header; the client adds no headers of its own except Content-Length and,
// for the body helpers, Content-Type.
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    // What this request carries that no text about its answer may show: the
    // credential of each sensitive header and the values of secret fields,
    // as given and as encoded on the wire.
    std::vector<support::SecretText> secrets;
    // Set once a query, form or JSON field named secret is added: such a
    // request follows no redirect, since a 307 or 308 would hand its body to
    // whatever host the answer names. A redirect answer then fails it like an
    // unreachable host.
    bool stays_at_origin = false;

    static Request get(std::string url);
    static Request post(std::string url);

    Request& header(std::string name, std::string value);
    // The credential in the value is a secret: what follows the scheme
    // ("Bearer x"), else a cookie's name ("n=x"), else the whole value.
    Request& sensitive_header(std::string name, std::string value);
    // Appends "?k=v&..." (or "&..." when the URL has a query) with encoded
    // keys and values (`encode_pairs`), ahead of any "#fragment".
    Request& query(const Pairs& pairs, SecretFields secret_fields = {});
    // Body helpers replace the body and set Content-Type as the last header
    // (an earlier Content-Type is dropped). A secret JSON member is a text at
    // the top level.
    Request& json(const json::Ordered& body, SecretFields secret_fields = {});
    Request& form(const Pairs& pairs, SecretFields secret_fields = {});

    // A text about this request's answer, with the request's secrets hidden
    // (`hide_secrets`).
    std::string without_secrets(std::string_view text) const;
};

struct Response {
    std::uint16_t status = 0;
    std::vector<Header> headers;  // in the order received
    // The body read as text. A body that could not be read whole (the
    // connection broke or the time ran out after the status arrived, or it
    // was larger than the client's `max_body_bytes`) is empty and
    // `body_complete` is false, so callers judge it as an empty body.
    std::string body;
    bool body_complete = true;
    bool body_too_large = false;  // why the body is incomplete, when it was the size

    bool ok() const { return status >= 200 && status <= 299; }
    // Case-insensitive header look-up; the first match.
    const std::string* header(std::string_view name) const;
};

enum class Trust {
    BuiltIn,  // the public root authorities compiled into the program
    System,   // the operating system's trust store
    Given,    // only the PEM roots in `ClientOptions::given_roots` (a test's own authority)
};

struct ClientOptions {
    std::chrono::milliseconds total_timeout{20'000};  // per request, connect to last byte
    // 0: redirects are answered, not followed. An address that is not plain
    // http from the start is followed only to https; a request that stays at
    // its origin is never followed.
    long max_redirects = 0;
    Trust trust = Trust::BuiltIn;
    std::string given_roots;  // PEM, for Trust::Given
    std::size_t max_body_bytes = 16u << 20;  // larger bodies count as unreadable
    // A transfer that moves less than a byte a second for this long fails as
    // timed out; zero leaves only the total limit.
    std::chrono::seconds stall_timeout{0};
};

// Called for each piece of a streamed body; returning false stops the transfer.
using ChunkSink = std::function<bool(std::string_view chunk)>;
// Receives the Content-Length of a streamed body (none when the header is
// missing or not a plain decimal number); returning false stops the transfer
// before any of the body is read.
using LengthSink = std::function<bool(std::optional<std::uint64_t> length)>;

// A shared HTTPS client: copies refer to the same settings. Safe to use from
// many threads at once; blocking, meant for task threads.
class HttpClient {
public:
    static Result<HttpClient> create(ClientOptions options);

    // The failure text is the transport's own ("Couldn't connect to server",
    // "Timeout was reached" ...): the request failed before a status arrived,
    // or it stays at its origin and was answered with a redirect.
    // It never contains the request's headers or body.
    Result<Response> send(const Request& request) const;

    // Like send, but a 2xx body goes to `sink` as it arrives instead of being
    // kept (the response's body stays empty; `max_body_bytes` does not apply);
    // `expected_length` is called once, before the first chunk. Bodies of
    // other statuses are kept as by send, so callers can describe the failure.
    // A sink that returns false ends the transfer with body_complete false.
    Result<Response> stream(const Request& request, const ChunkSink& sink,
                            const LengthSink& expected_length = {}) const;

    const ClientOptions& options() const;

private:
    struct Shared;
    Result<Response> stream_or_send(const Request& request, const ChunkSink* sink,
                                    const LengthSink* expected_length) const;
    explicit HttpClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<const Shared> shared_;
};

}  // namespace net
