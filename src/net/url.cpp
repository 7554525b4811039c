#include "net/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace net {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

// One part, or nothing when the URL has none (or curl cannot give it).
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    const CURLUcode code = curl_url_get(url, which, &raw, flags);
    // Some curl versions hand over a text even when they fail (a host that
    // has no punycode form), so it is freed either way.
    std::unique_ptr<char, TextFree> owned(raw);
    if (code != CURLUE_OK || !raw) return std::nullopt;
    return std::string(raw);
}

void lower_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
    UrlHandle url(curl_url());
    if (!url) return fail(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    const std::string copy(text);
    // Any scheme parses, so the caller decides which it takes; characters a
    // URL cannot hold raw (non-ASCII in the path, say) are percent-encoded.
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(),
                                            CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
        code != CURLUE_OK)
        return fail(curl_url_strerror(code));

    ParsedUrl parsed;
    parsed.scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    // Internationalised names in their ASCII form where the system can convert them.
    auto host = part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE);
    if (!host) host = part(url.get(), CURLUPART_HOST);
    if (host) {
        lower_ascii(*host);
        if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_HOST, host->c_str(), 0); code != CURLUE_OK)
            return fail(curl_url_strerror(code));
        parsed.host = std::move(*host);
    }
    parsed.user = part(url.get(), CURLUPART_USER).value_or("");
    parsed.password = part(url.get(), CURLUPART_PASSWORD);
    auto whole = part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!whole) return fail(curl_url_strerror(CURLUE_MALFORMED_INPUT));
    parsed.text = std::move(*whole);
    return parsed;
}

}  // namespace net
