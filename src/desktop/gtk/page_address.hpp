#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the views find the embedded page: one origin of our own URI scheme.
namespace desktop::gtk {

// "pelso://app": the origin every page of the views comes from.
std::string page_origin();

// The address a window loads for its settings' url: "index.html" gives
// "pelso://app/index.html", "?surface=popover" gives "pelso://app/?surface=popover".
std::string page_uri(std::string_view url);

// The path with its query ("/index.html?surface=popover") that the embedded
// page answers for an address of our origin; none for any other address.
std::optional<std::string> page_request(std::string_view uri);

bool is_page_uri(std::string_view uri);

}  // namespace desktop::gtk
