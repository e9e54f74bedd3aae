/*
 * Sends a picture to the upload endpoint as one multipart POST and turns the answer into the
 * stored address or an error. The upload coroutine derives the endpoint, file name and boundary
 * first, builds the body from them, then suspends until the backend client answers. A reply that
 * arrives goes through the reply reader, while a transport error is passed on unchanged. Progress
 * crosses from the transport's thread to the UI loop through a callback that the coroutine alone
 * keeps alive.
 */
#include "frontend/backend/UploadApi.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "frontend/runtime/Loop.h"

namespace kestrova {

namespace {

// The range 0 to 35 is inclusive and matches the 36 characters, so the array's closing NUL is
// never picked. The 24 random characters make it very unlikely that the picture's bytes contain
// the boundary, which would end the part early.
std::string randomBoundary() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, 35);
  std::string out = "----KestrovaFormBoundary";
  for (int i = 0; i < 24; ++i) out += kDigits[pick(device)];
  return out;
}

// The replace handler keeps dump from throwing on text that is not valid UTF-8, so logging a reply
// cannot break the upload.
std::string textOf(const nlohmann::json& reply) {
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Progress reports come from the transport's thread; they reach the caller
// on the UI loop, and only while the upload that asked for them still runs.
std::function<void(std::uint64_t, std::uint64_t)> onUiLoop(
    const std::shared_ptr<UploadProgress>& report) {
  if (!*report) return {};
  // Taken here, on the caller's thread, because the returned function runs on another thread where
  // the current loop would not be this one.
  Loop* loop = &Loop::current();
  // Only a weak reference travels with the reports. One still queued when the upload ends finds
  // nothing to lock and is dropped.
  std::weak_ptr<UploadProgress> weak = report;
  return [loop, weak](std::uint64_t sent, std::uint64_t total) {
    loop->post([weak, sent, total] {
      if (auto live = weak.lock()) (*live)(sent, total);
    });
  };
}

}  // namespace

std::string uploadEndpoint(std::string_view apiBaseUrl) {
  std::string out;
  for (char c : apiBaseUrl) {
    // A slash that continues a run begun after a character other than ":".
    bool squeezed = c == '/' && out.size() >= 2 && out.back() == '/' && out[out.size() - 2] != ':';
    if (!squeezed) out += c;
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  // For example, "host//v1//" becomes "host/v1/upload": the inner run shrinks in the loop and the
  // trailing slash is removed before the suffix is added. An empty base gives "/upload".
  return out + "/upload";
}

std::string uploadFileName(std::string_view address) {
  auto slash = address.rfind('/');
  std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
  if (last.empty()) return "upload.jpg";
  std::string out;
  for (char c : last) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The boundary is passed without its leading dashes, and must be the one named in the request's
// Content-Type header, or the receiver cannot split the parts.
std::string uploadForm(const Picture& picture, std::string_view fileName, std::string_view folder,
                       std::string_view boundary) {
  const std::string dash = "--" + std::string(boundary);
  std::string form;
  form.reserve(picture.bytes.size() + 512);
  form += dash + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
  form += std::string(fileName) + "\"\r\nContent-Type: ";
  form += (picture.mediaType.empty() ? "application/octet-stream" : picture.mediaType) + "\r\n\r\n";
  form += picture.bytes;
  form += "\r\n" + dash + "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n";
  // The two dashes after the last delimiter mark the end of the form.
  form += std::string(folder) + "\r\n" + dash + "--\r\n";
  return form;
}

// The body is parsed before the status is looked at, so an error page that is not JSON is reported
// as invalid JSON, with its status kept in the error.
Result<std::string> readUploadReply(int status, std::string_view body) {
  auto reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) {
    return Error{"Upload failed. Server returned invalid JSON.", status, {}};
  }
  if (status < 200 || status > 299) {
    std::fprintf(stderr, "[Upload API] Upload failed: %s\n", textOf(reply).c_str());
    for (const char* reason : {"error", "message"}) {
      if (reply.is_object() && reply.contains(reason) && reply[reason].is_string() &&
          !reply[reason].get<std::string>().empty()) {
        // Only a reason worded by the endpoint carries this code. The fallback below has an empty
        // code, so callers can tell the two apart.
        return Error{reply[reason].get<std::string>(), status, std::string(kUploadRefused)};
      }
    }
    return Error{"Upload failed with status " + std::to_string(status), status, {}};
  }
  if (reply.is_string()) return reply.get<std::string>();
  for (const char* field : {"url", "secure_url"}) {
    if (reply.is_object() && reply.contains(field) && reply[field].is_string() &&
        !reply[field].get<std::string>().empty()) {
      return reply[field].get<std::string>();
    }
  }
  // Nothing here could be stored as the picture's address.
  return Error{"Upload failed. Server returned no picture address.", status, {}};
}

// Picture and folder are taken by value so that they live in the coroutine across the suspension.
// The backend is a reference and must outlive the task.
Task<Result<std::string>> uploadPicture(BackendClient& backend, Picture picture, std::string folder,
                                        UploadProgress onProgress) {
  const std::string endpoint = uploadEndpoint(backend.settings().ApiBaseUrl);
  const std::string fileName = uploadFileName(picture.address);
  const std::string boundary = randomBoundary();
  // This is the sole strong reference, and it lasts until the coroutine's frame is gone, which is
  // what ends progress reports.
  auto report = std::make_shared<UploadProgress>(std::move(onProgress));
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint;
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  request.body = uploadForm(picture, fileName, folder, boundary);
  request.onBodySent = onUiLoop(report);
  std::fprintf(stderr, "[Upload API] Uploading %s to %s...\n", fileName.c_str(), endpoint.c_str());

  auto response = co_await backend.sendAsStudent(std::move(request));
  Result<std::string> address = response ? readUploadReply(response->status, response->body)
                                         : Result<std::string>(response.error());
  if (!address) {
    std::fprintf(stderr, "[Upload API] Error: %s\n", address.error().message.c_str());
    co_return address;
  }
  std::fprintf(stderr, "[Upload API] Upload success: %s\n", address->c_str());
  co_return address;
}

}  // namespace kestrova
