#include "net/http_client.hpp"

#include "net/header_text.hpp"

#include <algorithm>

namespace net {
namespace {

void set_content_type(Request& request, std::string value) {
    std::erase_if(request.headers, [](const Header& h) { return same_header_name(h.name, "Content-Type"); });
    request.header("Content-Type", std::move(value));
}

}  // namespace

Request Request::get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

Request Request::post(std::string url) {
    Request request;
    request.method = "POST";
    request.url = std::move(url);
    return request;
}

Request& Request::header(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value), false});
    return *this;
}

Request& Request::sensitive_header(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value), true});
    return *this;
}

Request& Request::query(const Pairs& pairs) {
    if (pairs.empty()) return *this;
    const auto fragment = std::min(url.find('#'), url.size());
    const auto question = url.find('?');
    std::string addition;
    if (question >= fragment) {
        addition = "?";
    } else if (fragment > question + 1 && url[fragment - 1] != '&') {
        addition = "&";
    }
    addition += encode_pairs(pairs);
    url.insert(fragment, addition);
    return *this;
}

Request& Request::json(const json::Ordered& value) {
    body = json::write_compact(value);
    set_content_type(*this, "application/json");
    return *this;
}

Request& Request::form(const Pairs& pairs) {
    body = encode_pairs(pairs);
    set_content_type(*this, "application/x-www-form-urlencoded");
    return *this;
}

const std::string* Response::header(std::string_view name) const {
    const auto found = std::ranges::find_if(headers, [&](const Header& h) { return same_header_name(h.name, name); });
    return found == headers.end() ? nullptr : &found->value;
}

}  // namespace net
