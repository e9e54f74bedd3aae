#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {
class CurlMulti;
}

namespace kestrova::downloads {

// Why a fetch ended without the whole file, as Error::code.
namespace fetch_error {
inline constexpr std::string_view kInterrupted = "interrupted";  // the bytes so far are kept
inline constexpr std::string_view kRefused = "refused";          // an HTTP error status
inline constexpr std::string_view kWebPage = "web-page";         // an HTML page, not media
inline constexpr std::string_view kLengthChanged = "length-changed";
inline constexpr std::string_view kDiskFull = "disk-full";
inline constexpr std::string_view kUnwritable = "unwritable";
inline constexpr std::string_view kCancelled = "cancelled";
}  // namespace fetch_error

struct FetchRequest {
  std::string url;
  // Where the bytes go. What the file already holds is kept and the rest is
  // asked for with a range; a server that ignores the range starts it over.
  std::filesystem::path file;
  // The whole file's size as learnt before (by an earlier, interrupted
  // fetch): an answer announcing another size means the file changed.
  std::optional<std::uint64_t> knownSize;
};

struct Fetched {
  std::uint64_t size = 0;
  std::string finalUrl;  // after redirects: relative addresses resolve against it
};

// Shared by the UI thread and the I/O thread while one file comes in. The UI
// samples `received` for its progress figures and sets `cancelled` to stop.
struct FetchControl {
  std::atomic<std::uint64_t> received{0};  // bytes in the file so far
  std::atomic<std::uint64_t> expected{0};  // the whole file's size, 0 while unknown
  std::atomic<bool> cancelled{false};
};

// Fetches files to disk on an I/O thread of its own (libcurl multi), so
// neither the UI loop nor the backend's requests wait on a large transfer;
// the bytes are written on that thread too. Completions resume on the loop
// that awaited them.
class Fetcher {
 public:
  Fetcher();
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // Ends with the file whole, or with an Error whose code is one of
  // fetch_error and whose message says what happened (for the log; the
  // student's text is chosen by the caller).
  Task<Result<Fetched>> fetch(FetchRequest request, std::shared_ptr<FetchControl> control);

  // Runs disk work (renames, records, verification) on the I/O thread, in
  // order with the transfers' own writes, so it never holds up the UI loop.
  Task<Result<void>> onIoThread(std::function<Result<void>()> work);
  void post(std::function<void()> work);

 private:
  std::unique_ptr<CurlMulti> multi_;
};

}  // namespace kestrova::downloads
