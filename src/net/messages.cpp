/*
 * Builds requests and looks up response headers. The builder methods change the request in place
 * and return it for chaining; along the way they collect secret values in one list, which
 * without_secrets later hides from texts. Secret query, form or JSON fields also pin the request
 * to its origin, while a sensitive header only adds to the list.
 */
#include "net/http_client.hpp"

#include "net/header_text.hpp"
#include "net/secrets.hpp"

#include <algorithm>

namespace net {
namespace {

// After the scheme ("Bearer x"), else after a cookie's name ("n=x").
std::string_view credential_of(std::string_view value) {
    // The blank is tried before the equals sign, so "Bearer ab=" yields "ab=" and its padding is
    // not taken for a cookie's separator.
    if (const auto blank = value.rfind(' '); blank != std::string_view::npos) return value.substr(blank + 1);
    if (const auto equals = value.find('='); equals != std::string_view::npos) return value.substr(equals + 1);
    return value;
}

bool listed(SecretFields fields, std::string_view name) { return std::ranges::find(fields, name) != fields.end(); }

// A secret field's value as given and, when that differs, as it is sent.
void keep_secret_pairs(Request& request, const Pairs& pairs, SecretFields fields) {
    for (const auto& [key, value] : pairs) {
        if (!listed(fields, key)) continue;
        request.stays_at_origin = true;
        request.secrets.emplace_back(value);
        // An answer may echo either spelling: "a/b" is kept along with "a%2Fb", while "ab" is kept
        // once.
        if (auto encoded = encode_component(value); encoded != value) request.secrets.emplace_back(std::move(encoded));
    }
}

void set_content_type(Request& request, std::string value) {
    // Dropping earlier entries, whatever their case, leaves exactly one Content-Type, placed last.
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
    // The credential is copied out first, because the next statement moves the value away.
    secrets.emplace_back(std::string(credential_of(value)));
    headers.push_back({std::move(name), std::move(value), true});
    return *this;
}

Request& Request::query(const Pairs& pairs, SecretFields secret_fields) {
    if (pairs.empty()) return *this;
    keep_secret_pairs(*this, pairs, secret_fields);
    // Without a "#", find gives npos and min turns that into the end of the URL, so the insertion
    // point is valid either way.
    const auto fragment = std::min(url.find('#'), url.size());
    const auto question = url.find('?');
    std::string addition;
    // True when there is no "?" (npos) or when it belongs to the fragment. Otherwise "&" is added
    // unless the query is empty or already ends in one: "/a?x=1#f" has question 2 and fragment 6,
    // so "&" goes in at 6, while "/a?" needs no separator.
    if (question >= fragment) {
        addition = "?";
    } else if (fragment > question + 1 && url[fragment - 1] != '&') {
        addition = "&";
    }
    addition += encode_pairs(pairs);
    url.insert(fragment, addition);
    return *this;
}

Request& Request::json(const json::Ordered& value, SecretFields secret_fields) {
    for (const auto name : secret_fields) {
        const auto member = value.find(std::string(name));
        // An absent or non-text member adds no secret and does not pin the request.
        if (member == value.end() || !member->is_string()) continue;
        secrets.emplace_back(member->get<std::string>());
        stays_at_origin = true;
    }
    body = json::write_compact(value);
    set_content_type(*this, "application/json");
    return *this;
}

Request& Request::form(const Pairs& pairs, SecretFields secret_fields) {
    keep_secret_pairs(*this, pairs, secret_fields);
    body = encode_pairs(pairs);
    set_content_type(*this, "application/x-www-form-urlencoded");
    return *this;
}

std::string Request::without_secrets(std::string_view text) const { return hide_secrets(text, secrets); }

const std::string* Response::header(std::string_view name) const {
    // The returned pointer refers into headers, so it lasts only until that list changes or the
    // response goes away.
    const auto found = std::ranges::find_if(headers, [&](const Header& h) { return same_header_name(h.name, name); });
    return found == headers.end() ? nullptr : &found->value;
}

}  // namespace net
