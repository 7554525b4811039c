#pragma once

#include "model/records.hpp"
#include "oauth/failure.hpp"

namespace oauth {

// A parsed reading held to the model's bounds before anything keeps it: more
// than `model::max_windows` windows fail ("Claude returned too many quota
// windows."), as does a reading left with none once the windows whose key is
// too long are gone (the provider's no-active-windows text); over-long texts
// are cut or dropped as `model::within_bounds` does.
Outcome<model::QuotaReading> bounded_reading(model::Provider provider, model::QuotaReading reading);

}  // namespace oauth
