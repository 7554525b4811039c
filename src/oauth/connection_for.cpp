/*
 * Turns a finished login into the record of a new connection, deriving a repeatable id from the
 * provider's key and the account.
 */
#include "oauth/connection_for.hpp"

#include "build_settings.hpp"
#include "model/bounds.hpp"
#include "oauth/providers.hpp"
#include "support/uuid.hpp"

#include <fmt/format.h>

namespace oauth {

model::NewConnection connection_for(model::Provider provider, const LoginOutcome& outcome) {
    const ProviderInfo& info = provider_info(provider);
    model::NewConnection out;
    // Cut as the store reads them back; the id follows the locator kept.
    out.source_locator = model::cut(fmt::format("oauth/{}/{}", info.key, outcome.account));
    // Hashing the cut locator, not the full text, means the id can be computed again from what is
    // stored, even for an overlong account.
    out.id = support::uuid_v5(support::uuid_url_namespace,
                              fmt::format("{}/{}/{}", build_settings::bundle_identifier, info.key,
                                          out.source_locator));
    out.provider = provider;
    out.label = model::cut(fmt::format("{} \u00B7 {}", info.label, outcome.identity.display_name.value_or("Account")));
    out.identity = outcome.identity;
    return out;
}

}  // namespace oauth
