#pragma once

#include <cstdint>

#include "host/AppDescription.h"

namespace kestrova::host {

// The two ways of showing the page. Each returns the process's exit status.

// The main window with the system web view; returns when it is closed.
int runDesktop(const AppDescription& app);

// The same front end served to a browser on 127.0.0.1:port (0: any free
// port); prints the address to open and runs until interrupted.
int runBrowser(const AppDescription& app, std::uint16_t port);

}  // namespace kestrova::host
