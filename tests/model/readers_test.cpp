/*
 * Checks that the readers turn JSON into model records or into an error whose wording is fixed.
 * Stored text goes through read_text, which takes the reader for the expected type as its second
 * argument, while command arguments are parsed first and handed to a reader directly. Both routes
 * return a result that holds either a value or an error text. Records are accepted as objects with
 * named fields or as arrays in field order.
 */
#include "model/readers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace model;

namespace {

// The reader's outcome as one comparable text: the value's form or "fail: message".
template <class T, class Show>
std::string outcome(const Result<T>& result, Show show) {
    // show runs just for a successful result, because a failed one has no value to dereference.
    return result ? show(*result) : "fail: " + result.error();
}

std::string show_amount(const QuotaAmount& a) {
    // The dash keeps an absent optional apart from a present zero.
    auto opt = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
    return fmt::format("used={} total={} unit={} overage={}", opt(a.used), a.total, opt(a.unit), opt(a.overage));
}

}  // namespace

TEST(Readers, QuotaAmountFromStoredText) {
    struct Case { const char* text; const char* want; };
    // Unknown members such as colour are skipped, but a repeated name fails even if it is unknown,
    // as the two x members show. Null counts as absent for the optional fields and as a type error
    // for total. The array form must have its full length, so [1,2] fails and absent values have
    // to be spelled as null.
    for (const auto& c : std::vector<Case>{
             {R"({"total":5,"colour":"red"})", "used=- total=5 unit=- overage=-"},
             {R"({"used":1.5,"total":10,"unit":"credits","overage":2})", "used=1.5 total=10 unit=credits overage=2"},
             {R"({"used":null,"total":10,"unit":null})", "used=- total=10 unit=- overage=-"},
             {R"([1,2,"u",null])", "used=1 total=2 unit=u overage=-"},
             {R"({"used":3})", "fail: missing field `total`"},
             {R"({"total":null})", "fail: invalid type: null, expected f64"},
             {R"({"total":"5"})", "fail: invalid type: string \"5\", expected f64"},
             {R"({"total":5,"total":6})", "fail: duplicate field `total`"},
             {R"({"total":5,"x":1,"x":2})", "fail: duplicate field `x`"},
             {R"([1,2])", "fail: invalid length 2, expected struct QuotaAmount with 4 elements"},
             {R"("five")", "fail: invalid type: string \"five\", expected struct QuotaAmount"},
         }) {
        EXPECT_EQ(outcome(read_text(c.text, read_quota_amount), show_amount), c.want) << c.text;
    }
    // Nothing at all, an unclosed object, text after the value and a byte that is not valid UTF-8
    // must each fail; the wording is left open here.
    for (const char* broken : {"", "{", R"({"total":5} x)", "{\"total\":5,\"unit\":\"\xff\"}"})
        EXPECT_FALSE(read_text(broken, read_quota_amount)) << broken;
}

TEST(Readers, ListsFailAsAWhole) {
    auto credits = read_text(R"([{"id":"a","title":"T"},{"id":"b","grantedAt":null}])", read_reset_credits);
    ASSERT_TRUE(credits);
    // The null grantedAt of the second credit reads the same as a member that is not there.
    EXPECT_EQ(*credits, (std::vector<ResetCredit>{{"a", "T"}, {"b"}}));

    // The first element is valid, yet the error of the second one replaces the whole list; no
    // partial result is returned.
    EXPECT_EQ(read_text(R"([{"id":"a"},{"title":"no id"}])", read_reset_credits).error(), "missing field `id`");
    EXPECT_EQ(read_text(R"({"id":"a"})", read_reset_credits).error(), "invalid type: map, expected a sequence");
    EXPECT_EQ(read_text(R"(["session",1])", read_texts).error(), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(*read_text(R"(["a","b"])", read_texts), (std::vector<std::string>{"a", "b"}));
    // An empty array is a valid empty list, not an error.
    EXPECT_EQ(*read_text("[]", read_texts), std::vector<std::string>{});
}

TEST(Readers, CommandArgumentRecords) {
    EXPECT_EQ(*read_tray_summary(json::Value::parse(R"({"connectionId":"c","windowKey":"w"})")), (TraySummary{"c", "w"}));
    // The array form relies on position, so swapping the fields of TraySummary would swap the two
    // ids without any type error.
    EXPECT_EQ(*read_tray_summary(json::Value::parse(R"(["c","w"])")), (TraySummary{"c", "w"}));
    EXPECT_EQ(read_tray_summary(json::Value::parse(R"({"connectionId":"c"})")).error(), "missing field `windowKey`");
    EXPECT_EQ(read_tray_summary(json::Value::parse("null")).error(), "invalid type: null, expected struct TraySummary");

    EXPECT_EQ(*read_connection_alerts(json::Value::parse(R"({"lowQuota":true,"resetSoon":false,"resetHappened":true})")),
              (ConnectionAlerts{true, false, true}));
    EXPECT_EQ(*read_connection_alerts(json::Value::parse("[false,true,false]")), (ConnectionAlerts{false, true, false}));
    // Numbers are not converted to truth values: 1 for lowQuota is refused.
    EXPECT_EQ(read_connection_alerts(json::Value::parse(R"({"lowQuota":1,"resetSoon":false,"resetHappened":true})")).error(),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_connection_alerts(json::Value::parse(R"([true])")).error(),
              "invalid length 1, expected struct ConnectionAlerts with 3 elements");

    EXPECT_EQ(*read_update_channel(json::Value("nightly")), UpdateChannel::Nightly);
    EXPECT_EQ(*read_update_channel(json::Value("stable")), UpdateChannel::Stable);
    // Variant names match by exact case, and the message lists the accepted ones.
    EXPECT_EQ(read_update_channel(json::Value("Nightly")).error(), "unknown variant `Nightly`, expected `stable` or `nightly`");
    EXPECT_FALSE(read_update_channel(json::Value(1)));
}
