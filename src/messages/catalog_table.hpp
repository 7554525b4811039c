#pragma once

#include <string_view>
#include <vector>

namespace messages {

struct CatalogText {
    std::string_view code;
    std::string_view text;  // the JSON document of locales/<code>.json
};

// The 15 catalogs as built into the executable, in catalog order.
const std::vector<CatalogText>& catalog_table();

}  // namespace messages
