#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace context_test {

// "'sha256-<standard base64>'" of the bytes, computed here and not by the
// build's packer, so the two can check each other.
std::string script_hash(std::string_view bytes);

// The bodies of a page's script elements that have a body and no src, in
// document order.
std::vector<std::string> inline_scripts(std::string_view html);

// Every packed key, in the packer's order.
std::vector<std::string> asset_keys();

}  // namespace context_test
