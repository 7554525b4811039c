#pragma once

#include "json/json.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <optional>
#include <string>

namespace oauth::gemini {

struct ProjectSetup {
    std::string project_id;
    std::optional<std::string> plan;
};

// The account's Code Assist project: the one it has, or a new one from
// enrolling it in its default tier and waiting for the enrolment, checking
// the operation up to nine more times 5 s apart. A project id of more than
// 256 characters fails the setup.
Result<ProjectSetup> load_or_create_project(const ProviderApi& api, const support::SecretText& access_token,
                                            Pacer& pacer);

// What every setup call sends about the client, members in key order;
// "duetProject" only when a project is given.
json::Ordered client_metadata(const std::optional<std::string>& project_id);

// A non-empty text, or an object's non-empty "id" text.
std::optional<std::string> project_id(const json::Value* value);

// The plan of a load answer: "paidTier", else "currentTier", by its name or id.
std::optional<std::string> plan_name(const json::Value& load_answer);

}  // namespace oauth::gemini
