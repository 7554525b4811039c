#include "oauth/gemini/usage.hpp"

#include "oauth/finite_number.hpp"
#include "oauth/gemini/code_assist.hpp"
#include "oauth/gemini/labels.hpp"
#include "oauth/percent.hpp"
#include "parse/values.hpp"

#include <map>
#include <string>

namespace oauth::gemini {

Result<model::QuotaReading> parse_usage(const json::Value& answer) {
    const json::Value* buckets = parse::member(answer, "buckets");
    if (!buckets || !buckets->is_array()) return fail("Gemini returned no quota data.");

    // Keyed by model id: a later bucket for a model wins, and the map's order
    // is the byte order the windows are listed in.
    std::map<std::string, model::QuotaWindow> by_model;
    for (const json::Value& bucket : *buckets) {
        const json::Value* model_id = parse::member(bucket, "modelId");
        // An empty id names no model: the window would have no key to be
        // hidden or pinned by, and no label.
        if (!model_id || !model_id->is_string() || model_id->get_ref<const std::string&>().empty()) continue;
        const std::optional<double> fraction = finite_number(parse::member(bucket, "remainingFraction"));
        if (!fraction) continue;

        const auto& id = model_id->get_ref<const std::string&>();
        model::QuotaWindow window;
        window.key = id;
        window.label = title_words(id);
        window.used_percent = clamp_percent((1.0 - *fraction) * 100.0);  // the same as clamping the fraction
        if (const json::Value* reset = parse::member(bucket, "resetTime"); reset && reset->is_string())
            window.resets_at = reset->get<std::string>();
        by_model.insert_or_assign(id, std::move(window));
    }
    if (by_model.empty()) return fail("Gemini returned no active quota windows.");

    model::QuotaReading reading;
    reading.source = "Gemini Code Assist API";
    for (auto& [model_id, window] : by_model) reading.windows.push_back(std::move(window));
    return reading;
}

Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials) {
    if (!credentials.project_id) return fail("The Gemini account has no Code Assist project. Sign in again.");
    json::Ordered body = json::Ordered::object();
    body["project"] = *credentials.project_id;
    auto answer = code_assist_post(api, credentials.access_token, "v1internal:retrieveUserQuota", body);
    if (!answer) return std::unexpected(answer.error());
    return parse_usage(*answer);
}

}  // namespace oauth::gemini
