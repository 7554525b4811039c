/*
 * Writes the answer of start_login as a JSON object; without a user code the userCode member is
 * absent, not null.
 */
#include "oauth/login_start.hpp"

namespace oauth {

json::Ordered to_json(const LoginStart& start) {
    json::Ordered out = json::Ordered::object();
    out["sessionId"] = start.session_id;
    out["provider"] = std::string(model::to_text(start.provider));
    out["url"] = start.url;
    if (start.user_code) out["userCode"] = *start.user_code;
    out["acceptsManualCode"] = start.accepts_manual_code;
    return out;
}

}  // namespace oauth
