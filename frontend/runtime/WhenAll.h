#pragma once

#include <vector>

#include "frontend/runtime/Task.h"

namespace kestrova {

// Runs the tasks side by side and finishes when the last of them has
// finished. When some threw, the first exception thrown is rethrown then,
// after the others have had their say (a screen's loading veil comes down
// once, whatever failed). Destroying the waiting task destroys the tasks
// still running.
Task<void> whenAll(std::vector<Task<void>> tasks);

}  // namespace kestrova
