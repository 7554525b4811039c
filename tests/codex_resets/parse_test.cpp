/*
 * Parses feed documents given as text and compares the outcome with the exact JSON that the page
 * receives. The helper parsed() runs the parser and writes its result back as compact JSON, so one
 * comparison covers names, order, values and left-out members. Site and time are fixed, which
 * keeps the end of each result constant. The cases show that a missing data object fails the whole
 * document, while bad values inside it are replaced or left out.
 */
#include "codex_resets/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The host name begins the failure text and the address comes back as siteUrl, so the tail below
// has to match this line and the time after it.
const codex_resets::FeedSite site{"feed.example", "https://feed.example/"};
const support::Timestamp noon = *support::parse_rfc3339("2025-03-01T12:00:00Z");
constexpr const char* tail = R"("siteUrl":"https://feed.example/","fetchedAt":"2025-03-01T12:00:00+00:00"})";

// The page's form of the parsed document, or the failure text.
std::string parsed(const std::string& document) {
    auto status = codex_resets::parse(json::Value::parse(document), site, noon);
    // Failure text and JSON share one return type, so a test can compare either with a plain
    // string.
    if (!status) return status.error();
    return json::write_compact(codex_resets::to_json(*status));
}

// The whole expected result when there is neither a reset nor a watch. It opens the object, and
// the tail closes it.
std::string stats_only(const std::string& stats) { return R"({"stats":)" + stats + "," + tail; }

}  // namespace

TEST(ResetFeedParse, NeedsADataObject) {
    // A root or a data member that is not an object fails. An empty data object is enough and
    // gives a total of 0.
    for (const char* document : {R"({})", R"({"data":[]})", R"({"data":"ok"})", R"([])", R"({"status":{}})"})
        EXPECT_EQ(parsed(document), "feed.example returned no status.") << document;
    EXPECT_EQ(parsed(R"({"data":{}})"), stats_only(R"({"total":0})"));
}

TEST(ResetFeedParse, AFullDocument) {
    // Follows each field from the feed's names to the page's. The source's url moves up to
    // sourceUrl, the chance 42.7 is cut to 42, the text "9.25" becomes a number and the unknown
    // member "extra" is dropped.
    EXPECT_EQ(
        parsed(R"({"data":{
            "latest_reset":{"id":"r-7","announced_at":"2025-02-28","reset_type":"emergency","text":"Limits reset.",
                            "source":{"url":"https://example.com/post"}},
            "active_watch":{"level":"high","reset_chance_percent":42.7,"forecast_window":"this week",
                            "observed_at":"2025-03-01T08:00:00Z","expires_at":"2025-03-02T08:00:00Z","text":"Watching.",
                            "source":{"url":"https://example.com/watch"}},
            "stats":{"total":12,"last_reset_at":"2025-02-28T00:00:00Z","days_since_last":1.5,"avg_interval_days":"9.25"},
            "extra":true}})"),
        std::string(R"({"latestReset":{"id":"r-7","announcedAt":"2025-02-28","resetType":"emergency",)"
                    R"("text":"Limits reset.","sourceUrl":"https://example.com/post"},)"
                    R"("activeWatch":{"level":"high","resetChancePercent":42,"forecastWindow":"this week",)"
                    R"("observedAt":"2025-03-01T08:00:00Z","expiresAt":"2025-03-02T08:00:00Z","text":"Watching.",)"
                    R"("sourceUrl":"https://example.com/watch"},)"
                    R"("stats":{"total":12,"lastResetAt":"2025-02-28T00:00:00Z","daysSinceLast":1.5,"avgIntervalDays":9.25},)") +
            tail);
}

TEST(ResetFeedParse, LatestResetNeedsItsIdAndAnnouncementTime) {
    struct Case { const char* latest; const char* want; };
    for (const auto& c : std::vector<Case>{
             {R"({"id":"r","announced_at":"t"})", R"({"id":"r","announcedAt":"t","resetType":"regular","text":""})"},
             {R"({"id":"r","announced_at":"t","reset_type":"","text":5,"source":{"url":"http://example.com"}})",
              R"({"id":"r","announcedAt":"t","resetType":"regular","text":""})"},
             {R"({"id":"r","announced_at":"t","source":{"url":"https://"}})",
              R"({"id":"r","announcedAt":"t","resetType":"regular","text":"","sourceUrl":"https://"})"},
             {R"({"id":"r","announced_at":"t","source":"https://example.com"})",
              R"({"id":"r","announcedAt":"t","resetType":"regular","text":""})"},
             {R"({"id":"","announced_at":"t"})", nullptr},
             {R"({"id":"r"})", nullptr},
             {R"({"id":7,"announced_at":"t"})", nullptr},
             {R"({})", nullptr},
             {R"("r")", nullptr},
         }) {
        const std::string document = std::string(R"({"data":{"latest_reset":)") + c.latest + "}}";
        // substr(1) takes the opening brace off the second piece, so that both join into one
        // object.
        const std::string want = c.want ? std::string(R"({"latestReset":)") + c.want + "," + stats_only(R"({"total":0})").substr(1)
                                        : stats_only(R"({"total":0})");
        EXPECT_EQ(parsed(document), want) << c.latest;
    }
}

TEST(ResetFeedParse, ActiveWatchNeedsBothTimesAndClampsTheChance) {
    // Neither text is a date: the parser passes them on as they are.
    const std::string times = R"("observed_at":"o","expires_at":"e")";
    const auto watch_with = [&](const std::string& members) {
        return parsed(R"({"data":{"active_watch":{)" + members + "}}}");
    };
    // The argument is the complete member with its comma, or nothing where the chance is left out.
    // The other values are the defaults for members that the watch does not give.
    const auto expected = [&](const std::string& chance) {
        return R"({"activeWatch":{"level":"elevated",)" + chance +
               R"("forecastWindow":"","observedAt":"o","expiresAt":"e","text":""},)" + stats_only(R"({"total":0})").substr(1);
    };
    // Numbers may come as text, are cut to whole percents and are held between 0 and 100: "150"
    // gives 100, -3 gives 0 and 99.9 gives 99. The text "nan" gives 0, whereas a value that is no
    // number at all leaves the member out.
    struct Case { std::string chance; std::string want; };
    for (const auto& c : std::vector<Case>{
             {R"("150")", R"("resetChancePercent":100,)"},
             {"-3", R"("resetChancePercent":0,)"},
             {"42.7", R"("resetChancePercent":42,)"},
             {"99.9", R"("resetChancePercent":99,)"},
             {R"("nan")", R"("resetChancePercent":0,)"},
             {R"("likely")", ""},
             {"null", ""},
             {"[50]", ""},
         }) {
        EXPECT_EQ(watch_with(times + R"(,"reset_chance_percent":)" + c.chance), expected(c.want)) << c.chance;
    }
    EXPECT_EQ(watch_with(times), expected(""));
    // An empty level is treated like a missing one and becomes "elevated".
    EXPECT_EQ(watch_with(R"("level":"","observed_at":"o","expires_at":"e")"), expected(""));
    // A time that is missing, empty or not a text drops the whole watch, but the rest of the
    // document is still used.
    for (const char* partial : {R"("observed_at":"o")", R"("observed_at":"o","expires_at":"")",
                                R"("expires_at":"e","observed_at":3)"})
        EXPECT_EQ(watch_with(partial), stats_only(R"({"total":0})")) << partial;
}

TEST(ResetFeedParse, StatsReadNumbersAndTextsLeniently) {
    // The total is cut to a whole number and kept within an unsigned 64-bit range: "12.9" gives
    // 12, -5 gives 0 and 1e30 gives the largest value, 18446744073709551615. That value itself
    // must come through exactly, which a detour through a double would not allow. The day counts
    // may be negative, but "nan" and "inf" are left out, since JSON has no way to write them.
    struct Case { const char* stats; const char* want; };
    for (const auto& c : std::vector<Case>{
             {R"({"total":"12.9"})", R"({"total":12})"},
             {R"({"total":12.9})", R"({"total":12})"},
             {R"({"total":-5})", R"({"total":0})"},
             {R"({"total":"many"})", R"({"total":0})"},
             {R"({"total":true})", R"({"total":0})"},
             {R"({"total":18446744073709551615})", R"({"total":18446744073709551615})"},
             {R"({"total":1e30})", R"({"total":18446744073709551615})"},
             {R"({})", R"({"total":0})"},
             {R"(5)", R"({"total":0})"},
             {R"({"last_reset_at":""})", R"({"total":0})"},
             {R"({"days_since_last":"-2.5","avg_interval_days":0})",
              R"({"total":0,"daysSinceLast":-2.5,"avgIntervalDays":0.0})"},
             {R"({"days_since_last":"nan","avg_interval_days":"inf"})", R"({"total":0})"},
         }) {
        EXPECT_EQ(parsed(std::string(R"({"data":{"stats":)") + c.stats + "}}"), stats_only(c.want)) << c.stats;
    }
}
