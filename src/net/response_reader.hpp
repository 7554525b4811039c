#pragma once

#include "net/http_client.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Collects what curl delivers for one request through its header and body
// callbacks. Each status line starts a new head, so interim 1xx answers and
// followed redirects are replaced by the answer that comes after them.
class ResponseReader {
public:
    struct Settings {
        std::size_t max_body_bytes = 0;
        bool expects_body = true;  // false for HEAD, whose Content-Length describes nothing sent
        const ChunkSink* sink = nullptr;  // set for streaming: 2xx bodies go there
        const LengthSink* expected_length = nullptr;
    };

    explicit ResponseReader(Settings settings) : settings_(settings) {}

    // One header line as curl hands it over (status lines included); false aborts.
    bool header_line(std::string_view line);
    // One piece of the body; false aborts.
    bool body_chunk(std::string_view chunk);

    // The response once curl is done. `curl_ok` says whether the transfer ended
    // cleanly; `redirects_followed` is curl's count, which tells whether the
    // last complete head is still the current answer.
    std::optional<Response> finish(bool curl_ok, long redirects_followed);

private:
    bool streaming() const;
    void start_head(std::string_view status_line);
    bool end_head();
    void add_header(std::string_view line);

    Settings settings_;
    std::uint16_t status_ = 0;
    std::vector<Header> headers_;
    bool in_head_ = false;
    bool head_complete_ = false;
    long heads_completed_ = 0;  // final (non-1xx) heads seen
    std::string body_;
    bool too_large_ = false;
};

// Content-Length as the peer sent it, only when it is a plain decimal number.
std::optional<std::uint64_t> content_length(const std::vector<Header>& headers);

}  // namespace net
