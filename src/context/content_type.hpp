#pragma once

#include <string_view>

namespace context {

// The MIME type of an asset by its extension; "application/octet-stream"
// for one it does not know.
std::string_view content_type(std::string_view key);

}  // namespace context
