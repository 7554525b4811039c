/*
 * Feeds raw header lines to a response reader and checks which of them survive as headers. A
 * helper plays the part of the transfer: status line, the case's lines, the blank line that ends
 * the headers, then finish. The results are reduced to name and value pairs for comparison.
 */
#include "net/response_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Header lines as curl hands them over, after one status line.
std::vector<net::Header> headers_of(const std::vector<std::string>& lines) {
    net::ResponseReader reader({.max_body_bytes = 1024});
    reader.header_line("HTTP/1.1 200 OK\r\n");
    for (const auto& line : lines) reader.header_line(line);
    reader.header_line("\r\n");
    const auto response = reader.finish(true, 0);
    // A response that could not be finished gives an empty list.
    return response ? response->headers : std::vector<net::Header>{};
}

TEST(ResponseReader, KeepsOnlyWellFormedHeaderLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // A continuation is joined to the value before it by a single blank, whatever blanks it began
    // with: "a" and " \tb" give "a b". A bad continuation is dropped alone, and the header it
    // follows keeps its value "1". The NUL literal is split in two because \02 would be read as
    // one octal escape.
    for (const auto& c : std::vector<Case>{
             {"name and trimmed value", {"Content-Type:  text/plain \r\n"}, {{"Content-Type", "text/plain"}}},
             {"empty value", {"X-Empty:\r\n"}, {{"X-Empty", ""}}},
             {"folded continuation", {"X-Long: a\r\n", " \tb\r\n"}, {{"X-Long", "a b"}}},
             {"no colon", {"Broken\r\n"}, {}},
             // A carriage return or NUL inside a line is no header a peer can mean.
             {"carriage return before the name", {"\rContent-Length: 5\r\n"}, {}},
             {"blank in the name", {"Content Length: 5\r\n"}, {}},
             {"empty name", {": 5\r\n"}, {}},
             {"carriage return in the value", {"X-A: 1\r2\r\n"}, {}},
             {"NUL in the value", {std::string("X-A: 1\0" "2\r\n", 9)}, {}},
             {"carriage return in a continuation", {"X-A: 1\r\n", " 2\r3\r\n"}, {{"X-A", "1"}}},
         }) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& header : headers_of(c.lines)) got.emplace_back(header.name, header.value);
        EXPECT_EQ(got, c.headers) << c.name;
    }
}

}  // namespace
