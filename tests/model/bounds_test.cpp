/*
 * Checks that model::within_bounds brings a fresh quota reading and a stored connection inside the
 * model's size limits. Depending on the field, an oversized value is cut, dropped, or takes its
 * whole entry with it. The first test runs a table of edits on a small reading, and the second
 * overfills nearly every field of one connection at once. The strings at the top sit exactly at
 * the text limit or one character over it, so an off-by-one error shows.
 */
#include "model/bounds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using model::QuotaReading;
using model::QuotaWindow;
using model::ResetCredit;

namespace {

const std::string longest(model::max_text_characters, 'a');
// Built from longest, so it must be defined after it: globals in one source file are initialized
// in order of definition.
const std::string too_long = longest + "b";
// 256 two-byte characters and one more: cut at a character, never inside one.
const std::string wide_longest = [] {
    std::string text;
    // Each step adds one character of two bytes in UTF-8. At 256 characters the text is 512 bytes
    // long and must still pass whole, so the limit counts characters and not bytes.
    for (std::size_t i = 0; i < model::max_text_characters; ++i) text += "\xC3\xA9";
    return text;
}();

// The defaults are well within the limits, so a case goes over only in the field it passes.
QuotaWindow window(std::string key, std::string label = "Weekly", std::optional<std::string> resets = std::nullopt) {
    return QuotaWindow{std::move(key), std::move(label), 10, std::move(resets)};
}

// The keys w0, w1 and so on are distinct, so a comparison shows which windows were kept and not
// just how many.
std::vector<QuotaWindow> numbered(std::size_t count) {
    std::vector<QuotaWindow> windows;
    for (std::size_t i = 0; i < count; ++i) windows.push_back(window("w" + std::to_string(i)));
    return windows;
}

std::vector<ResetCredit> credits(std::size_t count) {
    std::vector<ResetCredit> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back({"r" + std::to_string(i)});
    return list;
}

}  // namespace

TEST(Bounds, AReadingKeepsWhatFitsAndDropsOrCutsTheRest) {
    struct Case {
        const char* name;
        std::function<void(QuotaReading&)> given;
        std::function<void(QuotaReading&)> want;  // applied to the reading as given
    };
    const auto same = [](QuotaReading&) {};
    // Labels and sources are cut, optional fields are emptied, and a key or credit id that is too
    // long removes its whole entry. Counts differ as well: 65 windows become the first 64, but 65
    // credits become no list at all.
    for (const auto& c : std::vector<Case>{
             {"texts at their limit stay whole",
              [](QuotaReading& r) {
                  r.windows = {window(longest, wide_longest, longest)};
                  r.identity = model::RemoteIdentity{longest, longest, longest};
              },
              same},
             {"a window whose key is too long is left out",
              [](QuotaReading& r) { r.windows = {window(too_long), window("kept")}; },
              [](QuotaReading& r) { r.windows.erase(r.windows.begin()); }},
             {"a label too long is cut at a character",
              [](QuotaReading& r) { r.windows = {window("w", wide_longest + "\xC3\xA9")}; },
              [](QuotaReading& r) { r.windows[0].label = wide_longest; }},
             {"a reset time too long is dropped",
              [](QuotaReading& r) { r.windows = {window("w", "Weekly", "2025-01-01T00:00:00Z" + too_long)}; },
              [](QuotaReading& r) { r.windows[0].resets_at.reset(); }},
             {"a unit too long is dropped",
              [](QuotaReading& r) {
                  // The window has to exist before the next line can reach windows[0].
                  r.windows = {window("w")};
                  r.windows[0].amount = model::QuotaAmount{1, 10, too_long};
              },
              [](QuotaReading& r) { r.windows[0].amount->unit.reset(); }},
             {"the first 64 windows are kept", [](QuotaReading& r) { r.windows = numbered(65); },
              [](QuotaReading& r) { r.windows.pop_back(); }},
             {"identity parts too long are dropped",
              [](QuotaReading& r) { r.identity = model::RemoteIdentity{too_long, "Ann", too_long}; },
              [](QuotaReading& r) { r.identity = model::RemoteIdentity{std::nullopt, "Ann", std::nullopt}; }},
             {"a credit whose id is too long is left out, other credit texts too long dropped",
              [](QuotaReading& r) {
                  // The first credit goes because of its id. The second has a short id and stays,
                  // losing only its two long texts.
                  r.reset_credits = {{too_long}, {"r1", too_long, too_long, "2025-01-01T00:00:00Z"}};
              },
              [](QuotaReading& r) {
                  r.reset_credits = {{"r1", std::nullopt, std::nullopt, "2025-01-01T00:00:00Z"}};
              }},
             {"64 credits are a list", [](QuotaReading& r) { r.reset_credits = credits(64); }, same},
             {"more than 64 credits count as no list", [](QuotaReading& r) { r.reset_credits = credits(65); },
              [](QuotaReading& r) { r.reset_credits.reset(); }},
             {"a source too long is cut", [](QuotaReading& r) { r.source = too_long; },
              [](QuotaReading& r) { r.source = longest; }},
         }) {
        QuotaReading given{"Claude subscription API", {window("w")}};
        c.given(given);
        // Copied after the edit, so want has to describe only what within_bounds changes.
        QuotaReading want = given;
        c.want(want);
        EXPECT_EQ(model::within_bounds(given), want) << c.name;
    }
}

TEST(Bounds, AStoredConnectionIsCutToItsLimits) {
    model::ProviderConnection stored;
    stored.id = "c-" + too_long;
    stored.label = too_long;
    stored.source_locator = too_long;
    stored.source = too_long;
    stored.custom_label = too_long;
    // Errors have a limit of their own, max_error_characters, and this length must stay above it
    // for the cut to show.
    stored.last_error = std::string(20'000, 'e');
    stored.auto_ping.last_error = std::string(20'000, 'e');
    // Times are dropped and not cut, as in a reading, so std::nullopt is expected below.
    stored.last_updated_at = too_long;
    stored.auto_ping.observed_reset_at = too_long;
    stored.identity = model::RemoteIdentity{too_long, "Ann", std::nullopt};
    stored.windows = numbered(200);
    stored.reset_credits = credits(200);
    stored.hidden_windows = std::vector<std::string>(200, "w");
    // This entry must not use up a place. Without it 199 entries remain, of which the first 64 are
    // kept; capping the list before dropping it would leave 63. The equal entries are not merged.
    stored.hidden_windows[0] = too_long;

    const auto bounded = model::within_bounds(stored);
    EXPECT_EQ(bounded.id, stored.id) << "the id is how the row is found";
    EXPECT_EQ(bounded.label, longest);
    EXPECT_EQ(bounded.source_locator, longest);
    EXPECT_EQ(bounded.source, longest);
    EXPECT_EQ(bounded.custom_label, longest);
    EXPECT_EQ(bounded.last_error, std::string(model::max_error_characters, 'e'));
    EXPECT_EQ(bounded.auto_ping.last_error, std::string(model::max_error_characters, 'e'));
    EXPECT_EQ(bounded.last_updated_at, std::nullopt);
    EXPECT_EQ(bounded.auto_ping.observed_reset_at, std::nullopt);
    EXPECT_EQ(bounded.identity, (model::RemoteIdentity{std::nullopt, "Ann", std::nullopt}));
    EXPECT_EQ(bounded.windows, numbered(model::max_windows));
    // With 200 credits the list is over its limit and ends up empty, not shortened to the first 64
    // as the windows are.
    EXPECT_TRUE(bounded.reset_credits.empty());
    EXPECT_EQ(bounded.hidden_windows, std::vector<std::string>(model::max_windows, "w"));
}
