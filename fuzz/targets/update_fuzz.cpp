// What the update host sends: the manifest, the minisign signature file and
// the build's public-key setting, their base64, and the semantic versions
// that decide whether an update is newer.

#include "common/fuzz_input.hpp"
#include "net/url.hpp"
#include "updater/feed.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sodium.h>

#include <compare>
#include <vector>

namespace {

// A key minisign made for these runs; its signatures seed the corpus.
constexpr std::string_view public_key_setting =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjg1NDRGMUIzMzZFNDIyQQpSV1FxUW00ekcwOVVLT01JSTRr"
    "NHBjdUQ3LzZPRVl0d3ZWZEFlVDJuNXg4V1BVMXYwbmdxdXN1SQo=";

void manifest(std::string_view body) {
    const auto read = updater::read_manifest(body);
    // A refused manifest ends the run; the checks below are promises about accepted ones, which
    // later code can use without testing the version or address again.
    if (!read) return;
    fuzz::require(updater::parse_version(read->version).has_value(), "a manifest's version parses");
    const auto url = net::parse_url(read->url);
    // Parsing must leave the address unchanged, so an accepted manifest holds the same text that
    // net::parse_url would produce.
    fuzz::require(url.has_value() && url->text == read->url, "a manifest's address is in normal form");
}

void signature(fuzz::Input input) {
    // Read on the first call and kept for the later ones, so the cost of decoding the key is not
    // paid on each input.
    static const auto key = updater::read_public_key(public_key_setting);
    fuzz::require(key.has_value(), "the built-in key reads");
    // The field has to be taken before `input.text` is used: it splits off the message and leaves
    // the rest as the signature file. The input is passed by value, so the caller's copy stays
    // whole.
    const std::string_view message = input.take_field();
    (void)updater::verify(message, input.text, *key);
}

void base64(std::string_view text) {
    const auto decoded = updater::decode_base64(text);
    if (!decoded) return;
    // The length sodium reports includes the terminating NUL: one byte of data needs four
    // characters and the NUL, five in all.
    std::string encoded(sodium_base64_encoded_len(decoded->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(decoded->data()),
                      decoded->size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back();  // the terminating NUL
    // "QQ==" and "QR==" carry the same byte and differ just in unused bits. Encoding gives "QQ==",
    // so a decoder that accepted "QR==" would fail here, as would one that tolerated missing
    // padding.
    fuzz::require(encoded == text, "strict base64 has one spelling per byte string");
}

std::string version_text(const updater::Version& version) {
    std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    // The separators are written only for parts that exist: identifiers "rc" and "1" with build
    // "7" turn 1.2.3 into "1.2.3-rc.1+7".
    if (!version.pre_release.empty()) text += fmt::format("-{}", fmt::join(version.pre_release, "."));
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

// Zero on the left swaps less and greater and leaves equivalent as it is.
std::weak_ordering reversed(std::weak_ordering order) { return 0 <=> order; }

// Up to three versions, NUL-separated: each reads back from its own text,
// and their order is antisymmetric and transitive.
void versions(fuzz::Input input) {
    std::vector<updater::Version> parsed;
    // Rejected fields do not count towards the three; the loop then ends when the text runs out.
    while (!input.text.empty() && parsed.size() < 3) {
        auto version = updater::parse_version(input.take_field());
        if (!version) continue;
        const auto again = updater::parse_version(version_text(*version));
        // The order is a weak one, under which different versions may tie, so the pre-release and
        // build parts are also compared directly.
        fuzz::require(again.has_value() && *again == *version && again->pre_release == version->pre_release &&
                          again->build == version->build,
                      "a version written and read again is the same");
        parsed.push_back(std::move(*version));
    }
    // The loops include a version paired with itself, which must compare as equivalent. Three
    // versions give at most 27 triples, so the cubic cost stays small.
    for (const auto& a : parsed) {
        for (const auto& b : parsed) {
            fuzz::require((a <=> b) == reversed(b <=> a), "version order is antisymmetric");
            for (const auto& c : parsed)
                if (a <= b && b <= c) fuzz::require(a <= c, "version order is transitive");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    switch (input.take_byte() % 5) {
    case 0: manifest(input.text); break;
    case 1: (void)updater::read_public_key(input.text); break;
    case 2: signature(input); break;
    case 3: base64(input.text); break;
    default: versions(input); break;
    }
    return 0;
}
