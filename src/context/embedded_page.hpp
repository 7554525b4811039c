#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The page build as the packer generates it (tools/pack_assets.mjs): the
// tables are sorted by key in byte order, so look-ups can bisect them.
namespace context::embedded {

struct Asset {
    std::string_view key;         // "/index.html"
    std::string_view compressed;  // brotli; keys with identical contents share it
    std::size_t size;             // of the decompressed bytes
};
std::span<const Asset> assets();

// One hash ("'sha256-...'") for every script file of the build.
std::span<const std::string_view> script_hashes();

// The hashes of a page's inline scripts, in document order; pages without
// inline scripts are not listed.
struct PageScripts {
    std::string_view key;
    std::span<const std::string_view> hashes;
};
std::span<const PageScripts> inline_script_hashes();

}  // namespace context::embedded
