#pragma once

#include <filesystem>
#include <string>

#include "frontend/runtime/Result.h"

namespace kestrova::host {

struct WindowDescription {
  std::string label;
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
};

// What the program is and how its one window looks; built once at start.
struct AppDescription {
  std::string productName;
  std::string version;
  std::string identifier;
  // Per-user folder named after the identifier: the front end's local store
  // and the web view's profile live here and survive restarts.
  std::filesystem::path dataDir;
  std::filesystem::path cacheDir;
  WindowDescription main;
};

// Builds the description and makes sure its folders exist and the embedded
// assets hold the entry document. Meant to run on the start-up worker thread.
Result<AppDescription> buildAppDescription();

}  // namespace kestrova::host
