#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/AppDescription.h"

namespace kestrova::host {

// The two ways of showing the page. Each returns the process's exit status.
// `address`, when given, is opened by the front end once it runs.

// The main window with the system web view; returns when it is closed. With
// an address and another instance running, hands the address to that
// instance's window instead and returns at once.
int runDesktop(const AppDescription& app, const std::optional<std::string>& address);

// The same front end served to a browser on 127.0.0.1:port (0: any free
// port); prints the address to open and runs until interrupted. Addresses
// also arrive at the loopback path BrowserServer names.
int runBrowser(const AppDescription& app, std::uint16_t port,
               const std::optional<std::string>& address);

}  // namespace kestrova::host
