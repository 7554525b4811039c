/*
 * Finds an embedded asset by bisecting the sorted table and unpacks it into a buffer of its
 * recorded size.
 */
#include "context/asset_map.hpp"

#include "context/context.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace context {

const embedded::Asset* find_asset(std::string_view key) {
    const auto table = embedded::assets();
    const auto it = std::ranges::lower_bound(table, key, {}, &embedded::Asset::key);
    // The bisection stops at the first key not below the wanted one, so a search for "/b" may land
    // on "/c".
    if (it == table.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<std::string> asset(std::string_view key) {
    const auto* entry = find_asset(key);
    if (entry == nullptr) return std::nullopt;
    std::string bytes(entry->size, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written, so a short result
    // shows up in the comparison below.
    std::size_t decoded_size = bytes.size();
    const auto result = BrotliDecoderDecompress(
        entry->compressed.size(), reinterpret_cast<const std::uint8_t*>(entry->compressed.data()),
        &decoded_size, reinterpret_cast<std::uint8_t*>(bytes.data()));
    // Only a broken build gets here; treat the entry as missing.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) return std::nullopt;
    return bytes;
}

}  // namespace context
