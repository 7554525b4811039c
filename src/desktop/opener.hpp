#pragma once

#include "support/result.hpp"

#include <string_view>

namespace desktop {

// Opens an address with the desktop's default handler (the browser for https).
class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace desktop
