// Kestrova Desktop: builds the application description on a worker thread
// with a large stack, then shows the front end in the main window or, with
// --browser, serves it to a browser on a loopback port. --version prints the
// product and version and exits: a start-up check that needs no display. An
// address among the arguments (the desktop starts the program so for the
// mailed links of its own scheme) is handed to the front end, or to the
// window already running.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/AppDescription.h"
#include "host/LargeStackThread.h"
#include "host/Modes.h"

namespace {

constexpr int startupFailure = 101;

struct CommandLine {
  bool browser = false;
  bool version = false;
  std::uint16_t port = 0;
  std::optional<std::string> address;
};

std::optional<CommandLine> parse(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      line.version = true;
    } else if (arg == "--browser") {
      line.browser = true;
    } else if (arg == "--port" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), line.port);
      if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    } else if (!arg.starts_with("-") && !line.address) {
      line.address = std::string(arg);
    } else {
      return std::nullopt;
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = parse(argc, argv);
  if (!line) {
    std::fprintf(stderr, "usage: kestrova [--version | --browser [--port N]] [ADDRESS]\n");
    return 2;
  }

  std::optional<kestrova::Result<kestrova::host::AppDescription>> app;
  if (!kestrova::host::runOnLargeStack(kestrova::host::startupStackBytes,
                                       [&app] { app = kestrova::host::buildAppDescription(); })) {
    std::fprintf(stderr, "kestrova: fatal: unable to create thread with 8MiB stack\n");
    return startupFailure;
  }
  if (!app->ok()) {
    std::fprintf(stderr, "kestrova: fatal: cannot build the application description: %s\n",
                 app->error().message.c_str());
    return startupFailure;
  }
  const auto& description = app->value();
  if (line->version) {
    std::printf("%s %s\n", description.productName.c_str(), description.version.c_str());
    return 0;
  }
  return line->browser ? kestrova::host::runBrowser(description, line->port, line->address)
                       : kestrova::host::runDesktop(description, line->address);
}
