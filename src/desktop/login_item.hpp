#pragma once

#include "support/result.hpp"

namespace desktop {

// Whether the app starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual Result<bool> is_enabled() = 0;
    virtual Result<void> set_enabled(bool enabled) = 0;
};

}  // namespace desktop
