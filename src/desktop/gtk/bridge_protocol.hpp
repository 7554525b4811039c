#pragma once

#include "json/json.hpp"
#include "support/result.hpp"

#include <string>
#include <string_view>

// What the page and the native side say to each other. The page posts one
// JSON text per call, {"cmd": name, "args": {...}, "window": label}, to the
// script message handler `handler_name` and gets a promise back: the native
// side resolves it with the result as JSON text or rejects it with the
// failure text. Events go the other way as script evaluated in the view.
namespace desktop::gtk::bridge {

// window.webkit.messageHandlers.<handler_name>
inline constexpr std::string_view handler_name = "pelso";

struct Call {
    std::string command;
    json::Value args;  // always an object
};

// Reads one posted message. The window named in it is not trusted: the
// native side knows which view posted.
Result<Call> read_call(std::string_view message);

// Framework commands ("plugin:window|set_size") are checked against the
// windows' permissions; every other name is one of the app's commands.
bool is_framework_command(std::string_view command);

// The page-side interface for the window with this label, to run at document
// start in every frame of our origin.
std::string user_script(std::string_view window_label);

// Script that hands an event with its payload (JSON text) to the page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace desktop::gtk::bridge
