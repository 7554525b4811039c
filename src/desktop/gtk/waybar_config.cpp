/*
 * Finds the configuration file a waybar uses and reads from its text where the tray sits. The file
 * is picked from the command line or a list of default places, and the text is parsed separately,
 * so the caller does the reading in between. Anything that cannot be understood ends in an empty
 * result, not an exception.
 */
#include "desktop/gtk/waybar_config.hpp"

#include "json/json.hpp"

#include <algorithm>
#include <system_error>

namespace desktop::gtk {

namespace {

// The side of the group whose modules include "tray"; none when no group does.
std::optional<BarSide> tray_side(const json::Value& bar) {
    // The order decides when several groups name the tray: left wins over centre, centre over
    // right.
    const std::pair<const char*, BarSide> groups[] = {
        {"modules-left", BarSide::Start}, {"modules-center", BarSide::Middle}, {"modules-right", BarSide::End}};
    for (const auto& [group, side] : groups) {
        const auto found = bar.find(group);
        if (found == bar.end() || !found->is_array()) continue;
        if (std::any_of(found->begin(), found->end(), [](const json::Value& module) {
                return module.is_string() && module.get_ref<const std::string&>() == "tray";
            }))
            return side;
    }
    return std::nullopt;
}

std::optional<Edge> edge_named(const json::Value& bar) {
    const auto found = bar.find("position");
    // A missing position means top, but one of the wrong type or an unknown name gives none, and
    // tray_place_of then gives up.
    if (found == bar.end()) return Edge::Top;
    if (!found->is_string()) return std::nullopt;
    const auto& name = found->get_ref<const std::string&>();
    if (name == "top") return Edge::Top;
    if (name == "bottom") return Edge::Bottom;
    if (name == "left") return Edge::Left;
    if (name == "right") return Edge::Right;
    return std::nullopt;
}

// The bar's "height" (a top or bottom bar) or "width" (a side bar); 0 when it gives none that fits a screen.
std::int32_t thickness_of(const json::Value& bar, Edge edge) {
    const auto found = bar.find(edge == Edge::Top || edge == Edge::Bottom ? "height" : "width");
    // A fraction or a string counts as no thickness: 30 gives 30, while 30.5 and "30" give 0.
    if (found == bar.end() || !found->is_number_integer()) return 0;
    const auto value = found->get<std::int64_t>();
    return value > 0 && value <= 4096 ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace

std::optional<TrayPlace> tray_place_of(std::string_view config) {
    // With exceptions off, broken text yields a discarded value, tested next.
    const json::Value parsed = json::Value::parse(config.begin(), config.end(), nullptr, /*allow_exceptions=*/false,
                                                  /*ignore_comments=*/true);
    if (parsed.is_discarded()) return std::nullopt;
    // Both shapes of configuration become one list; entries that are not objects are dropped.
    std::vector<json::Value> bars;
    if (parsed.is_object()) bars.push_back(parsed);
    if (parsed.is_array())
        for (const auto& bar : parsed)
            if (bar.is_object()) bars.push_back(bar);
    if (bars.empty()) return std::nullopt;
    const auto with_tray =
        std::find_if(bars.begin(), bars.end(), [](const json::Value& bar) { return tray_side(bar).has_value(); });
    // Refers into bars, which must not change from here on.
    const json::Value& bar = with_tray != bars.end() ? *with_tray : bars.front();
    const auto edge = edge_named(bar);
    if (!edge) return std::nullopt;
    // The fallback side applies when no bar names the tray and the first one was taken.
    return TrayPlace{*edge, tray_side(bar).value_or(BarSide::End), thickness_of(bar, *edge)};
}

std::optional<std::filesystem::path> waybar_config_file(const std::vector<std::string>& command_line,
                                                        const std::vector<std::filesystem::path>& defaults) {
    // Starts at 1 to skip the program's name. The first option that names a file wins and is
    // returned without checking that it exists; a -c at the very end has no value and is passed
    // over.
    for (std::size_t at = 1; at < command_line.size(); ++at) {
        const std::string& argument = command_line[at];
        if ((argument == "-c" || argument == "--config") && at + 1 < command_line.size())
            return std::filesystem::path(command_line[at + 1]);
        if (argument.starts_with("--config=")) return std::filesystem::path(argument.substr(9));
    }
    for (const auto& candidate : defaults) {
        // The error_code form does not throw, so a place that cannot be examined is skipped like a
        // missing one.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

// The order is the priority: the user's folder before the system's, and "config" before
// "config.jsonc" in each.
std::vector<std::filesystem::path> waybar_default_configs(const std::filesystem::path& config_home) {
    std::vector<std::filesystem::path> places;
    for (const auto& folder : {config_home / "waybar", std::filesystem::path("/etc/xdg/waybar")})
        for (const char* name : {"config", "config.jsonc"}) places.push_back(folder / name);
    return places;
}

}  // namespace desktop::gtk
