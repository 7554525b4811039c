/*
 * Checks how a Cursor usage summary becomes quota windows, a reset time and a plan. Each test
 * builds JSON text, parses it and passes it to parse_usage_summary, which returns a reading or a
 * single error when no window results. The expected windows come from helpers that build on one
 * another: share() sets the common fields, and the paid kinds add to it. Requests and the
 * account's e-mail play no part here.
 */
#include "oauth/cursor/usage_summary.hpp"

#include <gtest/gtest.h>

namespace {

using model::QuotaAmount;
using model::QuotaWindow;

// The summaries below write this same moment as "2025-07-01T00:00:00.000Z", so each window
// comparison also checks that the time is rewritten into this form.
constexpr const char* cycle_end = "2025-07-01T00:00:00+00:00";

// Plan windows are plain shares: they are not marked as paid and have no amount, even when the
// share was computed from used and limit.
QuotaWindow share(std::string key, std::string label, double used) {
    QuotaWindow w;
    w.key = std::move(key);
    w.label = std::move(label);
    w.used_percent = used;
    w.resets_at = cycle_end;
    return w;
}

// The amounts are in dollars, while the JSON counts cents: a limit of 2000 with 500 used is
// expected as 5 of 20, at 25 percent.
QuotaWindow dollars(std::string key, std::string label, double used_percent, double used, double total) {
    QuotaWindow w = share(std::move(key), std::move(label), used_percent);
    w.paid = true;
    w.amount = QuotaAmount{used, total, "USD", std::nullopt};
    return w;
}

// On-demand use without a limit is still paid and keeps the cycle's reset time, but it has no
// amount, as there is no total to measure against.
QuotaWindow unlimited_on_demand() {
    QuotaWindow w = share("on_demand", "On-demand", 0);
    w.unlimited = true;
    w.paid = true;
    return w;
}

// A summary with the reset time above and the given usage members.
std::string summary(const std::string& individual, const std::string& rest = "") {
    // The first argument goes inside individualUsage, the second behind it at the top level. The
    // second therefore needs a leading comma, as the teamUsage rows show.
    return R"({"billingCycleEnd":"2025-07-01T00:00:00.000Z","individualUsage":{)" + individual + "}" + rest + "}";
}

}  // namespace

// Within the plan, the model shares come first, then the total, then used of limit, and the first
// of these that is usable suppresses the rest. The other windows are read independently of the
// plan.
TEST(CursorParseUsageSummary, MakesTheWindowsOfEachRule) {
    struct Case { const char* name; std::string answer; std::vector<QuotaWindow> want; };
    // With both model shares present the total of 99 is ignored; with none, 250 of 500 gives 50. A
    // missing or unreadable "used" counts as 0, so a limit of 100 becomes 0 of 1 dollar. Using
    // 3000 of 2000 stops the share at 100 but keeps the amount at 30 of 20. For a window with a
    // limit, a missing "enabled" means on; on-demand without a limit needs an explicit true. The
    // order is fixed by the parser, not by the JSON.
    const std::vector<Case> cases{
        {"model shares win over the total",
         summary(R"("plan":{"autoPercentUsed":40,"apiPercentUsed":10,"totalPercentUsed":99})"),
         {share("cursor_models", "Cursor Models", 40), share("other_models", "Other Models", 10)}},
        {"only the other-models share", summary(R"("plan":{"apiPercentUsed":"12.5","totalPercentUsed":99})"),
         {share("other_models", "Other Models", 12.5)}},
        {"the total without model shares", summary(R"("plan":{"totalPercentUsed":70,"used":1,"limit":2})"),
         {share("plan", "Plan", 70)}},
        {"used of limit without any share", summary(R"("plan":{"used":250,"limit":500})"), {share("plan", "Plan", 50)}},
        {"shares clamp", summary(R"("plan":{"autoPercentUsed":130,"apiPercentUsed":-4})"),
         {share("cursor_models", "Cursor Models", 100), share("other_models", "Other Models", 0)}},
        {"a share text that is no finite number counts as missing",
         summary(R"("plan":{"autoPercentUsed":"nan","totalPercentUsed":30})"), {share("plan", "Plan", 30)}},
        {"an enabled plan explicitly", summary(R"("plan":{"enabled":true,"used":1,"limit":4})"),
         {share("plan", "Plan", 25)}},
        {"a disabled plan gives nothing, the rest is still read",
         summary(R"("plan":{"enabled":false,"autoPercentUsed":40},"onDemand":{"enabled":true,"limit":null},)"
                 R"("overall":{"limit":1000,"used":250})",
                 R"(,"teamUsage":{"pooled":{"enabled":true,"limit":"10000","used":"2500"}})"),
         {unlimited_on_demand(), dollars("overall", "Personal cap", 25, 2.5, 10),
          dollars("pooled", "Team pool", 25, 25, 100)}},
        {"on-demand with a limit counts dollars",
         summary(R"("onDemand":{"enabled":true,"limit":2000,"used":500})"),
         {dollars("on_demand", "On-demand", 25, 5, 20)}},
        {"on-demand with a limit but disabled gives nothing",
         summary(R"("onDemand":{"enabled":false,"limit":2000,"used":500},"overall":{"limit":100})"),
         {dollars("overall", "Personal cap", 0, 0, 1)}},
        {"on-demand without a limit needs enabled true",
         summary(R"("onDemand":{"limit":0},"overall":{"limit":100,"used":"x"})"),
         {dollars("overall", "Personal cap", 0, 0, 1)}},
        {"a cents window over its limit clamps only the share",
         summary(R"("overall":{"limit":2000,"used":3000})"), {dollars("overall", "Personal cap", 100, 30, 20)}},
        {"all windows in their order",
         summary(R"("overall":{"limit":100,"used":10},"onDemand":{"limit":100,"used":20},"plan":{"used":3,"limit":4})",
                 R"(,"teamUsage":{"pooled":{"limit":100,"used":40}})"),
         {share("plan", "Plan", 75), dollars("on_demand", "On-demand", 20, 0.2, 1),
          dollars("overall", "Personal cap", 10, 0.1, 1), dollars("pooled", "Team pool", 40, 0.4, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = oauth::cursor::parse_usage_summary(json::Value::parse(c.answer));
        // The check is fatal because the lines after it dereference the reading; a failing row
        // therefore also ends the rows behind it.
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->source, "Cursor dashboard API");
        EXPECT_EQ(reading->windows, c.want);
        EXPECT_EQ(reading->reset_credits, std::nullopt);
    }
}

// Each answer misses a window for a different reason, among them a limit of 0, a switched-off
// plan, "used" without a limit and "enabled" given as the text "true". An array as root gives the
// same message as an empty object.
TEST(CursorParseUsageSummary, FailsWhenNoRuleMakesAWindow) {
    // The list elements must all have one type for the loop to deduce it, so the plain literals
    // are turned into std::string to match what summary() returns.
    for (const std::string& answer : {
             summary(R"("plan":{"used":250,"limit":0})"),
             summary(R"("plan":{"enabled":false,"totalPercentUsed":50})"),
             summary(R"("plan":{"used":1})"),
             summary(R"("overall":{"enabled":false,"limit":1000,"used":1})"),
             summary(R"("overall":{"limit":"none"},"onDemand":{"enabled":"true"})"),
             std::string(R"({"membershipType":"pro"})"),
             std::string("{}"),
             std::string("[]"),
         }) {
        EXPECT_EQ(oauth::cursor::parse_usage_summary(json::Value::parse(answer)),
                  Result<model::QuotaReading>(fail("Cursor returned no active quota windows.")))
            << answer;
    }
}

// Milliseconds and seconds are both recognised: 1751328000000 and "1751328000" give the same time.
// An offset is converted, so 02:30:00.25 at +02:00 becomes 00:30:00.250 in UTC, and a fraction is
// written only when it isn't zero. Text that is no date is kept as it stands, while true and null
// leave the reset time absent.
TEST(CursorParseUsageSummary, WritesTheCycleEndInUtc) {
    struct Case { const char* value; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {R"("2025-07-01T00:00:00.000Z")", "2025-07-01T00:00:00+00:00"},
             {"1751328000000", "2025-07-01T00:00:00+00:00"},
             {R"("1751328000")", "2025-07-01T00:00:00+00:00"},
             {R"("2025-07-01T02:30:00.25+02:00")", "2025-07-01T00:30:00.250+00:00"},
             {R"("end of month")", "end of month"},
             {"true", std::nullopt},
             {"null", std::nullopt},
         }) {
        const std::string answer =
            std::string(R"({"billingCycleEnd":)") + c.value + R"(,"individualUsage":{"plan":{"totalPercentUsed":5}}})";
        auto reading = oauth::cursor::parse_usage_summary(json::Value::parse(answer));
        ASSERT_TRUE(reading) << answer << ": " << reading.error();
        // The total share makes exactly the plan window, and at() throws instead of reading past
        // the end should it be missing.
        EXPECT_EQ(reading->windows.at(0).resets_at, c.want) << c.value;
    }
}

// Underscores, hyphens and blanks all separate words here, so "free_trial-plan x" becomes "Free
// Trial Plan X". The summary knows no user id or e-mail, so the plan is the only identity field it
// can fill.
TEST(CursorParseUsageSummary, TakesThePlanFromTheMembershipType) {
    struct Case { const char* member; std::optional<model::RemoteIdentity> want; };
    // An empty, non-text or missing membershipType gives no identity at all, rather than one with
    // three absent fields.
    for (const auto& c : std::vector<Case>{
             {R"("membershipType":"pro")", model::RemoteIdentity{std::nullopt, std::nullopt, "Pro"}},
             {R"("membershipType":"free_trial-plan x")", model::RemoteIdentity{std::nullopt, std::nullopt, "Free Trial Plan X"}},
             {R"("membershipType":"")", std::nullopt},
             {R"("membershipType":3)", std::nullopt},
             {R"("other":"pro")", std::nullopt},
         }) {
        const std::string answer =
            std::string("{") + c.member + R"(,"individualUsage":{"plan":{"totalPercentUsed":5}}})";
        auto reading = oauth::cursor::parse_usage_summary(json::Value::parse(answer));
        ASSERT_TRUE(reading) << answer << ": " << reading.error();
        EXPECT_EQ(reading->identity, c.want) << c.member;
    }
}
