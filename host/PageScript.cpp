#include "host/PageScript.h"

#include <nlohmann/json.hpp>

namespace kestrova::host {

std::string pageDeliveryScript(const std::string& message) {
  return "window.__kestrovaReceive(" +
         nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ")";
}

}  // namespace kestrova::host
