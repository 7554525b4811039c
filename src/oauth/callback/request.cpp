#include "oauth/callback/request.hpp"

namespace oauth::callback {

namespace {

// The state is a secret of the session: compare it without stopping at the
// first differing byte.
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

}  // namespace

Handled handle_request(std::string_view request, std::string_view path, std::string_view state) {
    std::string_view line = request.substr(0, request.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Split at single spaces: the method, then the target (which may be empty).
    const auto first_space = line.find(' ');
    if (first_space == std::string_view::npos || line.substr(0, first_space) != "GET")
        return {Answer::BadRequest, std::nullopt};
    std::string_view target = line.substr(first_space + 1);
    target = target.substr(0, target.find(' '));

    const auto question = target.find('?');
    if (target.substr(0, question) != path) return {Answer::NotFound, std::nullopt};
    const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    CallbackParams params = callback_params(query);
    if (!params.state || !same_secret(*params.state, state)) return {Answer::BadRequest, std::nullopt};
    const Answer answer = params.error ? Answer::Cancelled : Answer::SignedIn;
    return {answer, std::move(params)};
}

}  // namespace oauth::callback
