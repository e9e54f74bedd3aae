#pragma once

#include <cstddef>
#include <functional>

namespace kestrova::host {

inline constexpr std::size_t startupStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it.
// False when the thread could not be created (work has not run).
bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace kestrova::host
