#pragma once

#include "telemetry/telemetry.hpp"

#include <exception>
#include <string>

namespace telemetry {

// The text of the exception that ended the program: what() of a
// std::exception, a thrown C string or std::string; "panic" for anything else
// and when there is no exception at all (std::terminate called directly).
std::string panic_message(const std::exception_ptr& exception);

// Sends the crash as one "$exception" event and waits for the post; sends
// nothing when telemetry is off. This is what the terminate handler does
// before it hands over to the previous handler.
void report_panic(const Telemetry& telemetry, const std::exception_ptr& exception) noexcept;
// The same report for a failure that ends the program without an exception.
void report_crash(const Telemetry& telemetry, const std::string& message) noexcept;

// Makes std::terminate report the crash with this sender first and then run
// the handler that was installed before. Installing again only replaces the
// sender.
void install_panic_hook(Telemetry telemetry);

}  // namespace telemetry
