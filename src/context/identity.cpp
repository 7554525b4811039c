/*
 * Supplies the program's fixed identity and its update key, joining values from the build settings
 * with literals written here.
 */
#include "context/context.hpp"

#include "build_settings.hpp"

namespace context {

const Identity& identity() {
    // Built on the first call; every caller shares this one object.
    static const Identity value{
        .product_name = build_settings::product_name,
        .version = build_settings::version,
        .identifier = build_settings::bundle_identifier,
        .authors = "Pelso",
        .description = "A local AI subscription quota tracker",
        .package_name = "pelso-quota",
    };
    return value;
}

std::string_view update_public_key() { return build_settings::update_public_key; }

}  // namespace context
