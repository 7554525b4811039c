#pragma once

#include "common/port_lock.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>

namespace gtk_test {

// A loopback port for one test's inspector, below the kernel's ephemeral
// range so no socket of another test is given it, and held under its lock
// so tests running side by side never choose the same one.
class InspectorPort {
public:
    InspectorPort();

    int number() const { return number_; }

private:
    int number_ = 0;
    std::optional<testing_support::PortLock> lock_;
};

// Reads the app's pages from outside through WebKit's remote inspector,
// which a test turns on with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>.
// The app itself has no test hook.
class PageInspector {
public:
    explicit PageInspector(int port) : port_(port) {}


    // Evaluates `expression` in the page whose address is exactly `url` and
    // returns the result as text ("undefined" for none). A failure that
    // starts with `not_sent` left the page untouched and may be retried.
    Result<std::string> evaluate(const std::string& url, const std::string& expression) const;
    // Evaluates until the expression was sent; the result of the last try.
    Result<std::string> evaluate_once_sent(const std::string& url, const std::string& expression) const;

    static constexpr const char* not_sent = "not sent: ";

private:
    int port_;
};

}  // namespace gtk_test
