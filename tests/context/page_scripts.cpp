/*
 * Finds a page's inline scripts and computes the hash sources a Content-Security-Policy lists for
 * them. inline_scripts searches the HTML as plain text, without building a document, and
 * script_hash turns one body into a quoted source.
 */
#include "page_scripts.hpp"

#include "context/embedded_page.hpp"
#include "support/sha256.hpp"

#include <openssl/evp.h>

#include <cctype>

namespace context_test {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has_src(std::string_view attributes) {
    const auto text = lower(attributes);
    // Counts "src" only after a space and before an equals sign, so neither data-src= nor srcset=
    // is taken for it.
    for (auto at = text.find("src"); at != std::string::npos; at = text.find("src", at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(text[at - 1]))) continue;
        auto after = at + 3;
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        if (after < text.size() && text[after] == '=') return true;
    }
    return false;
}

}  // namespace

std::string script_hash(std::string_view bytes) {
    const auto digest = support::sha256(bytes);
    // Base64 takes 4 characters for each 3 bytes begun: 32 bytes give 4 * 11 = 44. The NUL that
    // EVP_EncodeBlock adds lands on the string's own terminator.
    std::string encoded(4 * ((digest.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + encoded + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
    // Lowercasing keeps every offset, so positions found here also hold in `html`. The bodies are
    // cut from `html`, since a hash covers the exact bytes.
    const auto folded = lower(html);
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        const auto open_end = folded.find('>', at);
        const auto close = folded.find("</script", open_end);
        // When no '>' is found, the search for the closing tag starts at npos and fails too.
        if (open_end == std::string::npos || close == std::string::npos) break;
        const auto attributes = html.substr(at + 7, open_end - at - 7);
        const auto body = html.substr(open_end + 1, close - open_end - 1);
        if (!body.empty() && !has_src(attributes)) scripts.emplace_back(body);
        at = close;
    }
    return scripts;
}

std::vector<std::string> asset_keys() {
    std::vector<std::string> keys;
    for (const auto& entry : context::embedded::assets()) keys.emplace_back(entry.key);
    return keys;
}

}  // namespace context_test
