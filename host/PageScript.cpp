/*
 * Wraps a message in a call to the page's receiving function, reserving an eighth extra up front
 * for escapes.
 */
#include "host/PageScript.h"

#include "frontend/runtime/JsonString.h"

namespace kestrova::host {

std::string pageDeliveryScript(const std::string& message) {
  std::string script = "window.__kestrovaReceive(";
  script.reserve(script.size() + message.size() + message.size() / 8 + 4);
  appendJsonString(script, message);
  script += ')';
  return script;
}

}  // namespace kestrova::host
