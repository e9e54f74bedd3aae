/*
 * Lets the user choose a picture, uploads it and shows how far the upload has come. uploading_ and
 * percent_ drive both the button and the progress display. The owner calls begin, awaits upload
 * and then calls end, since upload itself does not touch uploading_. Refusals made here carry
 * kUploadRefused as their code, by which uploadFailureText knows that the reason may be shown.
 */
#include "frontend/screens/account/ProfilePicture.h"

#include "frontend/backend/UploadApi.h"
#include "frontend/runtime/Ui.h"
#include "frontend/widgets/Icon.h"

namespace kestrova::account {

namespace {

constexpr const char* kAvatarFolder = "lms_avatars";

// Takes the first file of the event and ignores further ones. A missing list, an entry that is not
// an object or an empty handle gives nullopt, and then onChosen is not called.
std::optional<ChosenFile> firstFile(const Event& event) {
  if (!event.files.is_array() || event.files.empty()) return std::nullopt;
  const auto& f = event.files.front();
  if (!f.is_object()) return std::nullopt;
  ChosenFile file;
  file.handle = f.value("handle", "");
  file.name = f.value("name", "");
  file.type = f.value("type", "");
  file.size = f.value("size", std::uint64_t{0});
  if (file.handle.empty()) return std::nullopt;
  return file;
}

Error refused(std::string reason) {
  return Error{std::move(reason), 0, std::string(kUploadRefused)};
}

}  // namespace

Element ProfilePicture::cameraButton(std::function<void(ChosenFile)> onChosen) {
  bool busy = uploading_();
  // The label is the button; the field inside it is what the keyboard
  // reaches and what opens the chooser (a real click, so browsers and
  // WebKitGTK both show their own chooser for it).
  auto field = input("file")
                   .cls("camera-input")
                   .attr("accept", "image/*")
                   .attr("aria-label", "Change profile picture")
                   .onChange([onChosen = std::move(onChosen)](const Event& e) {
                     if (auto file = firstFile(e)) onChosen(std::move(*file));
                   });
  if (busy) field.attr("disabled", "").attr("aria-busy", "true");
  return label()
      .cls("camera-button")
      .cls("busy", busy)
      .attr("title", "Change profile picture")
      .add(std::move(field), busy ? span().cls("spinner-small") : icon(Icon::Camera, 16));
}

// Without a percentage the bar is indeterminate and leaves out aria-valuenow, so no false value is
// announced.
Element ProfilePicture::progress() {
  if (!uploading_()) return nothing();
  auto percent = percent_();
  auto bar = div()
                 .cls("upload-progress")
                 .attr("role", "progressbar")
                 .attr("aria-label", "Picture upload")
                 .attr("aria-valuemin", "0")
                 .attr("aria-valuemax", "100");
  if (percent) bar.attr("aria-valuenow", std::to_string(*percent));
  return div()
      .cls("upload-status")
      .add(std::move(bar)
               .cls("indeterminate", !percent)
               .add(div()
                        .cls("upload-progress-fill")
                        .style("width", std::to_string(percent.value_or(0)) + "%")),
           span()
               .cls("upload-status-text")
               .text(percent ? "Uploading " + std::to_string(*percent) + "%"
                             : "Preparing picture..."));
}

// The percentage is cleared first, so a new upload does not start with the figure left by the
// previous one; end leaves it in place.
void ProfilePicture::begin() {
  percent_.set(std::nullopt);
  uploading_.set(true);
}

void ProfilePicture::end() {
  uploading_.set(false);
}

// The page's hold on the file is released on each path: before the refusal for size, and after
// reading whether or not that succeeded. The handle must not be used after that.
Task<Result<std::string>> ProfilePicture::upload(Ui& ui, BackendClient& backend, ChosenFile file) {
  // Larger files would only be refused after travelling: say so at once.
  if (file.size > kMaxPictureBytes) {
    ui.dropFile(file.handle);
    co_return refused("The picture is larger than 5 MB. Please choose a smaller one.");
  }
  auto bytes = co_await ui.readFile(file.handle, file.size);
  ui.dropFile(file.handle);
  if (!bytes) co_return refused("The chosen file could not be read.");
  // Leaving nullopt switches the display from "Preparing picture..." to "Uploading 0%".
  percent_.set(0);
  Picture picture{std::move(*bytes), file.type, file.name};
  UploadProgress shown = [this](std::uint64_t sent, std::uint64_t total) {
    // Multiplying first matters in integer arithmetic: 1500 of 6000 gives 25, while dividing first
    // would give 0 until the very end. Fractions are cut off, so 2 of 3 shows 66.
    percent_.set(static_cast<int>(sent * 100 / total));
  };
  co_return co_await uploadPicture(backend, std::move(picture), kAvatarFolder, std::move(shown));
}

// Other errors' messages are left out, so the user sees only the general text for them.
std::string uploadFailureText(const std::string& failure, const Error& error) {
  if (error.code != kUploadRefused) return failure;
  return failure + "\n\n" + error.message;
}

}  // namespace kestrova::account
