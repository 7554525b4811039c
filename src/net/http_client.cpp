#include "net/http_client.hpp"

#include "net/builtin_roots.hpp"
#include "net/header_text.hpp"
#include "net/response_reader.hpp"
#include "support/ascii_case.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <mutex>

namespace net {

struct HttpClient::Shared {
    ClientOptions options;
    // Built-in or given trust: one parsed store handed to every connection;
    // when curl's TLS library cannot take it, the PEM bundle itself (parsed
    // per connection).
    RootStore roots;
    std::string_view roots_pem;
    bool roots_as_blob = false;
};

namespace {

// curl_global_init once per process, before the first handle exists.
Result<void> init_curl_once() {
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    return {};
}

// Our store can only go into curl's SSL_CTX when curl runs on the same OpenSSL.
bool curl_uses_our_openssl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->ssl_version == nullptr) return false;
    return std::string_view(info->ssl_version).starts_with(fmt::format("OpenSSL/{}.", OPENSSL_VERSION_MAJOR));
}

CURLcode install_roots(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* reader) {
    const std::size_t length = size * count;
    return static_cast<ResponseReader*>(reader)->header_line(std::string_view(data, length)) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* reader) {
    const std::size_t length = size * count;
    return static_cast<ResponseReader*>(reader)->body_chunk(std::string_view(data, length)) ? length : 0;
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

Result<void> check_request(const Request& request) {
    if (!is_token(request.method)) return fail("The request method is not valid.");
    for (const auto& h : request.headers) {
        // The value is left out of the text: it may be a token.
        if (!is_token(h.name) || !is_header_value(h.value)) return fail("A request header is not valid.");
    }
    return {};
}

bool has_header(const Request& request, std::string_view name) {
    return std::ranges::any_of(request.headers, [&](const Header& h) { return same_header_name(h.name, name); });
}

// The caller's headers in order, then empty ones that stop curl adding its own.
Result<HeaderList> header_list(const Request& request) {
    HeaderList list;
    const auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        (void)list.release();  // grown holds the old entries
        list.reset(grown);
        return true;
    };
    for (const auto& h : request.headers) {
        // "Name;" is how curl sends a header whose value is empty.
        if (!append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value))
            return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    for (const std::string name : {"Accept", "Expect", "Content-Type"}) {
        if (!has_header(request, name) && !append(name + ":")) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    return list;
}

// Only an address that is plain http from the start may be redirected to
// plain http; anything else stays on https.
bool starts_plain(std::string_view url) {
    constexpr std::string_view scheme = "http:";
    return url.size() >= scheme.size() && support::equal_ignoring_ascii_case(url.substr(0, scheme.size()), scheme);
}

// What curl would follow: a 3xx naming where to go (304 names nothing).
bool is_redirect(const Response& response) {
    return response.status / 100 == 3 && response.status != 304 && response.header("Location") != nullptr;
}

bool sends_body(const Request& request) {
    return !request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
}

}  // namespace

Result<HttpClient> HttpClient::create(ClientOptions options) {
    if (auto ready = init_curl_once(); !ready) return std::unexpected(ready.error());
    if (options.total_timeout <= std::chrono::milliseconds::zero())
        return fail("The HTTP client needs a positive time limit.");
    if (options.max_redirects < 0) return fail("The HTTP client needs a redirect limit of zero or more.");

    auto shared = std::make_shared<Shared>();
    shared->options = options;
    if (options.trust != Trust::System) {
        const bool given = options.trust == Trust::Given;
        shared->roots_pem = given ? std::string_view(shared->options.given_roots) : builtin_roots_pem();
        if (curl_uses_our_openssl()) {
            auto roots = given ? parse_root_store(shared->roots_pem) : builtin_root_store();
            if (!roots) return std::unexpected(roots.error());
            shared->roots = *roots;
        } else {
            if (shared->roots_pem.empty()) return fail("The built-in root certificates are missing.");
            shared->roots_as_blob = true;
        }
    }
    return HttpClient(std::move(shared));
}

const ClientOptions& HttpClient::options() const { return shared_->options; }

Result<Response> HttpClient::send(const Request& request) const { return stream_or_send(request, nullptr, nullptr); }

Result<Response> HttpClient::stream(const Request& request, const ChunkSink& sink,
                                    const LengthSink& expected_length) const {
    return stream_or_send(request, &sink, &expected_length);
}

Result<Response> HttpClient::stream_or_send(const Request& request, const ChunkSink* sink,
                                            const LengthSink* expected_length) const {
    if (auto valid = check_request(request); !valid) return std::unexpected(valid.error());
    auto headers = header_list(request);
    if (!headers) return std::unexpected(headers.error());

    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* h = easy.get();
    const auto& options = shared_->options;
    ResponseReader reader({.max_body_bytes = options.max_body_bytes,
                           .expects_body = request.method != "HEAD",
                           .sink = sink,
                           .expected_length = expected_length});

    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    if (options.stall_timeout > std::chrono::seconds::zero()) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    }
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // An https address is never followed to plain http, where anyone on the
    // way could answer in the provider's name.
    set(CURLOPT_REDIR_PROTOCOLS_STR, starts_plain(request.url) ? "http,https" : "https");
    set(CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 && !request.stays_at_origin ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, options.max_redirects);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // A proxy's answer to CONNECT is not the server's and must never pass for it.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.trust != Trust::System) {
        // Only our roots: neither the system's bundle file nor its folder.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        if (shared_->roots_as_blob) {
            const auto pem = shared_->roots_pem;
            curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
            set(CURLOPT_CAINFO_BLOB, &blob);
        } else {
            set(CURLOPT_SSL_CTX_FUNCTION, &install_roots);
            set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(shared_->roots.get()));
        }
    }
    set(CURLOPT_HTTPHEADER, headers->get());
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&reader));
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&reader));
    if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (sends_body(request)) {
        // A known length: curl sends Content-Length, never a chunked body.
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
        set(CURLOPT_HTTPGET, 1L);
        if (request.method != "GET") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));

    code = curl_easy_perform(h);
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // A failure after a complete head leaves an unreadable body, not a failed
    // request; running out of redirects is a failure all the same.
    auto response = code == CURLE_TOO_MANY_REDIRECTS ? std::nullopt : reader.finish(code == CURLE_OK, redirects);
    if (!response) return fail(curl_easy_strerror(code == CURLE_OK ? CURLE_GOT_NOTHING : code));
    if (request.stays_at_origin && is_redirect(*response))
        return fail("A redirect of a request that carries secrets was refused.");
    return std::move(*response);
}

}  // namespace net
