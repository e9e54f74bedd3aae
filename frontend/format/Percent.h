#pragma once

#include <string>

namespace kestrova::format {

// A discount percentage as offers state it: whole numbers without decimals
// ("10"), others in their shortest form ("12.5").
std::string percentText(double percent);

}  // namespace kestrova::format
