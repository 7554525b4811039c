#include "oauth/bounded_reading.hpp"

#include "model/bounds.hpp"
#include "support/result.hpp"

#include <fmt/format.h>

#include <string_view>

namespace oauth {

namespace {

// The service as the parsers' own failure texts name it.
std::string_view service_name(model::Provider provider) {
    switch (provider) {
        case model::Provider::Claude: return "Claude";
        case model::Provider::Codex: return "Codex";
        case model::Provider::GeminiCli: return "Gemini";
        case model::Provider::Copilot: return "GitHub Copilot";
        case model::Provider::Cursor: return "Cursor";
    }
    return "The provider";
}

}  // namespace

Outcome<model::QuotaReading> bounded_reading(model::Provider provider, model::QuotaReading reading) {
    // A partial list would hide windows without a word; more than this is no answer we understand.
    if (reading.windows.size() > model::max_windows)
        return fail(fmt::format("{} returned too many quota windows.", service_name(provider)));
    reading = model::within_bounds(std::move(reading));
    if (reading.windows.empty())
        return fail(fmt::format("{} returned no active quota windows.", service_name(provider)));
    return reading;
}

}  // namespace oauth
