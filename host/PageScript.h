#pragma once

#include <string>

namespace kestrova::host {

// The script that hands one message to the page in a web view. The message
// travels as a JSON string literal, so whatever it holds the page receives it
// as data, never as code.
std::string pageDeliveryScript(const std::string& message);

}  // namespace kestrova::host
