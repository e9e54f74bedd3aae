/*
 * Fetches files over HTTP to disk, carrying on from the bytes a target file already holds. Each
 * fetch becomes a Transfer that is handed to CurlMulti and drives one libcurl exchange through
 * callbacks. The header callback gathers status and sizes, the first body bytes make the transfer
 * decide whether the answer fits the file, and later bytes are appended. When libcurl ends the
 * exchange, the file is flushed and closed and a single result completes the waiting coroutine.
 * The shared FetchControl carries cancellation in and byte counts out while this goes on.
 */
#include "frontend/downloads/Fetcher.h"

#include <curl/curl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "frontend/backend/CurlMulti.h"
#include "frontend/format/LowerCase.h"

#include "frontend/runtime/Completion.h"

namespace kestrova::downloads {
namespace {

namespace fs = std::filesystem;

// Large reads, each written at once: a video moves in few, big pieces.
constexpr long kReceiveBuffer = 512 * 1024;
// A connection that moves nothing for this long counts as dropped.
constexpr long kStallSeconds = 30;

// Nineteen digits always fit in 64 bits (the largest 64-bit value has twenty), so the length limit
// replaces an overflow check. Signs, spaces and "*" give nothing rather than zero.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// "bytes a-b/total" as (a, total); total may be "*" (unknown).
struct ContentRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> total;
};
std::optional<ContentRange> parseContentRange(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = number(value.substr(0, dash));
  if (!first) return std::nullopt;
  return ContentRange{*first, number(value.substr(slash + 1))};
}

// Whether a body starts like an HTML document (an error or sign-in page
// served where a video was expected).
bool looksLikeHtml(std::string_view bytes) {
  // A byte order mark or blank space may come before the markup, so both are skipped first.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front()))) {
    bytes.remove_prefix(1);
  }
  // Fourteen characters is the length of the longer prefix, so a large block of video is not
  // lowercased just to test its start.
  const auto head = format::lowerCase(bytes.substr(0, 14));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

Error failure(std::string_view code, std::string message, int status = 0) {
  return Error{std::move(message), status, std::string(code)};
}

// A used-up quota is reported like a full disk. Callers pass errno at once, before another call
// can change it.
Error writeFailure(int error, const fs::path& file) {
  if (error == ENOSPC || error == EDQUOT) {
    return failure(fetch_error::kDiskFull, "no space left on the disk for " + file.string());
  }
  return failure(fetch_error::kUnwritable,
                 "cannot write " + file.string() + ": " + std::strerror(error));
}

// One file coming in, and everything libcurl points into meanwhile.
struct Transfer final : CurlJob {
  FetchRequest request;
  std::shared_ptr<FetchControl> control;
  std::function<void(Result<Fetched>)> done;
  // libcurl keeps pointers to this list and to the error buffer below, not copies, so both must
  // outlive the exchange.
  curl_slist* headers = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  std::string range;

  std::uint64_t offset = 0;  // bytes the file held when the answer began
  std::uint64_t written = 0;
  std::FILE* file = nullptr;
  // Set on the first body bytes, or in outcome() when none came, so the answer is judged once and
  // the file opened at most once.
  bool judged = false;
  bool alreadyWhole = false;  // a range past the end of a file that is complete
  std::optional<Error> error;

  // The last response's header (redirects start a new one).
  int status = 0;
  std::string contentType;
  std::optional<std::uint64_t> contentLength;
  std::optional<ContentRange> contentRange;

  void start(CURL* easy) override;
  void finish(CURL* easy, CURLcode code) override { done(outcome(easy, code)); }

  ~Transfer() override {
    if (file) std::fclose(file);
    curl_slist_free_all(headers);
  }

  // The first failure wins: a later trouble while flushing or closing must not hide the cause that
  // stopped the transfer.
  void fail(Error e) {
    if (!error) error = std::move(e);
  }

  bool open(const char* mode) {
    file = std::fopen(request.file.c_str(), mode);
    if (!file) {
      fail(writeFailure(errno, request.file));
      return false;
    }
    // Without a stdio buffer, a failed write shows up in the fwrite that caused it, while write()
    // can still stop the transfer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return true;
  }

  // Decides, once the answer's header is in, whether its body is the file
  // (or the rest of it). False when the transfer must stop.
  bool judge() {
    judged = true;
    // With 5000 bytes held, the request asks for "5000-", which a server refuses with 416 because
    // nothing is left. That means success only if the known size is also 5000; otherwise it falls
    // through and counts as refused. No file is opened in this case.
    if (status == 416 && offset > 0 && request.knownSize == offset) {
      alreadyWhole = true;
      return true;
    }
    if (status != 200 && status != 206) {
      fail(failure(fetch_error::kRefused, "the server answered " + std::to_string(status), status));
      return false;
    }
    if (format::lowerCase(contentType).starts_with("text/html")) {
      fail(failure(fetch_error::kWebPage, "the server sent a web page (" + contentType + ")"));
      return false;
    }
    std::optional<std::uint64_t> total;
    if (status == 206) {
      // The bytes will be appended, so a part starting anywhere but at the end of the held file
      // would corrupt it. A 206 without a readable range is refused for the same reason.
      if (!contentRange || contentRange->first != offset) {
        fail(failure(fetch_error::kLengthChanged, "the server sent another part of the file"));
        return false;
      }
      total = contentRange->total;
    } else {
      // Offset 0 also makes the open below truncate the old bytes, and the received count starts
      // over with the next write.
      offset = 0;  // the whole file again: the range was ignored
      total = contentLength;
    }
    if (total && request.knownSize && *total != *request.knownSize) {
      fail(failure(fetch_error::kLengthChanged, "the file's size changed from " +
                                                    std::to_string(*request.knownSize) + " to " +
                                                    std::to_string(*total) + " bytes"));
      return false;
    }
    // Left alone when the size is unknown, which lets outcome() skip its length check.
    if (total) control->expected = *total;
    if (total && *total > offset) {
      struct statvfs disk {};
      const auto folder = request.file.parent_path();
      // Only the missing part needs room: 1000 bytes held of 5000 asks for 4000 free. If statvfs
      // itself fails the download goes on, and a full disk is then reported by the write.
      if (::statvfs(folder.c_str(), &disk) == 0 &&
          static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < *total - offset) {
        fail(failure(fetch_error::kDiskFull, "not enough free space in " + folder.string()));
        return false;
      }
    }
    return open(offset > 0 ? "ab" : "wb");
  }

  bool write(const char* data, std::size_t size) {
    if (control->cancelled) return false;
    if (!judged && !judge()) return false;
    // The body of a 416 is an error text, not media; it is swallowed so the exchange can end
    // normally.
    if (alreadyWhole) return true;
    // Only the very first bytes of a file are tested; a resumed part begins in the middle, where
    // the test would mean nothing.
    if (offset + written == 0 && looksLikeHtml(std::string_view(data, size))) {
      fail(failure(fetch_error::kWebPage, "the server sent a web page"));
      return false;
    }
    if (std::fwrite(data, 1, size, file) != size) {
      fail(writeFailure(errno, request.file));
      return false;
    }
    written += size;
    // Held bytes are included, so progress continues from where the earlier attempt stopped.
    control->received = offset + written;
    return true;
  }

  // After libcurl is done with the exchange: the file flushed to the disk and
  // its outcome.
  Result<Fetched> outcome(CURL* easy, CURLcode code) {
    // The body callback never ran, so the status is still unchecked. Judging here refuses an empty
    // 404, recognises a 416 without a body and creates the file for an empty 200.
    if (!error && code == CURLE_OK && !judged) judge();  // an empty body
    if (file) {
      // Done after failed transfers as well, so the partial file a later attempt builds on is
      // pushed to the disk too.
      if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        fail(writeFailure(errno, request.file));
      }
      if (std::fclose(file) != 0) fail(writeFailure(errno, request.file));
      file = nullptr;
    }
    // The order matters: a callback that stops the transfer makes libcurl report an error of its
    // own, so cancellation and the recorded error are looked at before the libcurl code.
    if (control->cancelled) return failure(fetch_error::kCancelled, "cancelled");
    if (error) return *error;
    if (code != CURLE_OK) {
      return failure(fetch_error::kInterrupted,
                     errorText[0] ? std::string(errorText) : curl_easy_strerror(code));
    }
    const std::uint64_t size = alreadyWhole ? offset : offset + written;
    const auto expected = control->expected.load();
    // Catches an exchange that ended without a libcurl error yet came up short: 1000 held plus
    // 3000 written against 5000 expected is an interruption, and the 4000 bytes stay for resuming.
    if (expected && size != expected) {
      return failure(fetch_error::kInterrupted, "the answer ended after " + std::to_string(size) +
                                                    " of " + std::to_string(expected) + " bytes");
    }
    char* finalUrl = nullptr;
    // The address belongs to the easy handle, so it is copied into the result while the handle is
    // still at hand.
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
    return Fetched{size, finalUrl ? finalUrl : request.url};
  }
};

// Returning a count other than the one offered is how libcurl is told to abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->write(data, size * count) ? size * count : 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Each response in a redirect chain begins with its own status line. Clearing the fields here
  // keeps a redirect's type or length from being judged as the file's. An unreadable status
  // becomes 0, which judge() refuses.
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    t.status = space == std::string_view::npos
                   ? 0
                   : static_cast<int>(number(line.substr(space + 1, 3)).value_or(0));
    t.contentType.clear();
    t.contentLength.reset();
    t.contentRange.reset();
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  // Header names are case-insensitive, and HTTP/2 sends them in lower case.
  const auto name = format::lowerCase(line.substr(0, colon));
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (name == "content-type") t.contentType = std::string(value);
  if (name == "content-length") t.contentLength = number(value);
  if (name == "content-range") t.contentRange = parseContentRange(value);
  return size * count;
}

// libcurl calls this even while no data arrives, so a cancelled transfer ends without waiting for
// the next body bytes. A nonzero return aborts it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->control->cancelled ? 1 : 0;
}

void Transfer::start(CURL* easy) {
  std::error_code ec;
  const auto held = fs::file_size(request.file, ec);
  // A missing or unreadable size counts as nothing held, and the whole file is requested.
  offset = ec ? 0 : held;
  control->received = offset;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two protocols, so a server cannot lead the download to a local
  // file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
  // Less than one byte a second over the stall time ends the transfer, which comes out as
  // interrupted. There is no limit on total time, so a slow but moving download may run on.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  // Progress calls are off by default; without this onProgress would never run.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  // The range is asked for plainly (not as libcurl's resume), so a server
  // that ignores it and sends the whole file is judged here, not refused.
  if (offset > 0) {
    // An open-ended range: "1000-" asks for everything from byte 1000 on, which is the first byte
    // not yet held.
    range = std::to_string(offset) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  }
  // Media is stored as sent; a compressed answer would make sizes disagree.
  headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

}  // namespace

Fetcher::Fetcher() : multi_(std::make_unique<CurlMulti>()) {}
Fetcher::~Fetcher() = default;

void Fetcher::post(std::function<void()> work) {
  multi_->post(std::move(work));
}

Task<Result<void>> Fetcher::onIoThread(std::function<Result<void>()> work) {
  // Sharing the work lets the nested callbacks copy a pointer instead of the function and whatever
  // it captured.
  auto job = std::make_shared<std::function<Result<void>()>>(std::move(work));
  Completion<Result<void>> done([this, job](Completer<Result<void>> complete) {
    post([job, complete] { complete((*job)()); });
  });
  co_return co_await done;
}

Task<Result<Fetched>> Fetcher::fetch(FetchRequest request, std::shared_ptr<FetchControl> control) {
  // A lambda holding a unique_ptr cannot be copied, so the owner sits inside a shared_ptr. The
  // start callback moves the transfer out of it and can therefore run only once.
  auto transfer = std::make_shared<std::unique_ptr<Transfer>>(std::make_unique<Transfer>());
  (*transfer)->request = std::move(request);
  (*transfer)->control = std::move(control);
  Completion<Result<Fetched>> fetched([this, transfer](Completer<Result<Fetched>> done) {
    (*transfer)->done = [done](Result<Fetched> outcome) { done(std::move(outcome)); };
    // The done callback has to be in place before this, since ownership passes to CurlMulti here
    // and the pointer is empty afterwards.
    multi_->add(std::move(*transfer));
  });
  co_return co_await fetched;
}

}  // namespace kestrova::downloads
