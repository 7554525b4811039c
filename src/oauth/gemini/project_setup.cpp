/*
 * Finds or creates the account's Code Assist project. The load answer settles it when it already
 * names a project; otherwise the account is enrolled in a tier, and the enrolment's operation is
 * asked for again, with pauses, until it yields a project or gives up. Each project found passes
 * one length check before it is returned with its plan label. Nothing is stored here; the caller
 * gets the project and the plan.
 */
#include "oauth/gemini/project_setup.hpp"

#include "model/bounds.hpp"
#include "oauth/gemini/code_assist.hpp"
#include "oauth/gemini/labels.hpp"
#include "oauth/gemini/text_value.hpp"
#include "parse/values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string_view>

namespace oauth::gemini {

namespace {

using namespace std::chrono_literals;

constexpr int most_operation_answers = 10;  // the onboarding answer and nine checks
// Slept only between answers, so ten answers mean nine waits, at most 45 s besides the requests
// themselves.
constexpr auto operation_check_wait = 5s;

constexpr std::string_view unfinished_setup =
    "Gemini did not finish the account setup. Open Gemini CLI once, then try again.";

// The tier to enrol in: the default one of "allowedTiers", else its first.
const json::Value* chosen_tier(const json::Value& load_answer) {
    const json::Value* tiers = parse::member(load_answer, "allowedTiers");
    // The emptiness check is what makes front() below valid.
    if (!tiers || !tiers->is_array() || tiers->empty()) return nullptr;
    for (const json::Value& tier : *tiers) {
        const json::Value* is_default = parse::member(tier, "isDefault");
        // An "isDefault" that is not a boolean counts as false. The returned pointer points into
        // the load answer, which must outlive it.
        if (is_default && is_default->is_boolean() && is_default->get<bool>()) return &tier;
    }
    return &tiers->front();
}

// The first of `names` holding a text, even an empty one.
std::optional<std::string> first_text(const json::Value& object, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const json::Value* value = parse::member(object, name);
        if (value && value->is_string()) return value->get<std::string>();
    }
    return std::nullopt;
}

// An operation name from the answer becomes part of the request path: only
// plain path segments ("operations/abc"), never "..", a query or a fragment.
bool plain_operation_name(std::string_view name) {
    // Testing for an empty name first keeps front() and back() valid.
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    for (const char c : name) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '/' && c != '-' && c != '_' && c != '.') return false;
    }
    // Walks the segments between slashes. In "operations/abc" the first ends at 10 and the second
    // starts at 11; there find() gives npos, which min() turns into 14, so the next start of 15
    // ends the loop. "a//b" fails on its empty middle segment. Dots within a longer segment, as in
    // "v1.2", are allowed.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// The project goes into every quota read's body and is stored with the tokens.
Result<ProjectSetup> setup_of(std::string project, std::optional<std::string> plan) {
    if (!model::fits(project))
        return fail(fmt::format("Gemini returned a project id longer than {} characters.", model::max_text_characters));
    return ProjectSetup{std::move(project), std::move(plan)};
}

}  // namespace

json::Ordered client_metadata(const std::optional<std::string>& project) {
    json::Ordered metadata = json::Ordered::object();
    // Goes in first because the members are sent in key order, and "duetProject" sorts before
    // "ideType".
    if (project) metadata["duetProject"] = *project;
    metadata["ideType"] = "IDE_UNSPECIFIED";
    metadata["platform"] = "PLATFORM_UNSPECIFIED";
    metadata["pluginType"] = "GEMINI";
    return metadata;
}

std::optional<std::string> project_id(const json::Value* value) {
    // Null is accepted so that the result of a member lookup can be passed straight in, found or
    // not.
    if (!value) return std::nullopt;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        return text;
    }
    const json::Value* id = value->is_object() ? parse::member(*value, "id") : nullptr;
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
}

std::optional<std::string> plan_name(const json::Value& load_answer) {
    for (const std::string_view tier_member : {"paidTier", "currentTier"}) {
        const json::Value* tier = parse::member(load_answer, tier_member);
        if (!tier) continue;
        // An empty text stops the search within this tier: a "paidTier" with an empty "name" and a
        // filled "id" is passed over, and "currentTier" is tried next.
        const auto text = first_text(*tier, {"name", "displayName", "id", "tierId"});
        if (text && !text->empty()) return plan_label(*text);
    }
    return std::nullopt;
}

Result<ProjectSetup> load_or_create_project(const ProviderApi& api, const support::SecretText& access_token,
                                            Pacer& pacer) {
    json::Ordered load_body = json::Ordered::object();
    load_body["metadata"] = client_metadata(std::nullopt);
    auto loaded = code_assist_post(api, access_token, "v1internal:loadCodeAssist", load_body);
    if (!loaded) return fail(std::move(loaded.error().text));
    if (auto project = project_id(parse::member(*loaded, "cloudaicompanionProject")))
        return setup_of(std::move(*project), plan_name(*loaded));
    // A current tier without a project means the account is already enrolled, so it is not
    // enrolled again and the user must name a project. An explicit null counts as no tier.
    if (const json::Value* current = parse::member(*loaded, "currentTier"); current && !current->is_null())
        return fail("Gemini requires a Google Cloud project for this account. Set one in Gemini CLI first.");

    const json::Value* tier = chosen_tier(*loaded);
    // With no usable tier or id, enrolment goes ahead as "legacy-tier", which the label table
    // shows as "Free".
    const std::string tier_id = (tier ? text_value(*tier, {"id", "tierId"}) : std::nullopt).value_or("legacy-tier");
    std::optional<std::string> plan = tier ? text_value(*tier, {"name", "displayName"}) : std::nullopt;
    // Only the id is turned into a label here; a name given by the tier is kept word for word.
    if (!plan) plan = plan_label(tier_id);

    json::Ordered onboard_body = json::Ordered::object();
    onboard_body["metadata"] = client_metadata(std::nullopt);
    onboard_body["tierId"] = tier_id;
    auto operation = code_assist_post(api, access_token, "v1internal:onboardUser", onboard_body);
    // Each pass judges one answer, starting with the onboarding answer itself, so an enrolment
    // that finishes at once costs no wait.
    for (int answers = 1;; ++answers) {
        if (!operation) return fail(std::move(operation.error().text));
        const json::Value* response = parse::member(*operation, "response");
        // The project is looked for before "done", so an answer that holds one succeeds whatever
        // its "done" says.
        if (auto project = project_id(response ? parse::member(*response, "cloudaicompanionProject") : nullptr))
            return setup_of(std::move(*project), std::move(plan));
        const json::Value* done = parse::member(*operation, "done");
        const json::Value* name = parse::member(*operation, "name");
        // Gives up when the operation is done without a project, when there is no usable name to
        // ask for, or at the tenth answer. Testing this before the sleep avoids a wait that no
        // request would follow.
        if ((done && done->is_boolean() && done->get<bool>()) || !name || !name->is_string() ||
            !plain_operation_name(name->get_ref<const std::string&>()) || answers == most_operation_answers)
            return fail(std::string(unfinished_setup));
        pacer.sleep(operation_check_wait);
        // The name points into the answer being replaced here, so it is copied for the call and
        // looked up afresh in the next pass.
        operation = code_assist_get(api, access_token, name->get<std::string>());
    }
}

}  // namespace oauth::gemini
