#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

class Ui;

namespace account {

// A file the student chose, still held by the page.
struct ChosenFile {
  std::string handle, name, type;
  std::uint64_t size = 0;
};

// The profile picture's camera button and the upload behind it, as both
// profile screens use them. The screen owns it like a field and decides
// what a stored picture changes.
class ProfilePicture {
 public:
  // The round camera button at the avatar's lower right: a file field for
  // images that the system's chooser fills. While an upload runs it shows a
  // spinner and takes no choice.
  Element cameraButton(std::function<void(ChosenFile)> onChosen);
  // What the running upload has done so far, under the avatar.
  Element progress();

  bool uploading() const { return uploading_.peek(); }
  void begin();
  void end();
  // Reads the chosen file from the page and stores it in the avatars'
  // folder; the result is the stored picture's address.
  Task<Result<std::string>> upload(Ui& ui, BackendClient& backend, ChosenFile file);

 private:
  Field<bool> uploading_{false};
  // Percent of the form sent; nothing while the file is still being read.
  Field<std::optional<int>> percent_{std::nullopt};
};

// The alert after a failed upload: `failure` ("Failed to upload image"...),
// and the endpoint's own reason when it gave one.
std::string uploadFailureText(const std::string& failure, const Error& error);

}  // namespace account
}  // namespace kestrova
