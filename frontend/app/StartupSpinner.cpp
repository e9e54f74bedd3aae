/*
 * Builds a new element tree per call: a progressbar ring inside a wrapper.
 */
#include "frontend/app/StartupSpinner.h"

namespace kestrova {

Element startupSpinner() {
  return div().cls("startup").add(
      div().cls("spinner").attr("role", "progressbar").attr("aria-label", "Loading"));
}

}  // namespace kestrova
