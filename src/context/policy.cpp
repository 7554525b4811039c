#include "context/policy.hpp"

#include "context/context.hpp"
#include "context/embedded_page.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

namespace context {
namespace {

struct Directive {
    std::string_view name;
    std::span<const std::string_view> sources;
};

constexpr std::string_view self = "'self'";
constexpr std::string_view asset_scheme = "pelso:";  // context::scheme and a colon
static_assert(asset_scheme.substr(0, asset_scheme.size() - 1) == scheme);

// "asset:" is kept as configured; no scheme of that name is registered, so it matches nothing.
constexpr std::array<std::string_view, 3> default_src{self, asset_scheme, "asset:"};
// The page reaches the native side through a script message handler, which is
// no fetch and needs no origin of its own here.
constexpr std::array<std::string_view, 2> connect_src{self, "ipc:"};
constexpr std::array<std::string_view, 1> script_src{self};
constexpr std::array<std::string_view, 2> style_src{self, "'unsafe-inline'"};
constexpr std::array<std::string_view, 3> img_src{self, "asset:", "data:"};
constexpr std::array<std::string_view, 2> font_src{self, "data:"};
constexpr std::array<std::string_view, 1> none{"'none'"};
constexpr std::array<std::string_view, 1> only_self{self};

constexpr std::array<Directive, 10> directives{{
    {"default-src", default_src},
    {"connect-src", connect_src},
    {"script-src", script_src},
    {"style-src", style_src},
    {"img-src", img_src},
    {"font-src", font_src},
    {"object-src", none},
    {"base-uri", only_self},
    {"form-action", only_self},
    {"frame-ancestors", none},
}};

void append_sources(std::string& text, std::span<const std::string_view> sources) {
    for (const auto source : sources) {
        text += ' ';
        text += source;
    }
}

}  // namespace

std::vector<std::string_view> script_hashes(std::string_view key) {
    const auto global = embedded::script_hashes();
    std::vector<std::string_view> hashes(global.begin(), global.end());
    const auto pages = embedded::inline_script_hashes();
    const auto page = std::ranges::lower_bound(pages, key, {}, &embedded::PageScripts::key);
    if (page != pages.end() && page->key == key) hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
}

std::string page_policy(std::string_view key) {
    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        if (directive.name != "script-src") {
            append_sources(text, directive.sources);
            continue;
        }
        // 'self' exactly once and first, then the rest as configured, then the hashes.
        std::vector<std::string_view> sources{self};
        std::ranges::copy_if(directive.sources, std::back_inserter(sources),
                             [](std::string_view source) { return source != self; });
        append_sources(text, sources);
        append_sources(text, script_hashes(key));
    }
    return text;
}

}  // namespace context
