#pragma once

#include <string>

namespace testing_support {

// A locale whose case rules differ from English: "I" lower-cases to a dotless
// "ı" and "i" upper-cases to a dotted "İ". scripts/setup generates it.
inline constexpr const char* turkish_locale = "tr_TR.UTF-8";
inline constexpr const char* turkish_locale_missing =
    "the locale tr_TR.UTF-8 is not installed here (scripts/setup generates it)";

// Sets every category of the process's locale, as GTK does from the
// environment at start-up, and puts the previous one back at the end of the
// scope. active() says whether the locale is installed.
class ScopedProcessLocale {
public:
    explicit ScopedProcessLocale(const char* name);
    ~ScopedProcessLocale();
    ScopedProcessLocale(const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_;
};

}  // namespace testing_support
