#pragma once

#include "app/commands.hpp"

// The command bodies' adapters for the desktop shell's services: self-update,
// launch at login and external links.
namespace app {

Result<json::Ordered> launch_at_login_enabled_command(const CommandContext& c);
Result<json::Ordered> set_launch_at_login_command(const CommandContext& c);
Result<json::Ordered> open_external_url_command(const CommandContext& c);
Result<json::Ordered> fetch_update_command(const CommandContext& c);
Result<json::Ordered> download_update_command(const CommandContext& c);
Result<json::Ordered> install_update_command(const CommandContext& c);
Result<json::Ordered> set_update_channel_command(const CommandContext& c);

}  // namespace app
