#pragma once

#include "app/command_args.hpp"
#include "app/core.hpp"
#include "desktop/app.hpp"
#include "json/json.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace app {

enum class Runs {
    Main,  // inside the dispatcher, on the main thread
    Task,  // on a task of the runtime; answered when it ends
};

struct CommandContext {
    desktop::App& app;
    const Core& core;
    const CommandArgs& args;
};

// A row of the command table: every body decodes all its arguments, in table
// order, before it does anything.
struct Command {
    std::string_view name;
    Runs runs;
    Result<json::Ordered> (*body)(const CommandContext&);
};

std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// The answer of a body whose operation gives nothing back: null, or its failure.
Result<json::Ordered> nothing_or(const Result<void>& done);

using Responder = std::function<void(Result<json::Ordered>)>;

// Runs one call from the page; called on the main thread. Every call is
// answered exactly once, through `respond`.
void dispatch(desktop::App& app, const std::string& name, json::Value args, Responder respond);

}  // namespace app
