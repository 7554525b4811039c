#pragma once

namespace net {

// The User-Agent of every request that speaks as this program; requests that
// stand in for a provider's own client send that client's instead.
inline constexpr const char* own_user_agent = "pelso-quota/0.2";

}  // namespace net
