#pragma once

// What the tests know the app's windows and pages by.
namespace gtk_test {

inline constexpr const char* main_title = "Pelso AI Quota Tracker";
inline constexpr const char* popover_title = "Pelso AI Quota Tracker \u2014 Quotas";
inline constexpr const char* main_page = "pelso://app/index.html";
inline constexpr const char* popover_page = "pelso://app/?surface=popover";
// "1" once the page's React tree has hydrated and its handlers are attached.
inline constexpr const char* ready_marker = "document.documentElement.dataset.pelsoReady";

}  // namespace gtk_test
