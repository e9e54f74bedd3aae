/*
 * Serves the front end to a browser: the server's hooks pass page traffic to the Frontend, and the
 * main loop runs until a signal, caught on a second thread, makes it quit.
 */
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <thread>

#include "frontend/app/Frontend.h"
#include "host/Modes.h"
#include "host/browser/BrowserServer.h"

namespace kestrova::host {

int runBrowser(const AppDescription& app, std::uint16_t port,
               const std::optional<std::string>& address) {
  // The loop and front end are declared before the server, whose hooks refer to them, so they are
  // destroyed after it.
  Loop loop;
  // A browser has its own scheme; the page starts light until the student picks.
  Frontend frontend(FrontendOptions{.dataDir = app.dataDir, .desktop = DesktopLook{}});
  auto server = BrowserServer::start(
      loop,
      BrowserPageHooks{
          .connect = [&frontend](PageChannel& page) { frontend.connect(page); },
          .disconnect = [&frontend] { frontend.disconnect(); },
          .receive = [&frontend](std::string_view message) { frontend.receive(message); },
          .entryDocument =
              [&frontend](std::string indexHtml) { return frontend.entryDocument(indexHtml); },
          .openAddress = [&frontend](std::string handed) { frontend.openAddress(handed); },
      },
      port);
  if (!server) {
    std::fprintf(stderr, "kestrova: fatal: %s\n", server.error().message.c_str());
    return 1;
  }

  // Ctrl-C and a polite kill end the program the way closing the window does.
  boost::asio::io_context signals;
  boost::asio::signal_set stop(signals, SIGINT, SIGTERM);
  stop.async_wait([&loop](const boost::system::error_code& ec, int) {
    if (!ec) loop.quit();
  });
  std::thread signalThread([&signals] { signals.run(); });

  if (address) frontend.openAddress(*address);
  std::printf("%s in browser mode: open %s\n", app.productName.c_str(),
              server.value()->address().c_str());
  // Output to a pipe is buffered, and the address would otherwise stay unseen while the loop runs.
  std::fflush(stdout);
  loop.run();

  // If the loop ended without a signal, the signal thread is still waiting, and join() would block
  // forever without this stop.
  signals.stop();
  signalThread.join();
  frontend.disconnect();
  return 0;
}

}  // namespace kestrova::host
