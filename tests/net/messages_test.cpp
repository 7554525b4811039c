/*
 * Checks how requests are put together and how response headers are looked up, with no network
 * involved. Requests are built by chained calls, each adding to the URL, the headers or the body,
 * and the finished fields are then compared with literal text.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestQuery, AppendsToTheRightPlace) {
    struct Case {
        std::string url;
        net::Pairs pairs;
        std::string want;
    };
    // The first pair is joined by "?" when the URL has no query, by "&" when it has one, and by
    // nothing when it already ends in either. Pairs go in ahead of the fragment, and a "?" inside
    // the fragment does not count as a query. An empty list leaves the URL as it was.
    for (const auto& c : std::vector<Case>{
             {"https://h/p", {{"a", "1"}, {"b", "x y"}}, "https://h/p?a=1&b=x%20y"},
             {"https://h/p?x=0", {{"a", "1"}}, "https://h/p?x=0&a=1"},
             {"https://h/p?", {{"a", "1"}}, "https://h/p?a=1"},
             {"https://h/p?x=0&", {{"a", "1"}}, "https://h/p?x=0&a=1"},
             {"https://h/p#frag", {{"a", "1"}}, "https://h/p?a=1#frag"},
             {"https://h/p?x=0#f?g", {{"a", "1"}}, "https://h/p?x=0&a=1#f?g"},
             {"https://h/p", {}, "https://h/p"},
         }) {
        EXPECT_EQ(net::Request::get(c.url).query(c.pairs).url, c.want) << c.url;
    }
}

TEST(RequestBodies, SetBodyAndOneContentTypeLast) {
    auto form = net::Request::post("https://h/t")
                    .header("Content-Type", "text/plain")
                    .header("Accept", "application/json")
                    .form({{"grant_type", "refresh_token"}, {"token", "a/b+c"}});
    EXPECT_EQ(form.body, "grant_type=refresh_token&token=a%2Fb%2Bc");
    // The text/plain set earlier is replaced, not joined by a second Content-Type, and the new one
    // comes after Accept.
    ASSERT_EQ(form.headers.size(), 2u);
    EXPECT_EQ(form.headers[0].name, "Accept");
    EXPECT_EQ(form.headers[1].name, "Content-Type");
    EXPECT_EQ(form.headers[1].value, "application/x-www-form-urlencoded");

    // The keys are put in against alphabetical order, so the body shows that insertion order is
    // kept.
    json::Ordered body;
    body["z"] = 1;
    body["a"] = "two words";
    auto json = net::Request::post("https://h/t").json(body);
    EXPECT_EQ(json.body, R"({"z":1,"a":"two words"})");
    ASSERT_EQ(json.headers.size(), 1u);
    EXPECT_EQ(json.headers[0].value, "application/json");
}

TEST(ResponseHeader, FindsTheFirstMatchIgnoringCase) {
    net::Response response;
    response.headers = {{"Content-Type", "a", false}, {"x-thing", "1", false}, {"X-Thing", "2", false}};
    ASSERT_NE(response.header("content-type"), nullptr);
    EXPECT_EQ(*response.header("content-type"), "a");
    EXPECT_EQ(*response.header("X-THING"), "1");
    EXPECT_EQ(response.header("Location"), nullptr);
}

}  // namespace
