#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/app/DesktopScheme.h"
#include "frontend/runtime/PageChannel.h"

namespace kestrova {

struct FrontendOptions {
  // The per-user data folder named after the application identifier; the
  // local key-value store lives here.
  std::filesystem::path dataDir;
  // The desktop's colour scheme, followed until the student picks a theme.
  DesktopLook desktop;
};

// Everything the student sees, as the host knows it: created once on the UI
// thread (the thread that runs Loop::current()), then fed the page's messages.
class Frontend {
 public:
  explicit Frontend(FrontendOptions options);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // A page is attached. Nothing is sent before the page reports it is ready;
  // a page that reconnects (a reload in browser mode) is drawn anew.
  void connect(PageChannel& page);
  void disconnect();

  // One message from the page. Malformed messages are dropped with one
  // console line; they never change state.
  void receive(std::string_view message);

  // An address the program was started with or handed while it runs (a
  // mailed sign-in or password-reset link); other addresses are ignored with
  // one console line.
  void openAddress(std::string_view address);

  // The entry document with the start's theme already applied, so that a
  // dark start never flashes light.
  std::string entryDocument(std::string_view indexHtml) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova
