/*
 * Checks the report sent when the program dies of an uncaught exception. First the message text is
 * taken from an exception pointer, then a report is sent directly, and finally the installed hook
 * is run in a child process that really aborts. The fake server stays in the parent, which can
 * therefore look at what the child sent after its death.
 */
#include "telemetry/panic_hook.hpp"

#include "telemetry_fixture.hpp"

#include <fmt/format.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using telemetry_testing::TelemetryTest;

// Has no base class and no text, so a handler can catch it only by its own type or with a
// catch-all.
struct NotAnError {};

// Turns a value into an exception_ptr by throwing and catching it. T is taken by value, so a
// string literal arrives as const char*, the type that a handler for C strings expects.
template <class T>
std::exception_ptr thrown(T value) {
    try {
        throw value;
    } catch (...) {
        // The returned pointer keeps the exception object alive after this handler ends.
        return std::current_exception();
    }
}

TEST(PanicMessage, TakesTheTextOfTheExceptionOrSaysPanic) {
    struct Case {
        const char* name;
        std::exception_ptr exception;
        std::string message;
    };
    // The null C string has to be noticed before a std::string is made from it. A null
    // exception_ptr must not be rethrown, so it needs its own way to "panic".
    for (const auto& c : std::vector<Case>{
             {"formatted std::exception", thrown(std::runtime_error(fmt::format("slot {} of {} is gone", 3, 5))),
              "slot 3 of 5 is gone"},
             {"logic error", thrown(std::out_of_range("index 9")), "index 9"},
             {"C string", thrown("static text"), "static text"},
             {"std::string", thrown(std::string("owned text")), "owned text"},
             {"null C string", thrown(static_cast<const char*>(nullptr)), "panic"},
             {"number", thrown(42), "panic"},
             {"other type", thrown(NotAnError{}), "panic"},
             {"no exception", nullptr, "panic"},
         }) {
        EXPECT_EQ(telemetry::panic_message(c.exception), c.message) << c.name;
    }
}

TEST_F(TelemetryTest, ReportPanicSendsOneExceptionEventAndWaitsForIt) {
    telemetry::report_panic(sender(), thrown(std::runtime_error("refresh loop broke")));
    ASSERT_TRUE(received(1));
    const auto event = events().at(0);
    EXPECT_EQ(event.at("event"), "$exception");
    const auto& properties = event.at("properties");
    EXPECT_EQ(properties.at("$exception_list"),
              json::Value::parse(R"([{"mechanism":{"handled":false,"synthetic":false},"type":"panic",)"
                                 R"("value":"refresh loop broke"}])"));
    EXPECT_TRUE(properties.at("$exception_source").is_null());
    EXPECT_EQ(properties.at("$lib"), "pelso-quota");
}

TEST_F(TelemetryTest, ReportPanicSendsNothingWithTelemetryOff) {
    put("telemetry_enabled", "0");
    // The report is sent before report_panic returns, if at all.
    telemetry::report_panic(sender(), thrown(std::runtime_error("refresh loop broke")));
    EXPECT_EQ(server.count(telemetry_testing::events_path), 0u);
}

// The child of a fork shares this fixture's server and database; it builds its
// own client, installs the hook and dies of an exception no one catches.
class PanicHookDeathTest : public TelemetryTest {
protected:
    void crash_with_hook() const {
        telemetry::install_panic_hook(sender());
        // An exception that leaves a thread's function goes straight to std::terminate. Thrown on
        // the calling thread, it would be caught by googletest and the hook would not run.
        std::thread([] { throw std::runtime_error("quota loop broke"); }).join();
    }
};

TEST_F(PanicHookDeathTest, UncaughtExceptionIsReportedBeforeThePreviousHandlerAborts) {
    // The fast style forks and goes on in the child at once. The threadsafe style would start the
    // program again and build a second fixture with its own server, and this one would see no
    // event.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The message on standard error comes from the runtime's own terminate handler.
    EXPECT_EXIT(crash_with_hook(), testing::KilledBySignal(SIGABRT), "quota loop broke");
    ASSERT_TRUE(received(1));
    const auto event = events().at(0);
    EXPECT_EQ(event.at("event"), "$exception");
    EXPECT_EQ(event.at("properties").at("$exception_list").at(0).at("value"), "quota loop broke");
}

TEST_F(PanicHookDeathTest, WithTelemetryOffThePreviousHandlerStillRunsAndNothingIsSent) {
    GTEST_FLAG_SET(death_test_style, "fast");
    put("telemetry_enabled", "0");
    // With nothing to report, the hook must still hand over to the previous handler; the signal
    // and the text on standard error show that it did.
    EXPECT_EXIT(crash_with_hook(), testing::KilledBySignal(SIGABRT), "quota loop broke");
    EXPECT_EQ(server.count(telemetry_testing::events_path), 0u);
}

}  // namespace
