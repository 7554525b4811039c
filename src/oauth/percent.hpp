#pragma once

namespace oauth {

// A used percent as every provider reading keeps it: 0 to 100. Not-a-number
// (a provider text "nan", or 0/0 in a derived share) reads as 0 so that no
// window ever carries NaN.
double clamp_percent(double percent);

}  // namespace oauth
