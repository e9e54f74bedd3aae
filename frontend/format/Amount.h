#pragma once

#include <string>

namespace kestrova::format {

// A rupee amount in the Indian English form: the last three digits grouped
// together and the ones above them in pairs, always two decimals
// (12345678.9 gives "1,23,45,678.90"). Callers put "₹" in front. A value that
// is not a finite number comes back in its ordinary text form.
std::string formatAmount(double amount);

}  // namespace kestrova::format
