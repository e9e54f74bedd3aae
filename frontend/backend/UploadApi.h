#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

// A picture to store: its bytes, media type and where it came from (an
// address or a file name; its last path segment names the uploaded file).
struct Picture {
  std::string bytes;
  std::string mediaType;
  std::string address;
};

// The operator's upload endpoint refuses larger files.
inline constexpr std::uint64_t kMaxPictureBytes = 5 * 1024 * 1024;

// The upload endpoint under the API base: runs of "/" inside the address
// become one (the two after the scheme's colon stay), trailing ones go, and
// "/upload" follows.
std::string uploadEndpoint(std::string_view apiBaseUrl);

// The name the file is sent under: the text after the address's last "/",
// or "upload.jpg" when there is none. Quotes and line breaks are replaced so
// the name cannot break out of its multipart header.
std::string uploadFileName(std::string_view address);

// The multipart form with the parts `file` and `folder`.
std::string uploadForm(const Picture& picture, std::string_view fileName, std::string_view folder,
                       std::string_view boundary);

// The code of a failure whose message is the endpoint's own reason for
// refusing the picture (too large, not a picture), worth showing as it is.
inline constexpr std::string_view kUploadRefused = "upload_refused";

// The stored picture's address from the endpoint's answer, or the failure
// with the reason a person can read.
Result<std::string> readUploadReply(int status, std::string_view body);

// Called on the UI loop as the form goes out.
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// Stores a picture through the operator's API in `folder`; the result is its
// public address. Every step is written to the console.
Task<Result<std::string>> uploadPicture(BackendClient& backend, Picture picture, std::string folder,
                                        UploadProgress onProgress = {});

}  // namespace kestrova
