#pragma once

#include "desktop/backend.hpp"
#include "desktop/gtk/framework_call.hpp"
#include "desktop/gtk/listeners.hpp"
#include "desktop/gtk/web_window.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

namespace desktop::gtk {

// Carries out the framework commands a page sends, for the window whose page
// called: its listeners, events, its window, a relaunch. Main thread only.
class FrameworkCommands {
public:
    FrameworkCommands(Listeners& listeners, Backend& app) : listeners_(listeners), app_(app) {}

    Result<json::Ordered> carry_out(WebWindow& window, const FrameworkCall& call);

private:
    Result<json::Ordered> carry_out(WebWindow& window, const ListenCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const UnlistenCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const EmitCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const SetSizeCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const SetThemeCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const WindowCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const RestartCall& call);
    Result<json::Ordered> carry_out(WebWindow& window, const PlatformCall& call);

    Listeners& listeners_;
    Backend& app_;
};

}  // namespace desktop::gtk
