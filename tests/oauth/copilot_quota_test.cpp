/*
 * Feeds hand-written quota answers to the Copilot parser and compares the windows, identity and
 * error texts it returns with literal expectations. JSON text goes through json::Value::parse into
 * parse_payload, whose Result holds either a complete reading or one message. The helpers build
 * the expected windows and wrap snapshot fragments in a full answer, so a table row shows just
 * what differs. The last two tests call plan_label and title_case directly with code texts. No
 * state is shared between tests, and no network is used.
 */
#include "oauth/copilot/plan.hpp"
#include "oauth/copilot/quota.hpp"

#include <gtest/gtest.h>

namespace {

using model::QuotaAmount;
using model::QuotaWindow;

// Both the answers and the expected windows take this text. For a reset date given as text, the
// parser must therefore hand it on unchanged; reformatting it would break nearly every row of the
// first table.
constexpr const char* reset = "2025-07-01T00:00:00Z";

// The reset time defaults to the one that answer() writes, so a row names it only when it differs.
// Passing std::nullopt explicitly means a window without a reset time.
QuotaWindow window(std::string key, std::string label, double used, std::optional<QuotaAmount> amount,
                   std::optional<std::string> resets = reset) {
    QuotaWindow w;
    w.key = std::move(key);
    w.label = std::move(label);
    w.used_percent = used;
    w.resets_at = std::move(resets);
    w.amount = std::move(amount);
    return w;
}

// An absent overage and an overage of 0 are different expectations: the first means nothing is
// reported, the second a permitted overage not yet used.
QuotaAmount amount(double used, double total, std::string unit, std::optional<double> overage = std::nullopt) {
    return QuotaAmount{used, total, std::move(unit), overage};
}

// An unlimited window is expected with a share of 0 and with neither reset time nor amount, even
// when the answer carries a reset date.
QuotaWindow unlimited(std::string key, std::string label) {
    QuotaWindow w = window(std::move(key), std::move(label), 0, std::nullopt, std::nullopt);
    w.unlimited = true;
    return w;
}

// An answer with the given snapshots and the reset date above.
std::string answer(const std::string& snapshots, const std::string& extra = "") {
    // The snapshots are spliced in as bare members, without outer braces. A non-empty extra must
    // bring its own leading comma, because it follows the closing brace of quota_snapshots
    // directly.
    return R"({"quota_reset_date_utc":")" + std::string(reset) + R"(","quota_snapshots":{)" + snapshots + "}" +
           extra + "}";
}

}  // namespace

// Each row pairs one answer with the full list of windows it must give, in order. An empty list
// stands for the error about no usable quota, not for a successful reading without windows.
TEST(CopilotParsePayload, MakesTheWindowOfEachUsableSnapshot) {
    struct Case { const char* name; std::string answer; std::vector<QuotaWindow> want; };
    // The share is the used part: 300 entitled with 120 remaining is 180 used, or 60 percent. With
    // 39.5 percent remaining the share is 60.5 and the amount 300 * 0.605 = 181.5, rounded to 182.
    // Credits used of 7.5 round to 8 but leave the share at 60. At -20 percent remaining the share
    // stops at 100 while the amount becomes 120; at 130 both stop at 0. A null or non-numeric
    // remaining blocks quota_remaining, so only a usable percent can still save that window.
    const std::vector<Case> cases{
        {"share from remaining of entitlement",
         answer(R"("premium_interactions":{"entitlement":300,"remaining":120})"),
         {window("premium_interactions", "Premium", 60, amount(180, 300, "requests"))}},
        {"share from percent remaining; the used amount rounded half away from zero",
         answer(R"("premium_interactions":{"entitlement":300,"percent_remaining":39.5})"),
         {window("premium_interactions", "Premium", 60.5, amount(182, 300, "requests"))}},
        {"token-based billing counts AI credits",
         answer(R"("premium_interactions":{"entitlement":300,"remaining":120})", R"(,"token_based_billing":true)"),
         {window("premium_interactions", "AI Credits", 60, amount(180, 300, "credits"))}},
        {"token-based billing only as the JSON value true",
         answer(R"("premium_interactions":{"entitlement":300,"remaining":120})", R"(,"token_based_billing":"true")"),
         {window("premium_interactions", "Premium", 60, amount(180, 300, "requests"))}},
        {"unlimited chat has no reset time and no amount",
         answer(R"("chat":{"unlimited":true,"entitlement":0,"percent_remaining":10})"), {unlimited("chat", "Chat")}},
        {"an entitlement of 0 on a limited snapshot makes nothing",
         answer(R"("chat":{"unlimited":false,"entitlement":0,"remaining":0,"percent_remaining":100},)"
                R"("completions":{"entitlement":-5,"percent_remaining":50})"),
         {}},
        {"premium, chat, completions in this order",
         answer(R"("completions":{"unlimited":true},"chat":{"unlimited":true},)"
                R"("premium_interactions":{"unlimited":true})"),
         {unlimited("premium_interactions", "Premium"), unlimited("chat", "Chat"),
          unlimited("completions", "Completions")}},
        {"units of chat and completions",
         answer(R"("chat":{"entitlement":"50","remaining":"25"},"completions":{"entitlement":10,"remaining":10})"),
         {window("chat", "Chat", 50, amount(25, 50, "messages")),
          window("completions", "Completions", 0, amount(0, 10, "completions"))}},
        {"credits used wins over entitlement minus remaining",
         answer(R"("premium_interactions":{"entitlement":300,"remaining":120,"credits_used":"7.5"})"),
         {window("premium_interactions", "Premium", 60, amount(8, 300, "requests"))}},
        {"quota_remaining stands in for a missing remaining",
         answer(R"("premium_interactions":{"entitlement":200,"quota_remaining":150})"),
         {window("premium_interactions", "Premium", 25, amount(50, 200, "requests"))}},
        {"a remaining that is present but no number does not fall back",
         answer(R"("premium_interactions":{"entitlement":200,"remaining":null,"quota_remaining":150},)"
                R"("chat":{"entitlement":200,"remaining":"lots","quota_remaining":150,"percent_remaining":20})"),
         {window("chat", "Chat", 80, amount(160, 200, "messages"))}},
        {"more remaining than entitled: share and amount clamp at 0",
         answer(R"("premium_interactions":{"entitlement":100,"remaining":150})"),
         {window("premium_interactions", "Premium", 0, amount(0, 100, "requests"))}},
        {"percent remaining beyond 0..100 clamps the share, not the derived amount",
         answer(R"("premium_interactions":{"entitlement":100,"percent_remaining":-20},)"
                R"("chat":{"entitlement":100,"percent_remaining":130})"),
         {window("premium_interactions", "Premium", 100, amount(120, 100, "requests")),
          window("chat", "Chat", 0, amount(0, 100, "messages"))}},
        {"without entitlement a percent gives a window without amount",
         answer(R"("premium_interactions":{"percent_remaining":75},"chat":{"remaining":5})"),
         {window("premium_interactions", "Premium", 25, std::nullopt)}},
        {"overage: a count of 0 only when overage is permitted",
         answer(R"("premium_interactions":{"entitlement":10,"remaining":0,"overage_count":0,"overage_permitted":true},)"
                R"("chat":{"entitlement":10,"remaining":0,"overage_count":0,"overage_permitted":false},)"
                R"("completions":{"entitlement":10,"remaining":0,"overage_count":"3"})"),
         {window("premium_interactions", "Premium", 100, amount(10, 10, "requests", 0)),
          window("chat", "Chat", 100, amount(10, 10, "messages")),
          window("completions", "Completions", 100, amount(10, 10, "completions", 3))}},
        {"snapshots that are empty or no object are skipped",
         answer(R"("premium_interactions":{},"chat":[1],"completions":{"entitlement":10,"remaining":5})"),
         {window("completions", "Completions", 50, amount(5, 10, "completions"))}},
        {"texts that are no finite number count as missing",
         answer(R"("premium_interactions":{"entitlement":"nan","percent_remaining":50},)"
                R"("chat":{"entitlement":10,"percent_remaining":"inf","remaining":5})"),
         {window("premium_interactions", "Premium", 50, std::nullopt),
          window("chat", "Chat", 50, amount(5, 10, "messages"))}},
    };
    for (const auto& c : cases) {
        // The trace adds the row's name to any failure in this pass, since the assertions below
        // don't mention it.
        SCOPED_TRACE(c.name);
        auto reading = oauth::copilot::parse_payload(json::Value::parse(c.answer), "octo");
        // No usable snapshot has to end in this exact error. The continue is needed because such a
        // result has no reading to dereference below.
        if (c.want.empty()) {
            EXPECT_EQ(reading, Result<model::QuotaReading>(fail("GitHub Copilot returned no usable subscription quota.")));
            continue;
        }
        // This must be a fatal check: the next line dereferences the result. A failure leaves the
        // whole test, so later rows are not run.
        ASSERT_TRUE(reading) << reading.error();
        // Whole windows are compared, so a wrong key, label, unit, overage or order fails here
        // just as a wrong share does.
        EXPECT_EQ(reading->windows, c.want);
    }
}

// The presence of quota_reset_date_utc decides, not its usability: when it is null the window has
// no reset time, although quota_reset_date holds a valid date. Text is passed on as written, while
// the number 1751328000 is read as Unix seconds and written as 2025-07-01T00:00:00+00:00.
TEST(CopilotParsePayload, TakesTheUtcResetDateWheneverItIsPresent) {
    struct Case { const char* dates; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {R"("quota_reset_date_utc":"2025-07-01T00:00:00.000Z","quota_reset_date":"2025-08-01")",
              "2025-07-01T00:00:00.000Z"},
             {R"("quota_reset_date":"2025-08-01")", "2025-08-01"},
             {R"("quota_reset_date":1751328000)", "2025-07-01T00:00:00+00:00"},
             {R"("quota_reset_date_utc":null,"quota_reset_date":"2025-08-01")", std::nullopt},
             {"", std::nullopt},
         }) {
        // The comma is added only after a non-empty date member; for the empty row it would stand
        // right behind the opening brace and make the JSON invalid.
        const std::string text =
            std::string("{") + c.dates + (*c.dates ? "," : "") +
            R"("quota_snapshots":{"premium_interactions":{"percent_remaining":50},"chat":{"unlimited":true}}})";
        auto reading = oauth::copilot::parse_payload(json::Value::parse(text), "octo");
        ASSERT_TRUE(reading) << text << ": " << reading.error();
        // The size is checked fatally before indexing. Premium comes first and chat second, so
        // index 0 is the limited window and index 1 the unlimited one.
        ASSERT_EQ(reading->windows.size(), 2u);
        EXPECT_EQ(reading->windows[0].resets_at, c.want) << text;
        EXPECT_EQ(reading->windows[1].resets_at, std::nullopt) << text;  // unlimited windows never reset
    }
}

// The plan code is matched without regard to case, and an unknown code is title-cased. An empty
// code gives an empty plan text, while a number or a missing member gives no plan at all.
TEST(CopilotParsePayload, NamesTheAccountAndThePlan) {
    struct Case { const char* plan_member; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {R"("copilot_plan":"individual")", "Pro"},
             {R"("copilot_plan":"Copilot_Pro")", "Pro"},
             {R"("copilot_plan":"COPILOT_PRO_PLUS")", "Pro+"},
             {R"("copilot_plan":"enterprise_trial")", "Enterprise Trial"},
             {R"("copilot_plan":"")", ""},
             {R"("copilot_plan":5)", std::nullopt},
             {R"("copilot_other":"pro")", std::nullopt},
         }) {
        // One unlimited chat snapshot is the least that makes the parse succeed, so the rows can
        // vary the plan member alone.
        const std::string text = std::string("{") + c.plan_member + R"(,"quota_snapshots":{"chat":{"unlimited":true}}})";
        auto reading = oauth::copilot::parse_payload(json::Value::parse(text), "octo");
        ASSERT_TRUE(reading) << text << ": " << reading.error();
        EXPECT_EQ(reading->source, "GitHub CLI + Copilot quota");
        EXPECT_EQ(reading->reset_credits, std::nullopt);
        // The login passed as the second argument fills the first two identity fields; only the
        // third, the plan, depends on the answer.
        EXPECT_EQ(reading->identity, (model::RemoteIdentity{"octo", "octo", c.want})) << text;
    }
}

// Three stages fail with three messages: the root is no object, quota_snapshots is missing, empty
// or an array, or none of the snapshots makes a window. The last covers an unknown snapshot name
// even when it is unlimited, and an entitlement of 10 with neither a remaining count nor a
// percent, from which no share can be computed.
TEST(CopilotParsePayload, NamesAnswersWithoutSnapshots) {
    struct Case { const char* answer; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"[]", "GitHub Copilot returned an invalid quota object."},
             {"null", "GitHub Copilot returned an invalid quota object."},
             {R"("text")", "GitHub Copilot returned an invalid quota object."},
             {"{}", "GitHub Copilot returned no quota snapshots."},
             {R"({"quota_snapshots":{}})", "GitHub Copilot returned no quota snapshots."},
             {R"({"quota_snapshots":[{"chat":{}}]})", "GitHub Copilot returned no quota snapshots."},
             {R"({"quota_snapshots":{"other":{"unlimited":true}}})",
              "GitHub Copilot returned no usable subscription quota."},
             {R"({"quota_snapshots":{"chat":{"entitlement":10}}})",
              "GitHub Copilot returned no usable subscription quota."},
         }) {
        // Comparing against a failed Result checks both that parsing failed and which message it
        // gave.
        EXPECT_EQ(oauth::copilot::parse_payload(json::Value::parse(c.answer), "github"),
                  Result<model::QuotaReading>(fail(c.want)))
            << c.answer;
    }
}

// Known codes have to match in full after lower-casing. Nothing is trimmed or collapsed first, so
// "pro__plus" and " pro" miss the table and go through title casing instead of becoming Pro+ or
// Pro.
TEST(CopilotPlanLabel, MapsKnownPlansAndTitleCasesTheRest) {
    struct Case { const char* code; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"free", "Free"}, {"free_limited", "Free"}, {"free_limited_copilot", "Free"},
             {"pro", "Pro"}, {"individual", "Pro"}, {"copilot_pro", "Pro"},
             {"pro_plus", "Pro+"}, {"individual_pro", "Pro+"}, {"copilot_pro_plus", "Pro+"},
             {"max", "Max"}, {"individual_max", "Max"}, {"copilot_max", "Max"},
             {"student", "Student"}, {"education", "Student"},
             {"business", "Business"}, {"copilot_business", "Business"},
             {"enterprise", "Enterprise"}, {"copilot_enterprise", "Enterprise"},
             {"Copilot_Team", "Copilot Team"},  // title case of the lower-cased code
             {"pro__plus", "Pro  Plus"},
             {" pro", " pro"},
             {"", ""},
         }) {
        // The quotes in the failure text make the empty code and the leading blank visible.
        EXPECT_EQ(oauth::copilot::plan_label(c.code), c.want) << '"' << c.code << '"';
    }
}

// Underscores and hyphens each turn into one space, and empty pieces stay, so "a__b" keeps two
// spaces and "-a-" keeps one at either end. A blank does not start a new piece, which is why "two
// words" gets one capital. The first letter may be outside ASCII, as in "über".
TEST(CopilotTitleCase, KeepsEmptyPieces) {
    struct Case { const char* text; const char* want; };
    for (const auto& c : std::vector<Case>{{"copilot_team", "Copilot Team"},
                                           {"a__b", "A  B"},
                                           {"-a-", " A "},
                                           {"two words", "Two words"},
                                           {"über_x", "Über X"}})
        EXPECT_EQ(oauth::copilot::title_case(c.text), c.want) << c.text;
}
