#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// A backend timestamp in the student's time zone and the system's date and
// time conventions (LC_TIME): the date and time, or the short date alone.
// A text that is not a timestamp comes back empty.
std::string localDateTimeText(std::string_view timestamp);
std::string localDateText(std::string_view timestamp);

}  // namespace kestrova::format
