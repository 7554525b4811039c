// The HTTP response reader as curl feeds it: status lines, header lines
// (folded ones too), interim and redirect heads, body pieces and the body
// limit. The input is cut into lines the way curl hands them over.

#include "common/fuzz_input.hpp"
#include "net/header_text.hpp"
#include "net/response_reader.hpp"

#include <algorithm>

namespace {

// Drives net::ResponseReader with fuzzed text in the order a transfer would, then checks what
// finish returns. The first two input bytes choose the reader's settings and the way the transfer
// ends; feed passes the rest on line by line until a callback refuses. That refusal, carried back
// in Feed, overrides the chosen ending. The checks then part by whether the transfer ended well
// and whether the body was streamed.
struct Feed {
    bool stopped = false;  // a callback said stop, as curl then ends the transfer
};

Feed feed(net::ResponseReader& reader, std::string_view text) {
    Feed out;
    bool in_head = false;
    while (!text.empty() && !out.stopped) {
        // Keeps the newline with its line, and takes the whole rest when there is none: "ab\ncd"
        // gives "ab\n", then "cd". The loop condition keeps size() - 1 from wrapping.
        const auto end = std::min(text.find('\n'), text.size() - 1) + 1;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        // Also tested after a head has ended, so another head can follow, as after an interim
        // answer or a redirect.
        if (line.starts_with("HTTP/")) in_head = true;
        if (in_head) {
            const bool blank = line.find_first_not_of("\r\n") == std::string_view::npos;
            // The blank line still goes to header_line, so the reader sees the end of the head;
            // only the lines after it count as body.
            out.stopped = !reader.header_line(line);
            if (blank) in_head = false;
        } else {
            out.stopped = !reader.body_chunk(line);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t setting = input.take_byte();
    const std::uint8_t ending = input.take_byte();

    // The outer optional tells whether the length callback ran at all, the inner one whether it
    // was given a length.
    std::optional<std::optional<std::uint64_t>> announced;
    const net::ChunkSink sink = [](std::string_view) { return true; };
    const net::LengthSink length = [&](std::optional<std::uint64_t> value) {
        announced = value;
        return true;
    };
    const bool streaming = (setting & 2) != 0;
    // The upper six bits give limits from 0 to 1008 bytes. A setting of 11 means a body is
    // expected, streaming is on and the limit is 32.
    const std::size_t limit = std::size_t{16} * (setting >> 2);
    net::ResponseReader reader({.max_body_bytes = limit,
                                .expects_body = (setting & 1) != 0,
                                .sink = streaming ? &sink : nullptr,
                                .expected_length = streaming ? &length : nullptr});
    const Feed fed = feed(reader, input.text);

    // The sink never refuses, so a stop is the body limit's.
    const bool curl_ok = !fed.stopped && (ending & 1) != 0;
    // The shift binds before the mask, so an ending of 5 asks for a good end and passes 2.
    const auto response = reader.finish(curl_ok, ending >> 1 & 3);
    if (!response) return 0;

    fuzz::require(response->status <= 999, "a status has three digits");
    for (const auto& header : response->headers) {
        fuzz::require(net::is_token(header.name), "a header name is a token");
        fuzz::require(net::is_header_value(header.value), "a header value holds no CR, LF or NUL");
        fuzz::require(header.value == net::trim_blanks(header.value), "a header value is trimmed");
    }
    if (const auto declared = net::content_length(response->headers)) {
        const auto* text = response->header("Content-Length");
        fuzz::require(text && std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }),
                      "a Content-Length is all digits");
    }
    if (!curl_ok) {
        fuzz::require(response->body.empty() && !response->body_complete, "a broken transfer keeps no body");
        if (fed.stopped) fuzz::require(response->body_too_large, "a stopped transfer was too large");
        return 0;
    }
    fuzz::require(response->body_complete && !response->body_too_large, "a clean transfer is complete");
    // A streaming reader may still keep the body of an answer that is not ok, so that case falls
    // under the limit check below.
    if (streaming && response->ok()) {
        fuzz::require(response->body.empty(), "a streamed body goes to the sink");
        fuzz::require(announced.has_value(), "a stream hears its length first");
    } else {
        fuzz::require(response->body.size() <= limit, "a kept body is within the limit");
    }
    return 0;
}
