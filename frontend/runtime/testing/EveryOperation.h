#pragma once

#include "frontend/runtime/EditSink.h"

namespace kestrova::testing {

// One batch for an empty page that uses every edit operation at least once
// and leaves a small tree behind: the sample that checks the writer, the test
// page and the interpreter against the protocol's table. Its first text holds
// bytes that are not UTF-8.
void writeEveryOperation(EditSink& sink);

}  // namespace kestrova::testing
