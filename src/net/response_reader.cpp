#include "net/response_reader.hpp"

#include "net/header_text.hpp"

#include <algorithm>
#include <charconv>

namespace net {

std::optional<std::uint64_t> content_length(const std::vector<Header>& headers) {
    const auto found =
        std::ranges::find_if(headers, [](const Header& h) { return same_header_name(h.name, "Content-Length"); });
    if (found == headers.end()) return std::nullopt;
    const std::string& text = found->value;
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

bool ResponseReader::streaming() const { return settings_.sink != nullptr && status_ >= 200 && status_ <= 299; }

bool ResponseReader::header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        start_head(line);
        return true;
    }
    if (!in_head_) return true;  // trailers after a chunked body
    if (line.empty()) return end_head();
    add_header(line);
    return true;
}

void ResponseReader::start_head(std::string_view status_line) {
    status_ = 0;
    headers_.clear();
    body_.clear();
    too_large_ = false;
    in_head_ = true;
    head_complete_ = false;
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos) return;
    const auto code = status_line.substr(space + 1, 3);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (code.size() == 3 && ec == std::errc() && end == code.data() + code.size())
        status_ = static_cast<std::uint16_t>(value);
}

bool ResponseReader::end_head() {
    in_head_ = false;
    if (status_ >= 100 && status_ <= 199) return true;  // an interim answer; the real one follows
    head_complete_ = true;
    ++heads_completed_;
    const auto length = content_length(headers_);
    if (streaming()) return !*settings_.expected_length || (*settings_.expected_length)(length);
    // A body announced too large is refused unread. Redirect bodies are left
    // to the body limit: curl may follow them and drop the body anyway.
    if (settings_.expects_body && status_ / 100 != 3 && length && *length > settings_.max_body_bytes) {
        too_large_ = true;
        return false;
    }
    return true;
}

// Lines that are no header (no colon, a name that is not a token, a CR or
// NUL inside) are dropped rather than kept half-read.
void ResponseReader::add_header(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {  // an old-style folded continuation
        if (headers_.empty()) return;
        auto& value = headers_.back().value;
        const auto more = trim_blanks(line);
        if (more.empty() || !is_header_value(more)) return;
        if (!value.empty()) value.push_back(' ');
        value.append(more);
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = line.substr(0, colon);
    const auto value = trim_blanks(line.substr(colon + 1));
    if (!is_token(name) || !is_header_value(value)) return;
    headers_.push_back({std::string(name), std::string(value), false});
}

bool ResponseReader::body_chunk(std::string_view chunk) {
    if (streaming()) return (*settings_.sink)(chunk);
    if (chunk.size() > settings_.max_body_bytes - body_.size()) {
        too_large_ = true;
        body_.clear();
        return false;
    }
    body_.append(chunk);
    return true;
}

std::optional<Response> ResponseReader::finish(bool curl_ok, long redirects_followed) {
    // When curl has followed more redirects than answers completed, it failed
    // on the way to the next answer: no status arrived for this request.
    if (!head_complete_ || redirects_followed >= heads_completed_) return std::nullopt;
    Response response;
    response.status = status_;
    response.headers = std::move(headers_);
    if (curl_ok) {
        response.body = std::move(body_);
    } else {
        response.body_complete = false;
        response.body_too_large = too_large_;
    }
    return response;
}

}  // namespace net
